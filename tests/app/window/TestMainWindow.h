#pragma once
// A main window for the intake, update-check and dialog tests: settings from an ini file in a folder of its
// own, the automatic update check off unless the ini file says otherwise, and the maker's site under its
// real name, so that a test's proxy sees the real address. Nothing leaves 127.0.0.1: a test that lets a
// request go out names its own server as the proxy.

#include "app/shell/MakerSite.h"
#include "app/widgets/LogMemo.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "platform/http/UrlMon.h"
#include "platform/kernel/EndSignalsTestSeam.h"
#include "queue/UConfig.h"
#include "tests/common/TempDir.h"
#include "tests/qtmain/EventPump.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class TTestMainWindow {
public:
    TTestMainWindow()
        : m_savedHost(MakerSite::Host)
    {
        MakerSite::Host = MakerSite::DefaultHost;
    }
    ~TTestMainWindow()
    {
        Destroy();
        delete AppConfig;
        AppConfig = nullptr;
        const INTERNET_PROXY_INFO direct { INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr };
        UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &direct, sizeof direct, 0);
        MakerSite::Host = m_savedHost;
    }
    TTestMainWindow(const TTestMainWindow&) = delete;
    TTestMainWindow& operator=(const TTestMainWindow&) = delete;

    // `ini` is the whole settings file; a proxy port other than 0 adds the proxy lines to it.
    TMainWnd& Create(const std::string& ini = "[OPTIONS]\nUpdateCheck=0\n", int proxyPort = 0)
    {
        std::string text = ini;
        if (proxyPort != 0)
            text = "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(proxyPort) + "\n" + text;
        Destroy();
        WriteWholeFile(IniFile(), text);
        delete AppConfig;
        AppConfig = new TConfig(m_dir.File("vumble"));
        // The window before may have ended the program: this one starts before any end.
        platform::test_seam::ForgetProgramEnd();
        m_window = std::make_unique<TMainWnd>();
        return *m_window;
    }
    void Destroy() { m_window.reset(); }

    [[nodiscard]] TMainWnd& W() { return *m_window; }
    [[nodiscard]] std::string IniFile() const { return m_dir.File("vumble.ini"); }

    [[nodiscard]] std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        for (const QString& line : m_window->MemoLog->toPlainText().split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
        return lines;
    }
    [[nodiscard]] bool Logged(const std::string& line) const
    {
        for (const std::string& l : LogLines())
            if (l == line)
                return true;
        return false;
    }

private:
    std::string m_savedHost;
    TTempDir m_dir;
    std::unique_ptr<TMainWnd> m_window;
};
