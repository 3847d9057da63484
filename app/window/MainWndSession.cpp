// Process-wide options of the URL-moniker layer, which the hidden browser and the media download share,
// and the cookie privacy check before a browser login.

#include "app/qt/Prompts.h"
#include "app/window/MainWnd.h"
#include "platform/http/UrlMon.h"
#include "platform/inet/Privacy.h"
#include "platform/text/CodePage.h"

using namespace platform::literals;

// A failure to set the proxy is only logged; the caller is not told.
void TMainWnd::SetSessionProxy(const std::string& Proxy)
{
    try {
        // No bypass list is given, and the proxy string is only borrowed for the call.
        const INTERNET_PROXY_INFO info { INTERNET_OPEN_TYPE_PROXY, Proxy.c_str(), nullptr };
        UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &info, sizeof info, 0);
    } catch (const std::exception&) {
        Log("Proxy 설정 오류"_cp);
    }
}

void TMainWnd::ClearSessionProxy()
{
    try {
        const INTERNET_PROXY_INFO info { INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr };
        UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &info, sizeof info, 0);
    } catch (const std::exception&) {
        Log("Proxy 설정 오류"_cp);
    }
}

void TMainWnd::SetSessionUserAgent(const std::string& UserAgent)
{
    try {
        // The length is the user agent's bytes without a terminator.
        UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, UserAgent.data(), static_cast<DWORD>(UserAgent.size()), 0);
    } catch (const std::exception&) {
        Log("UserAgent 설정 오류"_cp);
    }
}

bool TMainWnd::EnsureCookiePrivacy()
{
    // The no-cookies default also covers a failed lookup, so an unreadable setting leads to the
    // prompt.
    DWORD privacy = PRIVACY_TEMPLATE_NO_COOKIES;
    if (PrivacyGetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY, &privacy, nullptr, nullptr)
        != ERROR_SUCCESS)
        privacy = PRIVACY_TEMPLATE_NO_COOKIES;
    // Only the first-party setting is checked; any level from medium-high to low lets cookies
    // through.
    if (privacy >= PRIVACY_TEMPLATE_MEDIUM_HIGH && privacy <= PRIVACY_TEMPLATE_LOW)
        return true;

    MessageBeep(MB_ICONEXCLAMATION);
    // A cancel returns false and changes nothing.
    if (MessageDlg("쿠키를 가져오기 때문에 IE의 개인 정보 설정을 보통으로 바꿉니다.\r\n계속하시겠습"_cp,
            TMsgDlgType::mtWarning, mbOKCancel)
        != mrOk)
        return false;
    // Both first-party and third-party cookies are set to medium, though only first-party was
    // checked.
    PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY, PRIVACY_TEMPLATE_MEDIUM, nullptr);
    PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_THIRD_PARTY, PRIVACY_TEMPLATE_MEDIUM, nullptr);
    Log("IE의 개인 정보 설정을 보통으로 바꿨습니"_cp);
    return true;
}
