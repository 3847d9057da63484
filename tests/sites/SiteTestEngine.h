#pragma once
// The site engine driven alone, as the window drives it: its settings come from an ini file in a folder of its
// own and name the services' fake as the proxy, the browser's folders are the test's own, the prompts are
// scripted and the test's loop is the main thread. A small window stand-in keeps the log, the list rows and
// the downloads the engine asks for.

#include "net/UAsync.h"
#include "platform/browser/Browser.h"
#include "platform/dispatch/Dispatcher.h"
#include "sites/SiteResolver.h"
#include "tests/common/EnvVar.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/SiteFixture.h"
#include "tests/common/TestDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the window would show and do, for the engine's reports.
class TSiteWindowStandIn final : public TSiteEvents {
public:
    TQueueList* Queue = nullptr;
    // The log, line by line, as the log panel shows it below the window's first line.
    std::vector<std::string> Lines;
    // The list's rows: the queue as the engine last reported it.
    std::vector<TVideoData*> Rows;
    // Items whose download thread the engine started, in order.
    std::vector<TVideoData*> Downloads;
    bool ThreadExists = false;
    // The answer to the privacy check before a login.
    bool KeepsCookies = true;

    void Log(const std::string& Msg) override
    {
        size_t start = 0;
        for (;;) {
            const size_t end = Msg.find_first_of("\r\n", start);
            Lines.push_back(Msg.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                return;
            start = end + (Msg.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
    }
    void ItemAdded(TVideoData*) override { ShowQueue(); }
    void ItemChanged(const TVideoData*) override { }
    void ItemsChanged() override { }
    void ItemRemoving(TVideoData* Item) override { std::erase(Downloads, Item); }
    void ItemsRemoved() override { ShowQueue(); }
    [[nodiscard]] bool DownloadThreadExists() const override { return ThreadExists; }
    void StartDownloadThread(TVideoData* Item) override
    {
        Downloads.push_back(Item);
        ThreadExists = true;
    }
    bool EnsureCookiePrivacy() override { return KeepsCookies; }

    void ShowQueue()
    {
        Rows.clear();
        if (Queue)
            for (const auto& v : Queue->Items)
                Rows.push_back(v.get());
    }
};

// The browser's cookie cache, the privacy preference and the registry of one test, in folders of its own.
struct TTestUserFolders {
    TTestUserFolders()
    {
        for (const char* name : { "config", "cache", "runtime" })
            std::filesystem::create_directory(Dir.Path() / name);
        std::filesystem::permissions(Dir.Path() / "runtime", std::filesystem::perms::owner_all);
    }
    TTempDir Dir;
};

class TSiteEngineTest : public TSiteFixture {
protected:
    TSiteEngineTest()
        : m_config("XDG_CONFIG_HOME", m_userFolders.Dir.File("config").c_str())
        , m_cache("XDG_CACHE_HOME", m_userFolders.Dir.File("cache").c_str())
        , m_runtime("XDG_RUNTIME_DIR", m_userFolders.Dir.File("runtime").c_str())
    {
        SetPrompts(&m_prompts);
    }
    ~TSiteEngineTest() override
    {
        // As the window ends: requests that end meanwhile start nothing new, the lanes go with the queue.
        if (m_engine) {
            m_engine->BeginShutdown();
            m_requests->CancelAll();
            m_requests.reset();
            m_engine->CloseLanes();
            QueueList.reset();
            m_engine->ReleaseBrowser();
            m_engine.reset();
        }
        SetPrompts(nullptr);
    }

    // `options` are further lines of the OPTIONS section. The session options are set as the window sets them
    // at its creation, and the engine is opened on a new queue.
    TSiteResolver& Create(const std::string& options = "AutoDownload=1\nSoundAfterComplete=0\n")
    {
        WriteSettings(options);
        AppConfig->Load();
        const std::string proxy = AppConfig->ProxyServer + ":" + std::to_string(AppConfig->ProxyPort);
        const INTERNET_PROXY_INFO info { INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), nullptr };
        UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &info, sizeof info, 0);
        m_requests = std::make_unique<TAsyncManager>();
        QueueList = std::make_unique<TQueueList>();
        Window.Queue = QueueList.get();
        m_engine = std::make_unique<TSiteResolver>(Window);
        m_engine->Open(*QueueList, *m_requests);
        return *m_engine;
    }

    [[nodiscard]] TSiteResolver& S() { return *m_engine; }
    [[nodiscard]] TScriptedPrompts& TestPrompts() { return m_prompts; }
    [[nodiscard]] std::vector<TScriptedPrompts::TCall> CallsOf(TScriptedPrompts::TKind kind) const
    {
        return ::CallsOf(m_prompts, kind);
    }
    [[nodiscard]] const std::vector<TVideoData*>& Rows() const { return Window.Rows; }
    // Items put in the queue by the test are shown as the window shows the queue.
    void ShowQueue() { Window.ShowQueue(); }

    [[nodiscard]] TQueueList* Queue() const override { return QueueList.get(); }
    [[nodiscard]] std::vector<std::string> LogLines() const override { return Window.Lines; }

    // Runs the test's loop (the main thread's posted and delayed work) until `done` holds.
    bool WaitFor(const std::function<bool()>& done, int ms = 15000)
    {
        return m_dispatcher.PumpUntil(done, std::chrono::milliseconds(ms));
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
        ShowQueue();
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

    // Declared first: the posted work of the engine, the browser and the requests runs on it to the end.
    TTestDispatcher m_dispatcher;
    TTestUserFolders m_userFolders;
    TEnvVar m_config;
    TEnvVar m_cache;
    TEnvVar m_runtime;
    TScriptedPrompts m_prompts;
    TSiteWindowStandIn Window;
    std::unique_ptr<TAsyncManager> m_requests;
    std::unique_ptr<TQueueList> QueueList;
    std::unique_ptr<TSiteResolver> m_engine;
};
