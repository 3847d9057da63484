#pragma once
// A main window for the shell tests, in a program folder of its own (settings, layout, skins, images, the
// context-menu script). Whatever the window sends out goes to a local server that answers nothing until the
// test ends, so nothing leaves 127.0.0.1 and no page analysis ends during a test.

#include "app/Globals.h"
#include "app/LogMemo.h"
#include "app/MainWnd.h"
#include "platform/http/UrlMon.h"
#include "queue/UConfig.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestHttpServer.h"
#include "tests/qtmain/ScriptedPrompts.h"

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
        m_window = std::make_unique<TMainWnd>();
        return *m_window;
    }
    void Destroy() { m_window.reset(); }
    [[nodiscard]] TMainWnd& W() { return *m_window; }

    TTempDir m_dir;
    std::atomic<bool> m_release { false };
    TTestHttpServer m_server;
    std::unique_ptr<TMainWnd> m_window;
};
