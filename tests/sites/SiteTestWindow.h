#pragma once
// A main window driven headless for the site and queue tests: its settings come from an ini file in a
// folder of its own and name the services' fake as the proxy, so page requests, the hidden browser and the
// media download all reach the fake. Helpers pump the event loop until a condition holds.

#include "app/Globals.h"
#include "app/HogeListView.h"
#include "app/LogMemo.h"
#include "app/MainWnd.h"
#include "platform/browser/Browser.h"
#include "platform/http/UrlMon.h"
#include "platform/inet/UrlCache.h"
#include "platform/kernel/UserFolders.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "sites/SiteResolver.h"
#include "tests/common/FakeServices.h"
#include "tests/common/TempDir.h"
#include "tests/qtmain/EventPump.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline bool WaitFor(const std::function<bool()>& done, int ms = 15000)
{
    return PumpUntil(done, ms);
}

inline void ClearSessionProxy()
{
    const INTERNET_PROXY_INFO direct { INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr };
    UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &direct, sizeof direct, 0);
}

inline std::string YouTubeURL(const std::string& id)
{
    return "http://www.youtube.com/watch?v=" + id;
}

inline std::string NicoVideoURL(const std::string& id)
{
    return "http://www.nicovideo.jp/watch/" + id;
}

// The prompts of one kind, in order.
inline std::vector<TScriptedPrompts::TCall> CallsOf(TScriptedPrompts::TKind kind)
{
    std::vector<TScriptedPrompts::TCall> calls;
    for (const auto& c : TestPrompts().Calls)
        if (c.Kind == kind)
            calls.push_back(c);
    return calls;
}

// Cookie record flags of the cookie cache.
constexpr uint32_t CacheCookieSecure = 0x00000001;
constexpr uint32_t CacheCookieHttpOnly = 0x00002000;
constexpr uint32_t CacheCookieHostOnly = 0x00100000;

// A persistent cookie in the browser's cookie cache, as an earlier run of the browser leaves it.
inline void HoldCookie(const std::string& domain, const std::string& path, const std::string& name,
    const std::string& value, uint32_t flags = 0)
{
    TCacheCookie c;
    c.Name = name;
    c.Value = value;
    c.Domain = domain;
    c.Path = path;
    c.Flags = flags;
    c.CreatedUnix = std::time(nullptr);
    c.ExpiresUnix = c.CreatedUnix + 30 * 86400;
    ASSERT_TRUE(UrlCacheWriteCookies(domain, path, { c }));
}

// True when `expected` occurs in `lines` in this order, other lines allowed between them.
inline bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    size_t next = 0;
    for (const auto& line : lines)
        if (next < expected.size() && line == expected[next])
            ++next;
    return next == expected.size();
}

// Bytes that differ from position to position, so a misplaced piece shows.
inline std::string MediaBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

class TSiteTest : public ::testing::Test {
protected:
    TSiteTest()
    {
        ClearSessionProxy();
        // Each test begins with a browser that has never stored a cookie.
        std::error_code ec;
        std::filesystem::remove_all(UserCacheDir() + "Cookies", ec);
    }
    ~TSiteTest() override
    {
        m_window.reset();
        delete AppConfig;
        AppConfig = nullptr;
        ClearSessionProxy();
    }

    // Starts the fake (Create starts it when the test has not); Create names it as the proxy.
    TFakeServices& Fake()
    {
        if (!m_fake) {
            m_fake = std::make_unique<TFakeServices>();
            // The login endpoints are reached over TLS, which the fake ends with its own authority. Set
            // before the window exists, so no thread of this test reads the environment meanwhile.
            setenv("CURL_CA_BUNDLE", m_fake->CaFile().c_str(), 1);
        }
        return *m_fake;
    }

    // The downloads' folder, ending in "/".
    [[nodiscard]] std::string Downloads() const { return m_downloads.Path().string() + "/"; }

    // `options` are further lines of the OPTIONS section.
    TMainWnd& Create(const std::string& options = "AutoDownload=1\nSoundAfterComplete=0\n")
    {
        // Every window reaches the services only through their fake, whatever the test asks for.
        Fake();
        std::string ini = "[NET]\n";
        ini += "UseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(m_fake->ProxyPort()) + "\n";
        ini += "[OPTIONS]\nUpdateCheck=0\nDefaultFolderPath=" + Downloads() + "\n" + options;
        WriteWholeFile(m_program.File("vumble.ini"), ini);
        AppConfig = new TConfig(m_program.File("vumble"));
        m_window = std::make_unique<TMainWnd>();
        return *m_window;
    }

    [[nodiscard]] TMainWnd& W() { return *m_window; }
    // The window's site engine.
    [[nodiscard]] TSiteResolver& S() { return m_window->SiteResolver; }

    [[nodiscard]] std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        for (const QString& line : m_window->MemoLog->toPlainText().split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
        return lines;
    }
    [[nodiscard]] size_t LogSize() const { return LogLines().size(); }
    // The log lines written since `from` lines were there.
    [[nodiscard]] std::vector<std::string> LogSince(size_t from) const
    {
        const auto all = LogLines();
        return from < all.size() ? std::vector<std::string>(all.begin() + static_cast<long>(from), all.end())
                                 : std::vector<std::string> {};
    }
    [[nodiscard]] bool Logged(const std::string& line) const
    {
        for (const auto& l : LogLines())
            if (l == line)
                return true;
        return false;
    }

    // "METHOD target" of every request the fake received, in order, the TLS tunnels left out.
    [[nodiscard]] std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (const auto& r : m_fake->Requests())
            if (r.method != "CONNECT")
                targets.push_back(r.method + " " + r.target);
        return targets;
    }

    [[nodiscard]] static TVideoData* Item(const std::string& id)
    {
        return QueueList ? QueueList->FindByID(id) : nullptr;
    }
    [[nodiscard]] static int32_t StatusOf(const std::string& id)
    {
        const TVideoData* v = Item(id);
        return v ? v->Status : -100;
    }

    // Pumps until the item has ended: complete, failed, stopped or gone.
    bool WaitForEnd(const std::string& id, int ms = 20000)
    {
        return WaitFor(
            [&] {
                const int32_t s = StatusOf(id);
                return s == StatusComplete || s == StatusFailed || s == StatusStopped || s == -100;
            },
            ms);
    }

    // A YouTube video with one media file of `size` bytes for each format code, at addresses of its own.
    std::string AddVideo(
        const std::string& id, const std::string& title, const std::vector<int>& codes, size_t size = 200000)
    {
        TFakeYouTubeVideo v;
        v.id = id;
        v.title = title;
        for (int code : codes) {
            const std::string url = MediaURL(id, code);
            TFakeMedia media;
            media.bytes = MediaBytes(size, static_cast<unsigned>(code) + static_cast<unsigned>(id.size()) * 7u);
            Fake().AddMedia(url, media);
            m_media[url] = media.bytes;
            v.formats.emplace_back(code, url);
        }
        Fake().AddYouTube(v);
        return YouTubeURL(id);
    }
    [[nodiscard]] static std::string MediaURL(const std::string& id, int code)
    {
        return "http://media.test/" + id + "/" + std::to_string(code) + ".bin";
    }
    [[nodiscard]] const std::string& Served(const std::string& url) { return m_media[url]; }

    // A NicoVideo video whose media file (at its own address unless the video names one) answers only a
    // request that carries the signed-in session cookie and the media-information address as Referer.
    std::string AddNico(TFakeNicoVideo v, size_t size = 150000)
    {
        if (v.mediaURL.empty())
            v.mediaURL = "http://smile.test/smile?m=" + v.id;
        TFakeMedia media;
        media.bytes = MediaBytes(size, static_cast<unsigned>(v.id.size() * 31 + v.mediaURL.size()));
        media.requiredCookie = Fake().NicoVideoSession();
        media.requiredReferer = NicoVideoInfoAddress(v.id);
        Fake().AddMedia(v.mediaURL, media);
        m_media[v.mediaURL] = media.bytes;
        Fake().AddNicoVideo(v);
        return NicoVideoURL(v.id);
    }
    [[nodiscard]] static std::string NicoVideoInfoAddress(const std::string& id)
    {
        const bool nm = id.size() >= 2 && (id[0] == 'n' || id[0] == 'N') && (id[1] == 'm' || id[1] == 'M');
        return "http://flapi.nicovideo.jp/api/getflv/" + id + (nm ? "?as3=1" : "");
    }
    // The service's sign-in cookie, held from an earlier run.
    void HoldNicoVideoSession(const std::string& value = {})
    {
        const std::string session = Fake().NicoVideoSession();
        HoldCookie("nicovideo.jp", "/", "user_session", value.empty() ? session.substr(session.find('=') + 1) : value);
    }

    // What one step of the browser's cookie and login work left: taken at once after the step, and the
    // requests the step sent, once they have run.
    struct TBrowserStepOutcome {
        bool Kept = false; // the item is still queued
        int32_t Step = -1; // its LoginStep then
        std::vector<std::string> Log;
        std::vector<std::string> Messages;
        std::vector<TTestRequest> Sent; // TLS tunnels left out
    };

    // Runs one step on its own: the browser, made anew, shows `document` with the cookies held for it (the
    // document's cookie is what the step reads); `item` is queued; `step` runs on it. The browser is then
    // made deaf, so the navigation the step started runs to its end but starts no further pass; the item
    // is taken out of the queue and the browser lane is ended.
    TBrowserStepOutcome RunBrowserStep(
        TVideoData item, const std::string& document, const std::function<void(TVideoData*)>& step)
    {
        S().NextCookieQueue();
        S().WebBrowserFree();
        S().WebBrowserCreate();
        S().WebBrowser->Navigate2(document);
        EXPECT_TRUE(WaitFor([this] { return !S().WebBrowser->Busy(); }));
        EXPECT_EQ(S().WebBrowser->LocationURL(), document);
        auto owned = std::make_unique<TVideoData>(std::move(item));
        owned->Status = StatusAnalysing;
        const std::string id = owned->ID;
        TVideoData* v = QueueList->Add(std::move(owned));
        W().ListView->SetDataList(QueueList->Items);
        TestPrompts().Reset();
        Fake().ClearRequests();
        const size_t from = LogSize();

        step(v);

        TBrowserStepOutcome o;
        o.Kept = S().ItemAlive(v, id);
        o.Step = o.Kept ? v->LoginStep : -1;
        o.Log = LogSince(from);
        o.Messages = TestPrompts().Messages();
        S().WebBrowser->OnNavigateComplete2 = nullptr;
        S().WebBrowser->OnDocumentComplete = nullptr;
        if (o.Kept)
            S().DeleteItem(v);
        EXPECT_TRUE(WaitFor([this] { return !S().WebBrowser->Busy() && S().GetURIRequest == nullptr; }));
        S().NextCookieQueue();
        for (const auto& r : m_fake->Requests())
            if (r.method != "CONNECT")
                o.Sent.push_back(r);
        return o;
    }

    // One navigate-complete event under `completed` while the item's pass is under way, after a navigation
    // of its own (so completions under other addresses still find it).
    TBrowserStepOutcome RunPass(TVideoData item, const std::string& document, const std::string& completed)
    {
        return RunBrowserStep(std::move(item), document, [&](TVideoData* v) {
            S().BeginCookiePass(v);
            S().LoginReturnURL = v->PageURL;
            S().WebBrowserNavigateComplete2(completed);
        });
    }

    [[nodiscard]] std::vector<std::string> FilesIn(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TTempDir m_program;
    TTempDir m_downloads;
    std::unique_ptr<TFakeServices> m_fake;
    std::unique_ptr<TMainWnd> m_window;
    std::map<std::string, std::string> m_media;
};
