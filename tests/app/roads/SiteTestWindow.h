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
#include "platform/kernel/EndSignalsTestSeam.h"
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
        // The window before may have ended the program: this one starts before any end.
        platform::test_seam::ForgetProgramEnd();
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

    // A resolved YouTube item whose media the fake serves, appended to the queue and the list.
    TVideoData* AddReady(const std::string& id, TFakeMedia media, int32_t status = StatusReady)
    {
        const std::string url = "http://media.test/q/" + id + ".mp4";
        Fake().AddMedia(url, media);
        m_media[url] = media.bytes;
        auto v = std::make_unique<TVideoData>();
        v->ID = id;
        v->PageURL = YouTubeURL(id);
        v->MediaURL = url;
        v->Folder = Downloads();
        v->FileName = id + ".mp4";
        v->Status = status;
        TVideoData* item = QueueList->Add(std::move(v));
        m_window->ListView->SetDataList(QueueList->Items);
        return item;
    }
    static TFakeMedia Media(size_t size, int delayMs = 0, unsigned seed = 1)
    {
        TFakeMedia m;
        m.bytes = MediaBytes(size, seed);
        m.chunkDelayMs = delayMs;
        return m;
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
