#pragma once
// A main window for the shell tests, in a program folder of its own (settings, layout, skins, images, the
// context-menu script). Whatever the window sends out goes to a local server that answers nothing until the
// test ends, so nothing leaves 127.0.0.1 and no page analysis ends during a test.

#include "app/widgets/LogMemo.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "net/UDownload.h"
#include "platform/http/UrlMon.h"
#include "platform/kernel/EndSignalsTestSeam.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestHttpServer.h"
#include "tests/qtmain/EventPump.h"
#include "tests/qtmain/RunningDownload.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

class TShellTest : public ::testing::Test {
protected:
    TShellTest()
        : m_server([this](const TTestRequest&, TTestConnection& c) {
            while (!m_release)
                c.SleepMs(20);
        })
    {
    }
    ~TShellTest() override
    {
        m_release = true;
        m_window.reset();
        delete AppConfig;
        AppConfig = nullptr;
        const INTERNET_PROXY_INFO direct { INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr };
        UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &direct, sizeof direct, 0);
    }

    // The program folder, ending in "/".
    [[nodiscard]] std::string Dir() const { return m_dir.Path().string() + "/"; }
    [[nodiscard]] std::string IniFile() const { return Dir() + "vumble.ini"; }

    // `options` are further lines of the OPTIONS section; without an ini file the window sees a first run.
    TMainWnd& Create(const std::string& options = "", bool withIni = true)
    {
        m_window.reset();
        if (withIni)
            WriteWholeFile(IniFile(),
                "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(m_server.Port())
                    + "\n[OPTIONS]\nUpdateCheck=0\n" + options);
        delete AppConfig;
        AppConfig = new TConfig(Dir() + "vumble");
        // The window before may have ended the program: this one starts before any end.
        platform::test_seam::ForgetProgramEnd();
        m_window = std::make_unique<TMainWnd>();
        return *m_window;
    }
    void Destroy() { m_window.reset(); }
    [[nodiscard]] TMainWnd& W() { return *m_window; }

    // The window's settings without a proxy, so that a download reaches a local server.
    TMainWnd& CreateWithoutProxy(const std::string& options = "")
    {
        WriteWholeFile(IniFile(), "[OPTIONS]\nUpdateCheck=0\n" + options);
        return Create("", false);
    }
    // A queued item whose download runs, from a local server that sends slowly until the test ends.
    TVideoData* StartSlowDownload()
    {
        m_media = std::make_unique<TTestHttpServer>([this](const TTestRequest&, TTestConnection& c) {
            if (!c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n"))
                return;
            while (!m_release && c.Send(std::string(1000, 'x')))
                c.SleepMs(25);
        });
        TVideoData* video = StartRunningDownload(m_media->Url("/media.flv"), Dir());
        EXPECT_NE(video, nullptr);
        W().TimerNextQueue->start();
        return video;
    }

    TTempDir m_dir;
    std::atomic<bool> m_release { false };
    TTestHttpServer m_server;
    std::unique_ptr<TMainWnd> m_window;
    std::unique_ptr<TTestHttpServer> m_media;
};
