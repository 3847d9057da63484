#include "app/MainWnd.h"
#include "app/QtDispatcher.h"
#include "app/QtPrompts.h"
#include "platform/dispatch/Dispatcher.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VumbleDownloader"));
    TQtDispatcher dispatcher;
    platform::SetMainThreadDispatcher(&dispatcher);
    TQtPrompts prompts;
    SetPrompts(&prompts);

    // The start-up check (command line and single instance) decides here whether this process runs.

    int result = 0;
    {
        auto window = std::make_unique<TMainWnd>();
        window->show();
        result = QApplication::exec();
    }
    return result;
}
