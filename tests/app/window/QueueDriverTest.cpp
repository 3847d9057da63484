// The queue timer, the download events and the list commands, with downloads from the services' fake.

#include "tests/app/roads/SiteTestWindow.h"
#include "tests/common/FakeTransfer.h"

#include "app/qt/Prompts.h"
#include "dialogs/InputDlg.h"
#include "net/UDownload.h"
#include "platform/text/CodePage.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

class QueueDriverTest : public TSiteTest {
protected:
    // While downloading, the title reads "file / NN %". Otherwise it is the program name.
    [[nodiscard]] std::string Title() const { return W().windowTitle().toStdString(); }
    [[nodiscard]] const TMainWnd& W() const { return *m_window; }
    using TSiteTest::W;
    void Select(int row) { W().ListView->SelectItemCentered(row); }
    // A download thread for the item, not started: the events of a fake transfer are its.
    static void GiveDownloadThread(TVideoData* item)
    {
        DownloadThread = std::make_unique<TDownloadThread>(true);
        DownloadThread->SetVideo(item);
    }
};

TEST_F(QueueDriverTest, TheTimerDownloadsTheReadyItemsOneAtATimeInListOrder)
{
    Fake();
    TMainWnd& w = Create("SoundAfterComplete=1\n");
    // A ready item without a file name is not started: the timer keeps ticking and no thread is
    // made.
    TVideoData* unnamed = AddReady("unnamed", Media(1000));
    unnamed->FileName.clear();
    w.TimerNextQueueTimer();
    EXPECT_TRUE(w.TimerNextQueue->isActive());
    EXPECT_EQ(DownloadThread, nullptr);
    QueueList->Items.clear();

    const char* ids[] = { "one", "two", "three" };
    for (unsigned i = 0; i < 3; ++i)
        AddReady(ids[i], Media(300000, 5, i + 1));
    const size_t before = LogSize();
    // With three named items ready, the tick stops the timer while the download runs, disables
    // restart and enables stop.
    w.TimerNextQueueTimer();
    EXPECT_FALSE(w.TimerNextQueue->isActive());
    EXPECT_FALSE(w.ActionRestart->isEnabled());
    EXPECT_TRUE(w.ActionStop->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return StatusOf("three") == StatusComplete; }, 30000));
    // The last tick finds nothing ready and lets the download thread go.
    ASSERT_TRUE(WaitFor([] { return DownloadThread == nullptr; }));
    EXPECT_FALSE(w.TimerNextQueue->isActive());

    std::vector<std::string> events;
    // Only start and completion lines are kept. They must alternate item by item in list order,
    // which shows one download at a time.
    for (const std::string& line : LogSince(before))
        if (line.rfind("Downloading from:", 0) == 0 || line.rfind("Download complete...", 0) == 0)
            events.push_back(line);
    std::vector<std::string> expected;
    for (const char* id : ids) {
        expected.push_back("Downloading from:http://media.test/q/" + std::string(id) + ".mp4");
        expected.push_back("Download complete...http://media.test/q/" + std::string(id) + ".mp4");
    }
    EXPECT_EQ(events, expected);
    for (const char* id : ids) {
        EXPECT_EQ(Item(id)->Status, StatusComplete) << id;
        EXPECT_EQ(Item(id)->PercentText, "100%");
        EXPECT_EQ(Item(id)->RemainText, "0:00:00");
        EXPECT_EQ(Item(id)->FileSize, 300000);
        EXPECT_TRUE(
            ReadWholeFile(Downloads() + id + ".mp4") == Served("http://media.test/q/" + std::string(id) + ".mp4"));
    }
    // One beep for the whole queue, not one per item.
    EXPECT_EQ(TestPrompts().Beeps(), std::vector<uint32_t> { MB_ICONASTERISK });
    EXPECT_EQ(Title(), "VumbleDownloader");
    EXPECT_FALSE(w.ActionStop->isEnabled());
}

TEST_F(QueueDriverTest, StopThenRestartDownloadsTheWholeFile)
{
    Fake();
    TMainWnd& w = Create();
    // 2 << 20 is 2 MiB, enough to still be running when stop is triggered.
    TVideoData* v = AddReady("stopme", Media(2 << 20, 40, 7));
    w.TimerNextQueueTimer();
    ASSERT_TRUE(WaitFor([&] { return v->Status == StatusDownloading; }));
    EXPECT_EQ(Title().rfind("stopme.mp4 / ", 0), 0u);
    w.ActionStop->trigger();
    // The status changes at once to stop requested. It becomes stopped only when the transfer
    // ends.
    EXPECT_EQ(v->Status, StatusStopRequested);
    EXPECT_FALSE(w.ActionStop->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return v->Status == StatusStopped; }));
    EXPECT_TRUE(w.TimerNextQueue->isActive());
    EXPECT_FALSE(w.ActionStop->isEnabled());
    EXPECT_EQ(Title(), "VumbleDownloader");
    // The stopped transfer leaves no partial file behind.
    EXPECT_FALSE(std::filesystem::exists(Downloads() + "stopme.mp4"));
    // The next tick finds nothing ready but a stopped item.
    ASSERT_TRUE(WaitFor([&] { return w.ActionRestart->isEnabled(); }, 5000));
    EXPECT_EQ(DownloadThread, nullptr);

    // Restart takes the item from the start: the finished file equals the whole served body.
    w.ActionRestart->trigger();
    EXPECT_FALSE(w.ActionRestart->isEnabled());
    EXPECT_NE(DownloadThread, nullptr);
    ASSERT_TRUE(WaitFor([&] { return v->Status == StatusComplete; }, 30000));
    EXPECT_TRUE(ReadWholeFile(Downloads() + "stopme.mp4") == Served(v->MediaURL));
}

TEST_F(QueueDriverTest, DeletingTheDownloadingItemCancelsItAndLeavesNoFile)
{
    Fake();
    TMainWnd& w = Create();
    TVideoData* v = AddReady("deleteme", Media(2 << 20, 40, 3));
    const std::string url = v->MediaURL;
    w.TimerNextQueueTimer();
    ASSERT_TRUE(WaitFor([&] { return v->Status == StatusDownloading; }));
    Select(0);
    ASSERT_TRUE(w.ActionDelete->isEnabled());
    w.ActionDelete->trigger();
    // The item leaves both the queue and the view. With nothing selected, every list command turns
    // off.
    EXPECT_TRUE(QueueList->Items.empty());
    EXPECT_TRUE(w.ListView->DataList().empty());
    EXPECT_TRUE(Logged("Cancelled by user..." + url));
    EXPECT_EQ(Title(), "VumbleDownloader");
    for (QAction* a : { w.ActionRestart, w.ActionStop, w.ActionUp, w.ActionDown, w.ActionDelete, w.ActionReget })
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // The completion still comes, finds no item and re-arms the timer.
    ASSERT_TRUE(WaitFor([&] { return w.TimerNextQueue->isActive(); }));
    EXPECT_TRUE(WaitFor([&] { return FilesIn(Downloads()).empty(); }));
}

TEST_F(QueueDriverTest, DeletingAnItemWhoseTransferHasNotReportedYetStopsItToo)
{
    Fake();
    TMainWnd& w = Create();
    TFakeMedia slow = Media(1 << 20, 300, 4);
    // The transfer is under way but no byte has come yet.
    slow.headDelayMs = 1500;
    TVideoData* v = AddReady("early", slow);
    w.SiteResolver.StartDownload(v);
    ASSERT_TRUE(WaitFor([] { return DownloadThread->IsBusy(); }));
    EXPECT_EQ(v->Status, StatusReady);
    Select(0);
    w.ActionDelete->trigger();
    EXPECT_TRUE(QueueList->Items.empty());
    ASSERT_TRUE(WaitFor([] { return !DownloadThread->IsBusy(); }));
    EXPECT_TRUE(FilesIn(Downloads()).empty());
}

TEST_F(QueueDriverTest, ACutDownloadFailsAndLeavesTheOldFileAlone)
{
    Fake();
    TMainWnd& w = Create();
    TFakeMedia cut = Media(500000, 0, 9);
    // The body breaks off at 200000 of its 500000 bytes.
    cut.cutAt = 200000;
    TVideoData* v = AddReady("cut", cut);
    // A file of the same name already exists; the failed download must neither replace nor remove
    // it.
    WriteWholeFile(Downloads() + "cut.mp4", "old file");
    const size_t before = LogSize();
    w.TimerNextQueueTimer();
    ASSERT_TRUE(WaitForEnd("cut"));
    EXPECT_EQ(v->Status, StatusFailed);
    EXPECT_EQ(ReadWholeFile(Downloads() + "cut.mp4"), "old file");
    // Once the transfer has ended, only the old file is in the folder.
    EXPECT_TRUE(WaitFor([&] { return FilesIn(Downloads()) == std::vector<std::string> { "cut.mp4" }; }));
    // The status text of the reply, then the error text of the transfer.
    bool failureLogged = false;
    for (const std::string& line : LogSince(before))
        failureLogged = failureLogged || line.rfind("HTTP 200 성공 ", 0) == 0;
    EXPECT_TRUE(failureLogged);
    EXPECT_FALSE(Logged("Download complete..." + v->MediaURL));
    EXPECT_TRUE(w.TimerNextQueue->isActive());
}

TEST_F(QueueDriverTest, ADownloadThatEndedButIsNotFreedMakesTheNextItemWait)
{
    Fake();
    TMainWnd& w = Create();
    TVideoData* v = AddReady("waits", Media(100000), StatusAnalysing);
    // A thread object that exists but is idle.
    DownloadThread = std::make_unique<TDownloadThread>(true);
    const size_t before = LogSize();
    // With a thread present, StartDownload does not begin. It logs the waiting line plus an empty
    // line and marks the item Ready; the next tick starts it.
    w.SiteResolver.StartDownload(v);
    EXPECT_EQ(LogSince(before), (std::vector<std::string> { "내려받기 대기", "" }));
    EXPECT_EQ(v->Status, StatusReady);
    w.TimerNextQueueTimer();
    ASSERT_TRUE(WaitForEnd("waits"));
    EXPECT_EQ(v->Status, StatusComplete);
    EXPECT_TRUE(ReadWholeFile(Downloads() + "waits.mp4") == Served(v->MediaURL));
}

TEST_F(QueueDriverTest, ATickDoesNotEndADownloadThatIsRunning)
{
    Fake();
    TMainWnd& w = Create();
    TVideoData* running = AddReady("running", Media(1 << 20, 30, 5), StatusAnalysing);
    w.SiteResolver.StartDownload(running);
    ASSERT_TRUE(WaitFor([] { return DownloadThread->IsBusy(); }));
    // The tick keeps the running thread.
    w.TimerNextQueueTimer();
    ASSERT_NE(DownloadThread, nullptr);
    TVideoData* next = AddReady("next", Media(1000, 0, 6));
    w.TimerNextQueueTimer();
    // A second item stays Ready until the running one has finished, then downloads in its turn.
    EXPECT_EQ(next->Status, StatusReady);
    ASSERT_TRUE(WaitForEnd("running"));
    EXPECT_EQ(running->Status, StatusComplete);
    ASSERT_TRUE(WaitForEnd("next"));
    EXPECT_EQ(next->Status, StatusComplete);
}

struct TLateCompletionCase {
    const char* Name;
    bool ReadyBehind; // a resolved item waits behind the download, which the tick would start
};

// A ready item without a file name keeps the queue timer ticking while a download runs. A tick that comes
// after the transfer has ended but before its completion has reached the main thread leaves the download
// thread alone: the completion and the last progress still reach the item.
TEST_F(QueueDriverTest, ATickBeforeTheCompletionArrivesLosesNothing)
{
    const TLateCompletionCase cases[] = { { "NothingReadyAnyMore", false }, { "AnotherItemReady", true } };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TLateCompletionCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        // Each case gets a fresh window and fresh globals.
        m_window.reset();
        TMainWnd& w = Create();
        const std::string n = std::to_string(i);
        AddReady("unnamed" + n, Media(10))->FileName.clear();
        auto gate = std::make_shared<TGate>();
        TFakeMedia held = Media(300000, 0, 11);
        // The gate holds back the end of the body until it is opened.
        held.endGate = gate;
        TVideoData* v = AddReady("late" + n, held, StatusAnalysing);
        // The analysis has ended: the download starts at once.
        w.SiteResolver.StartDownload(v);
        TVideoData* behind = c.ReadyBehind ? AddReady("behind" + n, Media(1000, 0, 12)) : nullptr;
        w.TimerNextQueueTimer();
        ASSERT_TRUE(w.TimerNextQueue->isActive());
        // All but the body's last piece has arrived.
        ASSERT_TRUE(WaitFor([&] { return v->Received == 4 * 65536; }));
        EXPECT_EQ(Title(), "late" + n + ".mp4 / 87 %");

        // The unnamed item goes: the next tick finds nothing ready, or the item behind.
        Select(0);
        w.ActionDelete->trigger();
        ASSERT_EQ(Item("unnamed" + n), nullptr);
        // The transfer ends while the main thread is busy, and the due tick runs before the completion.
        gate->Open();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls without pumping events. The completion is therefore still queued for the main
        // thread when the transfer has ended, and the tick below runs ahead of it.
        while (DownloadThread->Downloader().ActiveBindings() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(DownloadThread->Downloader().ActiveBindings(), 0u);
        w.TimerNextQueueTimer();

        // Pumping now delivers the completion: full size, 100 %, the title reset and stop turned
        // off.
        ASSERT_TRUE(WaitFor([&] { return v->Status == StatusComplete; }));
        EXPECT_EQ(v->Received, 300000);
        EXPECT_EQ(v->PercentText, "100%");
        EXPECT_EQ(Title(), "VumbleDownloader");
        EXPECT_FALSE(w.ActionStop->isEnabled());
        EXPECT_TRUE(ReadWholeFile(Downloads() + v->FileName) == Served(v->MediaURL));
        if (behind) {
            ASSERT_TRUE(WaitForEnd(behind->ID));
            EXPECT_EQ(behind->Status, StatusComplete);
        }
        // Then a tick finds nothing ready and lets the thread go.
        EXPECT_TRUE(WaitFor([] { return DownloadThread == nullptr; }));
    }
}

// Two items of one media address (one video under two ids): the events of the download belong to the item
// it was started for, not to the first item with that address.
TEST_F(QueueDriverTest, TheDownloadingItemOfASharedAddressIsTheOneThatCompletes)
{
    Fake();
    TMainWnd& w = Create();
    // The finished item and the ready one share one media address. Only the one started, "again",
    // may take the progress and the completion.
    TVideoData* done = AddReady("done", Media(300000, 5, 2), StatusComplete);
    TVideoData* again = AddReady("again", Media(10), StatusReady);
    again->MediaURL = done->MediaURL;
    const size_t before = LogSize();
    w.TimerNextQueueTimer();
    ASSERT_TRUE(WaitFor([&] { return again->Status == StatusComplete; }));
    EXPECT_EQ(again->FileSize, 300000);
    EXPECT_EQ(again->PercentText, "100%");
    EXPECT_EQ(done->Status, StatusComplete);
    EXPECT_EQ(done->Received, 0) << "the other item is left as it was";
    EXPECT_TRUE(ReadWholeFile(Downloads() + "again.mp4") == Served(done->MediaURL));
    // The next tick finds nothing ready: the address is not downloaded again.
    ASSERT_TRUE(WaitFor([] { return DownloadThread == nullptr; }));
    size_t starts = 0;
    for (const std::string& line : LogSince(before))
        starts += line.rfind("Downloading from:", 0) == 0;
    // One start line only: the finished item sharing the address is not fetched again.
    EXPECT_EQ(starts, 1u);
}

TEST_F(QueueDriverTest, DeletingAnotherItemOfTheSameAddressLeavesTheDownloadRunning)
{
    Fake();
    TMainWnd& w = Create();
    TVideoData* other = AddReady("other", Media(1 << 20, 20, 8), StatusComplete);
    TVideoData* running = AddReady("running", Media(10), StatusReady);
    running->MediaURL = other->MediaURL;
    const std::string url = other->MediaURL;
    w.TimerNextQueueTimer();
    ASSERT_TRUE(WaitFor([&] { return running->Status == StatusDownloading; }));
    Select(0);
    // Row 0 is the finished item. Its removal logs no cancel, and the transfer for the other item
    // runs on to the end.
    w.ActionDelete->trigger();
    ASSERT_EQ(QueueList->Items.size(), 1u);
    EXPECT_FALSE(Logged("Cancelled by user..." + url));
    ASSERT_TRUE(WaitFor([&] { return running->Status == StatusComplete; }));
    EXPECT_TRUE(ReadWholeFile(Downloads() + "running.mp4") == Served(url));
}

struct TProgressCase {
    uint64_t Progress;
    uint64_t Max;
    bool Changes;
    const char* Percent;
};

TEST_F(QueueDriverTest, ProgressShowsPercentOnlyWithAKnownTotal)
{
    TMainWnd& w = Create();
    TVideoData* v = AddReady("progress", Media(10), StatusReady);
    TFakeTransfer transfer(v->MediaURL);
    // The reports are those of the download thread given v.
    GiveDownloadThread(v);
    // 0 of 100 changes nothing. 50 of 200 gives 25 %. A total of 0 updates the item but shows no
    // percent. 3 of 3 gives 100 %. 6e9 of 8e9 gives 75 %, beyond 32-bit range, without overflow.
    const TProgressCase cases[] = {
        { 0, 100, false, "" },
        { 50, 200, true, "25 %" },
        { 5, 0, true, "" },
        { 3, 3, true, "100 %" },
        { 6000000000ull, 8000000000ull, true, "75 %" },
    };
    for (const TProgressCase& c : cases) {
        SCOPED_TRACE(c.Progress);
        // The status, the percent text and the stop action are reset before each case, so each
        // case's own change can be seen.
        v->Status = StatusReady;
        v->PercentText = "unchanged";
        w.ActionStop->setEnabled(false);
        // The elapsed and remaining texts are read from the third and fifth text arguments, as the
        // expectations below show.
        w.IEDownloadProgress(&transfer, c.Progress, c.Max, 5, L"", "", "0:00:01", "", "0:00:02", "");
        if (!c.Changes) {
            EXPECT_EQ(v->Status, StatusReady);
            EXPECT_EQ(v->PercentText, "unchanged");
            continue;
        }
        EXPECT_EQ(v->Status, StatusDownloading);
        EXPECT_EQ(v->PercentText, c.Percent);
        EXPECT_EQ(v->Received, static_cast<int64_t>(c.Progress));
        EXPECT_EQ(v->FileSize, static_cast<int64_t>(c.Max));
        EXPECT_EQ(v->ElapsedText, "0:00:01");
        EXPECT_EQ(v->RemainText, "0:00:02");
        EXPECT_TRUE(w.ActionStop->isEnabled());
        EXPECT_EQ(Title(), "progress.mp4 / " + std::string(c.Percent));
    }
}

TEST_F(QueueDriverTest, TheLastReportOfAStoppedTransferKeepsItRestartable)
{
    TMainWnd& w = Create();
    TVideoData* v = AddReady("stopped", Media(10), StatusStopRequested);
    TFakeTransfer transfer(v->MediaURL);
    // The reports are those of the download thread given v.
    GiveDownloadThread(v);
    // A report for an item whose stop was requested changes neither its status nor the stop
    // action.
    w.IEDownloadProgress(&transfer, 500, 1000, 5, L"", "", "", "", "", "");
    EXPECT_EQ(v->Status, StatusStopRequested);
    EXPECT_FALSE(w.ActionStop->isEnabled());
    // An abort completion turns stop requested into stopped and re-arms the timer, so restart can
    // be offered.
    w.IEDownloadDownloadComplete(&transfer, E_ABORT);
    EXPECT_EQ(v->Status, StatusStopped);
    EXPECT_TRUE(w.TimerNextQueue->isActive());
}

TEST_F(QueueDriverTest, ACompletionWaitingBehindAReportHasTheLastWord)
{
    TMainWnd& w = Create();
    TVideoData* v = AddReady("late", Media(10), StatusDownloading);
    TFakeTransfer transfer(v->MediaURL);
    // The reports are those of the download thread given v.
    GiveDownloadThread(v);
    // The completion is already waiting when the report processes messages.
    QTimer::singleShot(0, &w, [&] { w.IEDownloadDownloadComplete(&transfer, S_OK); });
    w.IEDownloadProgress(&transfer, 5, 10, 5, L"", "", "", "", "", "");
    // The report does not overwrite the completion's end state afterwards.
    EXPECT_EQ(v->Status, StatusComplete);
    EXPECT_EQ(v->PercentText, "100%");
    EXPECT_EQ(Title(), "VumbleDownloader");
}

TEST_F(QueueDriverTest, ListCommandsFollowTheSelectionAndTheSelectedItem)
{
    Fake();
    TMainWnd& w = Create();
    AddReady("ready", Media(10), StatusReady);
    TVideoData* failed = AddReady("failedAAAAA", Media(10), StatusFailed);
    AddReady("complete", Media(10), StatusComplete);
    // Order: up, down, delete, re-fetch.
    auto enabled = [&] {
        return std::vector<bool> { w.ActionUp->isEnabled(), w.ActionDown->isEnabled(), w.ActionDelete->isEnabled(),
            w.ActionReget->isEnabled() };
    };
    Select(1);
    EXPECT_EQ(enabled(), (std::vector<bool> { true, true, true, true }));
    Select(0);
    // Re-fetch is on for the failed row and off for the ready row. Up, down and delete are on for
    // any selected row.
    EXPECT_EQ(enabled(), (std::vector<bool> { true, true, true, false }));
    w.ListView->selectionModel()->clearSelection();
    EXPECT_EQ(enabled(), (std::vector<bool> { false, false, false, false }));

    Select(1);
    w.ActionUp->trigger();
    EXPECT_EQ(QueueList->Items[0].get(), failed);
    EXPECT_EQ(w.ListView->Selected(), 0);
    // Up at the top does nothing. Three downs from row 0 go to rows 1 and 2, then stay at 2.
    w.ActionUp->trigger();
    EXPECT_EQ(QueueList->Items[0].get(), failed);
    w.ActionDown->trigger();
    w.ActionDown->trigger();
    w.ActionDown->trigger();
    EXPECT_EQ(QueueList->Items[2].get(), failed);
    EXPECT_EQ(w.ListView->Selected(), 2);
    EXPECT_EQ(enabled(), (std::vector<bool> { true, true, true, true }));

    // Re-fetch analyses the failed item again in place.
    w.ActionReget->trigger();
    EXPECT_EQ(failed->Status, StatusAnalysing);
    EXPECT_EQ(QueueList->Items[2].get(), failed);
    EXPECT_TRUE(Logged("내용 받기 시작 " + YouTubeURL("failedAAAAA")));

    Select(0);
    w.ActionDelete->trigger();
    // After the delete nothing is selected, so all four commands are off again.
    EXPECT_EQ(QueueList->Items.size(), 2u);
    EXPECT_EQ(enabled(), (std::vector<bool> { false, false, false, false }));
}

TEST_F(QueueDriverTest, ATickWithNothingReadyFreesTheThreadOrClosesTheWindow)
{
    for (bool autoClose : { false, true }) {
        SCOPED_TRACE(autoClose);
        // The config is recreated, so each pass reads its own AutoClose.
        m_window.reset();
        delete AppConfig;
        AppConfig = nullptr;
        TMainWnd& w = Create(autoClose ? "AutoClose=1\n" : "AutoClose=0\n");
        w.show();
        AddReady("stopped", Media(10), StatusStopped);
        AddReady("done", Media(10), StatusComplete);
        DownloadThread = std::make_unique<TDownloadThread>(true);
        // Nothing is ready: only a stopped item and a finished one. Restart is offered and the
        // timer stops. Without AutoClose the thread is freed and the window stays; with it the
        // window hides and the thread is kept.
        w.TimerNextQueueTimer();
        EXPECT_EQ(w.isVisible(), !autoClose);
        EXPECT_EQ(DownloadThread == nullptr, !autoClose);
        EXPECT_TRUE(w.ActionRestart->isEnabled());
        EXPECT_FALSE(w.TimerNextQueue->isActive());
    }
}

struct TDeleteCase {
    const char* Name;
    int32_t Status;
    bool RestartAfter;
};

TEST_F(QueueDriverTest, DeletingAStoppedItemTakesTheRestartAway)
{
    // The item at row 0 is deleted, while a stopped item at row 1 always remains. Deleting a
    // finished or failed item keeps restart on. Deleting a stopped one turns it off, even though
    // another stopped item is still listed.
    const TDeleteCase cases[] = {
        { "Complete", StatusComplete, true },
        { "Failed", StatusFailed, true },
        { "Stopped", StatusStopped, false },
    };
    Fake();
    TMainWnd& w = Create();
    for (const TDeleteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QueueList->Items.clear();
        AddReady("deleted", Media(10), c.Status);
        AddReady("stopped", Media(10), StatusStopped);
        // A tick that finds nothing ready but a stopped item offers the restart.
        w.TimerNextQueueTimer();
        ASSERT_TRUE(w.ActionRestart->isEnabled());
        Select(0);
        w.ActionDelete->trigger();
        ASSERT_EQ(QueueList->Items.size(), 1u);
        EXPECT_EQ(w.ActionRestart->isEnabled(), c.RestartAfter);
    }
}

TEST_F(QueueDriverTest, TheLastCompletionBeepsAndHidesTheWindowWithAutoClose)
{
    TMainWnd& w = Create("AutoClose=1\nSoundAfterComplete=1\n");
    w.show();
    TVideoData* v = AddReady("last", Media(10), StatusDownloading);
    TVideoData* next = AddReady("next", Media(10), StatusReady);
    TFakeTransfer transfer(v->MediaURL);
    // The reports are those of the download thread given v.
    GiveDownloadThread(v);
    // Another item is still ready, so this completion neither beeps nor hides the window.
    w.IEDownloadDownloadComplete(&transfer, S_OK);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(TestPrompts().Beeps().empty());
    next->Status = StatusComplete;
    // Now nothing is left to do. Even a failed last completion beeps once and hides the window
    // under AutoClose, while the timer is re-armed.
    w.IEDownloadDownloadComplete(&transfer, INET_E_DOWNLOAD_FAILURE);
    EXPECT_EQ(v->Status, StatusFailed);
    EXPECT_EQ(TestPrompts().Beeps(), std::vector<uint32_t> { MB_ICONASTERISK });
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.TimerNextQueue->isActive());
}

// The input box has been answered and has gone, and a tick comes before its address reaches the site engine, as
// the event loop may run the timer before the box's modal loop returns: AutoClose waits for the address.
TEST_F(QueueDriverTest, ATickBetweenTheInputBoxAndItsAddressKeepsTheProgram)
{
    TMainWnd& w = Create("AutoClose=1\nAutoDownload=1\nSoundAfterComplete=0\n");
    w.show();
    bool closed = false;
    QObject::connect(&w, &TMainWnd::Closed, [&] { closed = true; });
    const std::string url = AddVideo("typedAnswer", "typedAnswer", { 22 });
    bool gone = false;
    // The script types the address and presses Return, which closes the box. The tick then runs
    // inside the dialog call, before the opening command gets the address.
    TestPrompts().DialogScripts.push_back([&](QDialog& d) {
        auto& box = dynamic_cast<TInputDlg&>(d);
        box.Edit->setText(QString::fromStdString(url));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box.Edit, &press);
        gone = !box.isVisible();
        w.TimerNextQueueTimer();
    });
    w.ActionOpenNew->trigger();
    EXPECT_TRUE(gone);
    // The tick between box and address must not end the program. It ends only after the download
    // has completed.
    EXPECT_FALSE(closed);
    ASSERT_TRUE(WaitFor([&] { return closed; }, 30000)) << StatusOf("typedAnswer");
    EXPECT_EQ(StatusOf("typedAnswer"), StatusComplete);
}

} // namespace
