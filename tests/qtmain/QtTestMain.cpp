// The main of the Qt tests: an application object (offscreen unless QT_QPA_PLATFORM says otherwise), the
// Qt dispatcher, scripted prompts, recorded desktop openings and user folders of the test's own.

#include "app/qt/QtDispatcher.h"
#include "app/shell/KvTrayIcon.h"
#include "platform/dispatch/Dispatcher.h"
#include "platform/kernel/EndSignalsTestSeam.h"
#include "tests/common/TempDir.h"
#include "tests/qtmain/OpenedUrls.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class TResetBetweenTests final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        TestPrompts().Reset();
        TestOpenedUrls().clear();
        platform::test_seam::ForgetProgramEnd();
    }
};

} // namespace

TScriptedDialogPrompts& TestPrompts()
{
    static TScriptedDialogPrompts prompts;
    return prompts;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);

    // The privacy preference, cookie cache, registry hive and instance sockets stay inside the test's folder.
    TTempDir userFolders;
    for (const char* name : { "config", "cache", "runtime" })
        std::filesystem::create_directory(userFolders.Path() / name);
    setenv("XDG_CONFIG_HOME", userFolders.File("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", userFolders.File("cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", userFolders.File("runtime").c_str(), 1);
    std::filesystem::permissions(userFolders.Path() / "runtime", std::filesystem::perms::owner_all);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VumbleDownloader"));
    QApplication::setQuitOnLastWindowClosed(false);
    TQtDispatcher dispatcher;
    platform::SetMainThreadDispatcher(&dispatcher);
    SetPrompts(&TestPrompts());
    // The offscreen platform has no notification area; the tray behaviour is tested as on a desktop with one.
    TKvTrayIcon::SetTrayAvailableOverride(true);
    InstallUrlRecorder();

    ::testing::UnitTest::GetInstance()->listeners().Append(new TResetBetweenTests);
    const int result = RUN_ALL_TESTS();
    platform::SetMainThreadDispatcher(nullptr);
    return result;
}
