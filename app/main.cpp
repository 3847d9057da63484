#include "app/MainWnd.h"
#include "app/QtDispatcher.h"
#include "app/QtPrompts.h"
#include "app/Startup.h"
#include "platform/dispatch/Dispatcher.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VumbleDownloader"));
    TQtDispatcher dispatcher;
    platform::SetMainThreadDispatcher(&dispatcher);
    TQtPrompts prompts;
    SetPrompts(&prompts);

    // Qt has taken its own options out of argv; what is left is the program's command line.
    const std::vector<std::string> params(argv + 1, argv + argc);
    if (!OnStartup(params))
        return 0;

    int result = 0;
    {
        auto window = std::make_unique<TMainWnd>();
        window->show();
        result = QApplication::exec();
    }
    return result;
}
