#pragma once
// A main window driven headless for the site roads that end in a download and for the queue tests: its
// settings come from an ini file in a folder of its own and name the services' fake as the proxy, so page
// requests, the hidden browser and the media download all reach the fake. Helpers pump the event loop until a
// condition holds.

#include "app/widgets/HogeListView.h"
#include "app/widgets/LogMemo.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "platform/browser/Browser.h"
#include "sites/SiteResolver.h"
#include "tests/common/SiteFixture.h"
#include "tests/qtmain/EventPump.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QApplication>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline bool WaitFor(const std::function<bool()>& done, int ms = 15000)
{
    return PumpUntil(done, ms);
}

// The prompts of one kind, in order.
inline std::vector<TScriptedPrompts::TCall> CallsOf(TScriptedPrompts::TKind kind)
{
    return CallsOf(TestPrompts(), kind);
}

class TSiteTest : public TSiteFixture {
protected:
    TSiteTest() { ForgetCookies(); }
    ~TSiteTest() override { m_window.reset(); }

    // `options` are further lines of the OPTIONS section.
    TMainWnd& Create(const std::string& options = "AutoDownload=1\nSoundAfterComplete=0\n")
    {
        WriteSettings(options);
        m_window = std::make_unique<TMainWnd>();
        return *m_window;
    }

    [[nodiscard]] TMainWnd& W() { return *m_window; }
    // The window's site engine.
    [[nodiscard]] TSiteResolver& S() { return m_window->SiteResolver; }

    [[nodiscard]] TQueueList* Queue() const override { return QueueList.get(); }
    [[nodiscard]] std::vector<std::string> LogLines() const override
    {
        std::vector<std::string> lines;
        for (const QString& line : m_window->MemoLog->toPlainText().split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
        return lines;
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

    std::unique_ptr<TMainWnd> m_window;
};
