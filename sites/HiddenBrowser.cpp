// The hidden browser's life: made for the site code, released only once none of its handlers is on the stack.

#include "platform/browser/Browser.h"
#include "platform/text/Ascii.h"
#include "queue/UConfig.h"
#include "sites/ScopeCount.h"
#include "sites/SiteResolver.h"

#include <exception>

void TSiteResolver::WebBrowserCreate()
{
    auto browser = std::make_unique<platform::TBrowser>();
    browser->UserAgent = AppConfig ? AppConfig->UserAgent : std::string();
    browser->OnNavigateComplete2 = [this](const std::string& URL) { BrowserNavigateComplete(URL); };
    browser->OnDocumentComplete = [this](const std::string& URL) { BrowserDocumentComplete(URL); };
    WebBrowser = std::move(browser);
    SkipNavigateComplete = false;
}

void TSiteResolver::WebBrowserFree()
{
    if (!WebBrowser)
        return;
    if (m_browserHandlerDepth == 0) {
        WebBrowser.reset();
        return;
    }
    // A handler of this browser is still running (a modal prompt inside it let an intake path get here):
    // the browser stays alive until it returns, deaf and with its navigation stopped.
    WebBrowser->OnNavigateComplete2 = nullptr;
    WebBrowser->OnDocumentComplete = nullptr;
    WebBrowser->Navigate2("about:blank");
    m_retiredBrowsers.push_back(std::move(WebBrowser));
}

void TSiteResolver::ClearPage()
{
    if (!WebBrowser)
        return;
    WebBrowser->DocumentWrite("");
    WebBrowser->Refresh();
}

void TSiteResolver::RunBrowserHandler(const std::function<void()>& Handler, const char* Tag, const std::string& URL)
{
    {
        const TScopeCount scope(m_browserHandlerDepth);
        try {
            Handler();
        } catch (const std::exception& e) {
            Log(std::string(e.what()) + "\r\nERROR(" + Tag + ")\r\n" + URL);
        }
    }
    if (m_browserHandlerDepth == 0)
        m_retiredBrowsers.clear();
}

void TSiteResolver::BrowserNavigateComplete(const std::string& URL)
{
    // A page that arrives once the end has begun leads nowhere: no login, no target, no next pass.
    if (Ending())
        return;
    RunBrowserHandler([&] { WebBrowserNavigateComplete2(URL); }, "WebBrowserNavigateComplete2", URL);
}

void TSiteResolver::BrowserDocumentComplete(const std::string& URL)
{
    if (Ending())
        return;
    RunBrowserHandler([&] { WebBrowserDocumentComplete(URL); }, "WebBrowserDocumentComplete", URL);
    // The lane went idle while a watch page was being parked (the idle navigation still counted as busy):
    // that page would otherwise wait for a pass that nothing starts.
    if (m_idleNavigation && platform::AsciiEqualNoCase(URL, "about:blank")) {
        m_idleNavigation = false;
        if (!m_cookiePassUnderWay && WebBrowser && !WebBrowser->Busy() && CookieWaitList && !CookieWaitList->empty())
            NextCookieQueue();
    }
}
