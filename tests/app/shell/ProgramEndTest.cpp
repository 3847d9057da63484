// How the program ends around its window: the end signals close it without the close question, also while the
// question is open, and the question's answer holds however the download has gone on meanwhile; a page that
// arrives once the close is accepted shows no box and starts no further request.

#include "app/shell/Startup.h"
#include "net/UAsync.h"
#include "tests/app/shell/ShellTestWindow.h"
#include "tests/common/TestGate.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

const std::string CloseQuestion = "파일을 내려받는 중입니다.\r\n끝내시겠습니까?";

class ProgramEndTest : public TShellTest {
protected:
    // The program's own loop, with `start` run in it; only the program's end leaves it with 0.
    int RunProgramLoop(const std::function<void()>& start)
    {
        QObject context;
        QTimer::singleShot(0, &context, start);
        QTimer::singleShot(5000, &context, [] { QCoreApplication::exit(1); });
        return QApplication::exec();
    }
    // A download's file or its hidden temporary file in the folder.
    [[nodiscard]] static bool HasDownloadFile(const std::string& folder)
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name[0] == '.' || name.find("media") != std::string::npos)
                return true;
        }
        return false;
    }
};

TEST_F(ProgramEndTest, AnEndSignalClosesTheWindowWithoutTheQuestionAndCancelsTheDownload)
{
    for (const int sig : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(sig);
        TestPrompts().Reset();
        TMainWnd& w = CreateWithoutProxy();
        w.show();
        TVideoData* video = StartSlowDownload();
        EndProgramWhenClosed(w);
        EndOnEndSignals(w);
        int closed = 0;
        QObject::connect(&w, &TMainWnd::Closed, &w, [&] { ++closed; });

        EXPECT_EQ(RunProgramLoop([sig] { raise(sig); }), 0);
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(TestPrompts().Messages().empty());
        EXPECT_EQ(video->Status, StatusFailed);
        EXPECT_FALSE(w.TimerNextQueue->isActive());
        Destroy();
        EXPECT_FALSE(HasDownloadFile(Dir()));
    }
}

TEST_F(ProgramEndTest, AnEndSignalWhileTheQuestionIsOpenClosesTheWindowOnceTheQuestionHasGone)
{
    TMainWnd& w = CreateWithoutProxy();
    w.show();
    TVideoData* video = StartSlowDownload();
    EndProgramWhenClosed(w);
    EndOnEndSignals(w);
    int closed = 0;
    QObject::connect(&w, &TMainWnd::Closed, &w, [&] { ++closed; });
    TestPrompts().WhileOpen = [](const TScriptedPrompts::TCall& call) {
        if (call.Kind != TScriptedPrompts::TKind::MessageDlg)
            return;
        raise(SIGTERM);
        PumpFor(300);
    };
    // The question ends as when its loop is left: not with OK.
    TestPrompts().Answers = { mrCancel };

    EXPECT_EQ(RunProgramLoop([&] { w.ActionExit->trigger(); }), 0);
    EXPECT_EQ(TestPrompts().Messages(), std::vector<std::string> { CloseQuestion });
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(video->Status, StatusFailed);
}

TEST_F(ProgramEndTest, ADownloadThatCompletesWhileTheQuestionIsOpenStaysComplete)
{
    // The download's thread is still there when the answer comes, or the queue has freed it meanwhile.
    for (const bool threadFreed : { false, true }) {
        SCOPED_TRACE(threadFreed);
        TestPrompts().Reset();
        TGate gate;
        TTestHttpServer media([&](const TTestRequest&, TTestConnection& c) {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + std::string(1000, 'a'));
            gate.Wait();
            c.Send(std::string(1000, 'b'));
        });
        TMainWnd& w = CreateWithoutProxy();
        w.show();
        TVideoData* video = StartRunningDownload(media.Url("/media.flv"), Dir());
        ASSERT_NE(video, nullptr);

        TestPrompts().WhileOpen = [&](const TScriptedPrompts::TCall& call) {
            if (call.Kind != TScriptedPrompts::TKind::MessageDlg)
                return;
            gate.Open();
            EXPECT_TRUE(PumpUntil([&] { return video->Status == StatusComplete; }));
            if (threadFreed) {
                EXPECT_TRUE(PumpUntil([] { return DownloadThread == nullptr; }));
            }
        };
        TestPrompts().Answers = { mrOk };
        w.ActionExit->trigger();
        EXPECT_EQ(TestPrompts().Messages(), std::vector<std::string> { CloseQuestion });
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(video->Status, StatusComplete);
        Destroy();
        EXPECT_EQ(ReadWholeFile(Dir() + "media.flv"), std::string(1000, 'a') + std::string(1000, 'b'));
        std::filesystem::remove(Dir() + "media.flv");
    }
}

TEST_F(ProgramEndTest, APageThatArrivesOnceTheCloseIsAcceptedShowsNoBoxAndStartsNoFurtherRequest)
{
    TGate answer;
    TTestHttpServer proxy([&](const TTestRequest&, TTestConnection& c) {
        answer.Wait();
        c.Reply(404, "Not Found", "gone");
    });
    TMainWnd& w = Create();
    AppConfig->ProxyPort = proxy.Port();
    w.SiteResolver.SetURI("http://www.youtube.com/watch?v=closeFirst1");
    w.SiteResolver.SetURI("http://www.youtube.com/watch?v=closeWaits2");
    ASSERT_TRUE(PumpUntil([&] { return proxy.RequestCount() == 1; }));
    w.show();
    w.ActionExit->trigger();
    ASSERT_FALSE(w.isVisible());

    // The page's failure reaches the main thread before the window is destroyed.
    answer.Open();
    EXPECT_TRUE(PumpUntil([] { return AsyncManager->Count() == 0; }));
    EXPECT_TRUE(TestPrompts().Messages().empty());
    Destroy();
    EXPECT_EQ(proxy.RequestCount(), 1u);
}

} // namespace
