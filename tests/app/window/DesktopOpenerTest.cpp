// "도움말" and the addresses the window opens, handed to the desktop's opener for real: an opener of the test's
// own is put first on the PATH, and what it does with the file is what the window sees.

#include "tests/app/window/TestMainWindow.h"
#include "tests/common/EnvVar.h"
#include "tests/common/ProgramRun.h"
#include "tests/qtmain/KoreanCodePage.h"
#include "tests/qtmain/OpenedUrls.h"

#include <QAction>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace {

// Set in the run that starts with SIGCHLD ignored.
constexpr const char* SigchldIgnoredMarker = "VUMBLE_SIGCHLD_IGNORED";

class DesktopOpenerTest : public ::testing::Test, public TTestMainWindow {
protected:
    // An opener named as the desktop's, running `body` with the target as $1.
    void PutOpener(const std::string& body)
    {
        const std::string file = m_openers.File("xdg-open");
        WriteWholeFile(file, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    [[nodiscard]] std::string OpenersFirst() const
    {
        const char* path = std::getenv("PATH");
        return m_openers.Path().string() + ":" + (path ? path : "/usr/bin:/bin");
    }
    [[nodiscard]] std::string Help() const { return AppConfig->AppDir + "help.txt"; }
    [[nodiscard]] bool Reported() const { return Logged("도움말 파일을 열지 못했습니다: " + Help()); }
    // The window's socket notifiers that still fire: an opener's watch is one.
    [[nodiscard]] qsizetype Watching()
    {
        qsizetype n = 0;
        for (const QSocketNotifier* notifier : W().findChildren<QSocketNotifier*>())
            n += notifier->isEnabled() ? 1 : 0;
        return n;
    }

    TDesktopOpenerForReal m_forReal;
    TTempDir m_openers;
    TTempDir m_gate;
};

struct TFailureCase {
    const char* Name;
    const char* Opener; // null: none on the PATH
    const char* Why; // the log's second line
};

TEST_F(DesktopOpenerTest, AHelpFileTheDesktopCannotOpenIsReportedWithItsPath)
{
    const TFailureCase cases[] = {
        { "NoOpener", nullptr, "파일을 여는 프로그램(xdg-open)이 없습니다" },
        { "OpenerFails", "exit 4", "xdg-open이 실패했습니다 (종료 코드 4)" },
        { "OpenerKilled", "kill -KILL $$", "xdg-open이 신호를 받고 끝났습니다 (신호 9)" },
    };
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMainWnd& w = Create();
        WriteWholeFile(Help(), "도움말\n");
        std::filesystem::remove(m_openers.File("xdg-open"));
        if (c.Opener)
            PutOpener(c.Opener);
        // Without an opener the PATH holds nothing else, so that a desktop's own is not found either.
        const TEnvVar path("PATH", c.Opener ? OpenersFirst().c_str() : m_openers.Path().c_str());
        w.ActionHelp->trigger();
        ASSERT_TRUE(PumpUntil([&] { return Reported(); }, 10000));
        EXPECT_TRUE(Logged(c.Why));
    }
}

TEST_F(DesktopOpenerTest, TheOpenerRunsWhileTheWindowGoesOnAndItsFailureComesLater)
{
    TMainWnd& w = Create();
    WriteWholeFile(Help(), "도움말\n");
    const std::string gate = m_gate.File("gate");
    PutOpener("while [ ! -e '" + gate + "' ]; do sleep 0.05; done\nexit 3");
    const TEnvVar path("PATH", OpenersFirst().c_str());
    w.ActionHelp->trigger();
    // The command has returned while the opener still waits.
    PumpFor(200);
    EXPECT_FALSE(Reported());
    WriteWholeFile(gate, "");
    ASSERT_TRUE(PumpUntil([&] { return Reported(); }, 10000));
    EXPECT_TRUE(Logged("xdg-open이 실패했습니다 (종료 코드 3)"));
}

// Also run by the case below in a process that starts with SIGCHLD ignored, where the kernel collects the opener
// and how it ended cannot be known.
TEST_F(DesktopOpenerTest, TheWatchEndsWithItsOpenerAndTheWindowRests)
{
    struct sigaction chld { };
    ::sigaction(SIGCHLD, nullptr, &chld);
    const bool collectedByTheKernel = chld.sa_handler == SIG_IGN;
    if (std::getenv(SigchldIgnoredMarker)) {
        ASSERT_TRUE(collectedByTheKernel) << "SIGCHLD is not ignored";
    }
    TMainWnd& w = Create();
    WriteWholeFile(Help(), "도움말\n");
    const std::string gate = m_gate.File("gate");
    PutOpener("while [ ! -e '" + gate + "' ]; do sleep 0.05; done\nexit 3");
    const TEnvVar path("PATH", OpenersFirst().c_str());
    const qsizetype before = Watching();
    w.ActionHelp->trigger();
    EXPECT_EQ(Watching(), before + 1);
    WriteWholeFile(gate, "");
    ASSERT_TRUE(PumpUntil([&] { return Watching() == before; }, 10000));
    // Nothing fires any more: an idle second costs the main thread next to nothing.
    const auto mainThreadTime = [] {
        rusage usage {};
        ::getrusage(RUSAGE_THREAD, &usage);
        return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    const auto used = mainThreadTime();
    QEventLoop idle;
    QTimer::singleShot(1000, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_LT(mainThreadTime() - used, std::chrono::milliseconds(200));
    if (collectedByTheKernel)
        EXPECT_EQ(W().MemoLog->toPlainText().count(QStringLiteral("열지 못했습니다")), 0);
    else
        EXPECT_TRUE(Logged("xdg-open이 실패했습니다 (종료 코드 3)"));
}

// As a launcher that ignores SIGCHLD starts the program: the ignoring survives exec. (bash, as dash keeps SIGCHLD
// for itself.)
TEST(DesktopOpenerUnderIgnoredSigchldTest, TheWatchEndsWhenTheOpenerIsCollectedByTheKernel)
{
    const TTempDir dir;
    const std::string outputFile = dir.File("output.txt");
    TRunningProgram run({ "/bin/bash", "-c", "trap '' CHLD; exec \"$0\" \"$@\"",
                            std::filesystem::read_symlink("/proc/self/exe").string(),
                            "--gtest_filter=DesktopOpenerTest.TheWatchEndsWithItsOpenerAndTheWindowRests" },
        { std::string(SigchldIgnoredMarker) + "=1" }, outputFile);
    ASSERT_TRUE(run.Wait(std::chrono::seconds(120))) << ReadWholeFile(outputFile);
    const std::string output = ReadWholeFile(outputFile);
    EXPECT_EQ(run.ExitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

// The help file's path goes to the opener as its bytes, also when the program's folder has a name the code page
// cannot read.
TEST_F(DesktopOpenerTest, TheHelpFileGoesToTheOpenerByItsOwnBytes)
{
    struct TCase {
        const char* Name;
        const char* Folder;
        bool Korean; // the code page
    };
    const TCase cases[] = {
        { "Cp949NameUnderUtf8", "\xB5\xB5\xBF\xF2\xB8\xBB", false },
        { "Utf8NameUnderCp949", "\xEB\x8F\x84\xEC\x9B\x80\xEB\xA7\x90", true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::optional<TKoreanCodePage> codePage;
        if (c.Korean)
            codePage.emplace();
        TMainWnd& w = Create();
        const std::filesystem::path folder = m_gate.Path() / c.Name / c.Folder;
        std::filesystem::create_directories(folder);
        AppConfig->AppDir = folder.string() + "/";
        WriteWholeFile(Help(), "도움말\n");
        const std::string opened = m_gate.File("opened");
        std::filesystem::remove(opened);
        PutOpener("printf '%s' \"$1\" > '" + opened + ".part' && mv '" + opened + ".part' '" + opened + "'");
        const TEnvVar path("PATH", OpenersFirst().c_str());
        w.ActionHelp->trigger();
        ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(opened); }, 10000));
        EXPECT_EQ(ReadWholeFile(opened), Help());
        Destroy();
    }
}

TEST_F(DesktopOpenerTest, AnOpenerThatOpensTheFileLeavesTheLogAlone)
{
    TMainWnd& w = Create();
    WriteWholeFile(Help(), "도움말\n");
    const std::string opened = m_gate.File("opened");
    PutOpener("printf '%s' \"$1\" > '" + opened + ".part' && mv '" + opened + ".part' '" + opened + "'");
    const TEnvVar path("PATH", OpenersFirst().c_str());
    w.ActionHelp->trigger();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(opened); }, 10000));
    EXPECT_EQ(ReadWholeFile(opened), Help());
    // Time for its end to reach the window.
    PumpFor(500);
    EXPECT_FALSE(Reported());
    EXPECT_EQ(W().MemoLog->toPlainText().count(QStringLiteral("열지 못했습니다")), 0);
}

TEST_F(DesktopOpenerTest, AMissingHelpFileStaysUnreported)
{
    const TFailureCase cases[] = {
        { "NoOpener", nullptr, "" },
        { "OpenerFails", "exit 2", "" },
    };
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMainWnd& w = Create();
        std::filesystem::remove(Help());
        std::filesystem::remove(m_openers.File("xdg-open"));
        const std::string ended = m_gate.File("ended");
        std::filesystem::remove(ended);
        if (c.Opener)
            PutOpener(std::string(": > '") + ended + "'\n" + c.Opener);
        const TEnvVar path("PATH", c.Opener ? OpenersFirst().c_str() : m_openers.Path().c_str());
        w.ActionHelp->trigger();
        if (c.Opener) {
            ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(ended); }, 10000));
        }
        PumpFor(500);
        EXPECT_EQ(W().MemoLog->toPlainText().count(QStringLiteral("열지 못했습니다")), 0);
    }
}

TEST_F(DesktopOpenerTest, AnAddressTheDesktopCannotOpenIsReported)
{
    TMainWnd& w = Create();
    PutOpener("exit 1");
    const TEnvVar path("PATH", OpenersFirst().c_str());
    w.OpenByBrowser("http://example.test/page");
    ASSERT_TRUE(PumpUntil([&] { return Logged("주소를 열지 못했습니다: http://example.test/page"); }, 10000));
    EXPECT_TRUE(Logged("xdg-open이 실패했습니다 (종료 코드 1)"));
}

TEST_F(DesktopOpenerTest, TheReportReadsRightUnderAKoreanCodePage)
{
    const TFailureCase cases[] = {
        { "NoOpener", nullptr, "파일을 여는 프로그램(xdg-open)이 없습니다" },
        { "OpenerFails", "exit 4", "xdg-open이 실패했습니다 (종료 코드 4)" },
    };
    const TKoreanCodePage codePage;
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMainWnd& w = Create();
        WriteWholeFile(Help(), "help\n");
        std::filesystem::remove(m_openers.File("xdg-open"));
        if (c.Opener)
            PutOpener(c.Opener);
        const TEnvVar path("PATH", c.Opener ? OpenersFirst().c_str() : m_openers.Path().c_str());
        w.ActionHelp->trigger();
        ASSERT_TRUE(PumpUntil([&] { return Reported(); }, 10000));
        EXPECT_TRUE(Logged(c.Why));
        // The window goes while the code page is still the Korean one.
        Destroy();
    }
}

TEST(DesktopOpenerUnderKoreanLocaleTest, TheReportReadsRightUnderTheLocale)
{
    RunUnderKoreanLocale("DesktopOpenerTest.TheReportReadsRightUnderAKoreanCodePage");
}

} // namespace
