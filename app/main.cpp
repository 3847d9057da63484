#include "app/MainWnd.h"
#include "app/QtDispatcher.h"
#include "app/QtPrompts.h"
#include "app/Startup.h"
#include "platform/dispatch/Dispatcher.h"
#include "platform/instance/InstanceWindow.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace {

// The program ends when its main window closes, also when the window was hidden before it closed (the
// automatic close after the last download), which Qt does not count as the last window closing.
class TQuitOnClose final : public QObject {
public:
    explicit TQuitOnClose(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Close) {
            // Whether the window let itself close is known once its handler has run.
            QTimer::singleShot(0, this, [this] {
                if (!m_window->isVisible())
                    QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VumbleDownloader"));
    // The window may wait in the tray, hidden: closing a message window then must not end the program, which
    // ends when its main window closes (TQuitOnClose).
    QApplication::setQuitOnLastWindowClosed(false);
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
        new TQuitOnClose(window.get());
        window->show();
        result = QApplication::exec();
    }
    ApplicationWindow.reset();
    return result;
}
