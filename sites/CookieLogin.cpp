// The browser's cookie and login passes: every navigate-complete event is one pass over the item its address
// belongs to, counted in the item's LoginStep; the two login starters send an item back into the browser.

#include "platform/browser/Browser.h"
#include "platform/prompts/Prompts.h"
#include "platform/text/Ascii.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "sites/NicoVideoPage.h"
#include "sites/SiteHosts.h"
#include "sites/SiteResolver.h"
#include "support/HTTPSub.h"

#include <string>

using namespace platform::literals;

namespace {

// Used for the return to the watch page: no history entry, and the cache is neither read nor
// written, so the page is fetched again.
constexpr int LaneNavigateFlags = platform::navNoHistory | platform::navNoReadFromCache | platform::navNoWriteToCache;

const std::string NicoVideoLoginURL = "https://" + SiteHosts::NicoVideoLoginHost + "/secure/login?site=niconico";
const std::string YouTubeLoginURL
    = "https://" + SiteHosts::YouTubeAccountHost + "/accounts/ServiceLoginAuth?service=youtube";
const std::string YouTubeSigninURL = "http://" + SiteHosts::YouTubeWebHost + "/signin?action_handle_signin=true";
const std::string YouTubePassThroughURL = "https://" + SiteHosts::YouTubeAccountHost
    + "/accounts/ServiceLogin?service=youtube&passive=true&continue=" + URLEncode(YouTubeSigninURL);
const std::string YouTubeStoredCookieURL = "http://" + SiteHosts::YouTubeDomain + "/";
const char* const FormContentType = "Content-Type: application/x-www-form-urlencoded";

bool ActsOnYouTube(int32_t step)
{
    // LoginStep values a YouTube pass handles, read before the pass increments them: 1 to 5 after
    // StartLogin's first attempt set 1, and 100 to 102 after its second attempt set 100.
    return (step >= 1 && step <= 5) || (step >= 100 && step <= 102);
}

bool ActsOnNicoVideo(int32_t step)
{
    // NicoVideo passes handle steps 1, 2, 10 (set by StartLogin) and 100 (set when a pass sends
    // the browser back to the watch page).
    return step == 1 || step == 2 || step == 10 || step == 100;
}

// The value of the first name=value pair of a cookie text whose name matches, ignoring case; '' when none.
std::string CookieValue(const std::string& cookie, const std::string& name)
{
    // Pairs are split on "; ". For "a=1; GALX=xyz" and the name "galx" the result is "xyz"; a
    // matching pair without '=' gives ''.
    size_t pos = 0;
    while (pos < cookie.size()) {
        size_t end = cookie.find("; ", pos);
        if (end == std::string::npos)
            end = cookie.size();
        const std::string pair = cookie.substr(pos, end - pos);
        const size_t eq = pair.find('=');
        if (platform::AsciiEqualNoCase(pair.substr(0, eq), name))
            return eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        pos = end + 2;
    }
    return {};
}

std::string YouTubeShortForm()
{
    return "service=youtube&Email=" + URLEncode(AppConfig->YouTubeAccount)
        + "&Passwd=" + URLEncode(AppConfig->YouTubePassword) + "&PersistentCookie=yes&rmShown=1&asts=";
}

std::string YouTubeFullForm(const std::string& galx)
{
    // The token is appended as read from the cookie, and left out when the cookie has none.
    std::string form = YouTubeShortForm() + "&continue=" + URLEncode(YouTubeSigninURL);
    if (!galx.empty())
        form += "&GALX=" + galx;
    return form;
}

std::string NicoVideoForm()
{
    return "mail=" + URLEncode(AppConfig->NicoVideoAccount) + "&password=" + URLEncode(AppConfig->NicoVideoPassword);
}

std::string DocumentCookie(const platform::TBrowser* browser)
{
    // Without a browser the cookie is '', which the passes treat as no cookie.
    return browser ? browser->DocumentCookie() : std::string();
}

} // namespace

void TSiteResolver::WebBrowserNavigateComplete2(const std::string& URL)
{
    if (!m_queue)
        return;
    // A page that is no item's address, such as a login or redirect page, counts for the item
    // whose login set LoginReturnURL; about:blank never does.
    TVideoData* item = m_queue->FindByURL(URL);
    if (!item && !platform::AsciiEqualNoCase(URL, "about:blank") && !LoginReturnURL.empty())
        item = m_queue->FindByURL(LoginReturnURL);
    if (!item)
        return;
    if (item->Site == SiteYouTube && ActsOnYouTube(item->LoginStep))
        YouTubePass(item, URL);
    else if (item->Site == SiteNicoVideo && ActsOnNicoVideo(item->LoginStep))
        NicoVideoPass(item, URL);
}

bool TSiteResolver::FirstPassMayLogIn(TVideoData* Item, int32_t Step)
{
    // Copied first: the modal question may let the item be freed, and ItemAlive then checks it by
    // id.
    const std::string id = Item->ID;
    const std::string pageURL = Item->PageURL;
    // The && means that past step 2 the question is never asked and the pass fails.
    const bool allowed = Step <= 2 && m_events.EnsureCookiePrivacy();
    // The privacy question is modal: the item may be gone when it returns.
    if (!ItemAlive(Item, id)) {
        EndCookiePassOf(pageURL);
        return false;
    }
    if (!allowed) {
        CookieFailureEnd(Item);
        return false;
    }
    return true;
}

void TSiteResolver::YouTubePass(TVideoData* Item, const std::string& URL)
{
    // Cleared so a stale return address draws no completions; every path that waits for another
    // page sets it again.
    LoginReturnURL.clear();
    const int32_t s = ++Item->LoginStep;
    const std::string cookie = DocumentCookie(WebBrowser.get());
    AppConfig->YouTubeCookie.Set(cookie);

    if (cookie.empty()) {
        if (!FirstPassMayLogIn(Item, s))
            return;
        ClearPage();
        Log("로그인 중..."_cp);
        LoginPost(Item, YouTubeLoginURL, YouTubeShortForm());
        return;
    }

    if (cookie.find("LOGIN_INFO=") != std::string::npos) {
        YouTubeSuccessEnd(Item);
        return;
    }
    // The sign-in cookie may be one the document does not show (HttpOnly); the browser's store has it.
    const std::string stored = GetIECookie(YouTubeStoredCookieURL);
    if (stored.find("LOGIN_INFO=") != std::string::npos) {
        AppConfig->YouTubeCookie.Set(stored);
        YouTubeSuccessEnd(Item);
        return;
    }
    // Only steps 2 to 5 and 101 may go on, so the first attempt gets four such passes and the
    // second gets one. Coming in at step 5, s is 6 and the item fails.
    if (!((s >= 2 && s <= 5) || s == 101)) {
        CookieFailureEnd(Item);
        return;
    }
    if (SkipNavigateComplete) {
        // The pass-through page completed; its meta refresh brings the next completion.
        SkipNavigateComplete = false;
        LoginReturnURL = Item->PageURL;
        RestartCookiePassLimit();
        return;
    }
    ClearPage();
    if (s == 2)
        Log("로그인 중..."_cp);
    // Without an LSID value the full form is posted, with the GALX token if present. With it, the
    // browser goes through the passive sign-in page, and the flag makes the next pass only wait
    // for that page's refresh.
    if (CookieValue(cookie, "LSID").empty()) {
        LoginPost(Item, YouTubeLoginURL, YouTubeFullForm(CookieValue(cookie, "GALX")));
        return;
    }
    SkipNavigateComplete = true;
    WebBrowser->Navigate2(YouTubePassThroughURL);
    LoginReturnURL = Item->PageURL;
    RestartCookiePassLimit();
}

void TSiteResolver::NicoVideoPass(TVideoData* Item, const std::string& URL)
{
    LoginReturnURL.clear();
    const int32_t s = ++Item->LoginStep;
    const std::string cookie = DocumentCookie(WebBrowser.get());
    AppConfig->NicoVideoCookie.Set(cookie);

    if (cookie.empty()) {
        if (!FirstPassMayLogIn(Item, s))
            return;
    } else if (s != 2 || cookie.find("user_session=") != std::string::npos) {
        // s < 100 stops a loop: after the return LoginStep is 100, so the next pass gets s = 101
        // and ends here even off the watch page.
        if (!platform::AsciiEqualNoCase(URL, Item->PageURL) && s < 100) {
            // Back to the watch page, which finds the item by its own address.
            ClearPage();
            Item->LoginStep = 100;
            WebBrowser->Navigate2(Item->PageURL, LaneNavigateFlags);
            RestartCookiePassLimit();
            return;
        }
        Log("쿠키 받음"_cp);
        NicoVideoSuccessEnd(Item);
        return;
    }
    ClearPage();
    Log("로그인 중..."_cp);
    LoginPost(Item, NicoVideoLoginURL, NicoVideoForm());
}

void TSiteResolver::YouTubeSuccessEnd(TVideoData* Item)
{
    // Copied before the calls below, which may end the pass and the item.
    const std::string pageURL = Item->PageURL;
    Log("쿠키 받음"_cp);
    Log("");
    AddContentQueue(pageURL, TContentKind::YouTube);
    EndCookiePassOf(pageURL);
}

void TSiteResolver::NicoVideoSuccessEnd(TVideoData* Item)
{
    const std::string pageURL = Item->PageURL;
    if (!Item->MediaURL.empty()) {
        // The download phase, or an item fetched again that kept its media address.
        StartDownload(Item);
        EndCookiePassOf(pageURL);
        return;
    }
    // An empty page leaves the pass to its time limit.
    if (!WebBrowser || WebBrowser->DocumentElementInnerHTML().empty())
        return;
    // Without a title the item is handed to WebBrowserDocumentComplete, which reads it from this
    // page once the document completes.
    if (Item->FileName.empty()) {
        DocCompleteItem = Item;
        return;
    }
    // The title is known (a login again after the media-information reply): only that reply is asked again.
    ClearPage();
    Log("");
    Item->InfoURL = NicoVideoInfoURL(Item->ID);
    AddContentQueue(Item->InfoURL, TContentKind::NicoVideo);
    EndCookiePassOf(pageURL);
    m_events.ItemsChanged();
}

void TSiteResolver::LoginPost(TVideoData* Item, const std::string& URL, const std::string& Form)
{
    WebBrowser->Navigate2(URL, 0, "", Form, FormContentType);
    // Completions on the login host match no item address, so they reach this item through
    // LoginReturnURL.
    LoginReturnURL = Item->PageURL;
    RestartCookiePassLimit();
}

void TSiteResolver::CookieFailureEnd(TVideoData* Item)
{
    // Copied before the modal message; the item is deleted only if still queued, and the pass ends
    // either way.
    const std::string id = Item->ID;
    const std::string pageURL = Item->PageURL;
    Log("쿠키 받기 실패"_cp);
    MessageDlg("쿠키를 가져오지 못했습니다"_cp, TMsgDlgType::mtError, mbOK);
    if (ItemAlive(Item, id))
        DeleteItem(Item);
    EndCookiePassOf(pageURL);
}

void TSiteResolver::NicoVideoLogin(TVideoData* Item)
{
    // A step of 100 or more, or a missing account or password, ends the item as failed instead of
    // logging in.
    if (Item->LoginStep >= 100 || AppConfig->NicoVideoAccount.empty() || AppConfig->NicoVideoPassword.empty()) {
        ContentFailureEnd(Item);
        return;
    }
    RequestLogin(Item, TLoginAttempt::NicoVideo);
}

void TSiteResolver::YouTubeLogin(TVideoData* Item)
{
    // The first attempt needs step 0 plus an account and password; failing that, a second attempt
    // needs a step below 100 and a stored cookie.
    if (Item->LoginStep == 0 && !AppConfig->YouTubeAccount.empty() && !AppConfig->YouTubePassword.empty())
        RequestLogin(Item, TLoginAttempt::YouTubeFirst);
    else if (Item->LoginStep < 100 && !AppConfig->YouTubeCookie.Get().empty())
        RequestLogin(Item, TLoginAttempt::YouTubeSecond);
    else
        ContentFailureEnd(Item);
}

void TSiteResolver::RequestLogin(TVideoData* Item, TLoginAttempt Attempt)
{
    if (!m_cookiePassUnderWay) {
        StartLogin(Item, Attempt);
        return;
    }
    // Another item's pass has the browser: taking it would leave that item half way.
    Log("");
    Log("쿠키 받기 대기 "_cp + Item->PageURL);
    Log("");
    // The id is kept beside the pointer so StartParkedLogin can tell whether that very item is
    // still queued.
    m_parkedLogins.push_back({ Item, Item->ID, Attempt });
}

bool TSiteResolver::StartParkedLogin()
{
    while (!m_parkedLogins.empty()) {
        // First in, first out. Entries whose item is gone, or is no longer the first item with its
        // id, are dropped; the result says whether a login started.
        const TParkedLogin login = m_parkedLogins.front();
        m_parkedLogins.erase(m_parkedLogins.begin());
        TVideoData* item = m_queue ? m_queue->FindByID(login.ID) : nullptr;
        if (item && item == login.Item) {
            StartLogin(item, login.Attempt);
            return true;
        }
    }
    return false;
}

void TSiteResolver::StartLogin(TVideoData* Item, TLoginAttempt Attempt)
{
    switch (Attempt) {
    case TLoginAttempt::NicoVideo:
        // NicoVideo posts the login form at once, on the current browser if there is one.
        Item->LoginStep = 10;
        Log("");
        Log("쿠키 다시 받기 "_cp);
        if (!WebBrowser)
            WebBrowserCreate();
        BeginCookiePass(Item);
        LoginPost(Item, NicoVideoLoginURL, NicoVideoForm());
        return;
    case TLoginAttempt::YouTubeFirst:
        Item->LoginStep = 1;
        Log("");
        Log("쿠키 받기 시작"_cp);
        // The first YouTube attempt starts from a new browser; the second keeps the current one.
        WebBrowserFree();
        WebBrowserCreate();
        break;
    case TLoginAttempt::YouTubeSecond:
        Item->LoginStep = 100;
        Log("");
        Log("쿠키 다시 받기 "_cp);
        if (!WebBrowser)
            WebBrowserCreate();
        break;
    }
    BeginCookiePass(Item);
    // Both YouTube attempts load the watch page first, and its completion runs the first pass.
    LoginReturnURL = Item->PageURL;
    WebBrowser->Navigate2(Item->PageURL);
}
