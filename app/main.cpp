#include "app/qt/QtDispatcher.h"
#include "app/qt/QtPrompts.h"
#include "app/shell/Startup.h"
#include "app/window/MainWnd.h"
#include "platform/dispatch/Dispatcher.h"
#include "platform/instance/InstanceWindow.h"
#include "platform/kernel/EndSignals.h"

#include <QApplication>
#include <QLocale>

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    TQtDispatcher dispatcher;
    platform::SetMainThreadDispatcher(&dispatcher);
    TStartupPrompts startupPrompts;
    SetPrompts(&startupPrompts);
    TQtPrompts prompts;

    // The start-up check sees the command line as it was given, Qt's options (-title, -style...) included, and
    // needs no display: a second start only hands its command line over. The running instance makes its GUI.
    const std::vector<std::string> params(argv + 1, argv + argc);
    std::unique_ptr<QApplication> app;
    const TStartupResult started = OnStartup(params, [&] {
        app = MakeApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("VumbleDownloader"));
        // The window may wait in the tray, hidden: closing a message window then must not end the program,
        // which ends when its main window closes (EndProgramWhenClosed).
        QApplication::setQuitOnLastWindowClosed(false);
        InstallQtTranslations(QLocale::system());
        SetPrompts(&prompts);
        // From now on an end signal ends the program, the window's making and its first-run question included.
        WatchEndSignals();
    });
    if (started != TStartupResult::RunAsInstance)
        return StartupExitStatus(started);
    if (!platform::ProgramEndBegun())
        startupPrompts.ShowKept(Prompts());

    int result = 0;
    {
        auto window = std::make_unique<TMainWnd>();
        // An end that began while the window was made ends it before it is shown.
        if (!platform::ProgramEndBegun()) {
            EndProgramWhenClosed(*window);
            EndOnEndSignals(*window);
            window->show();
            result = QApplication::exec();
        }
    }
    ApplicationWindow.reset();
    return result;
}
