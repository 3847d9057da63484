#include "app/qt/QtDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

void TQtDispatcher::Post(std::function<void()> fn)
{
    // Any thread: queued to the application object, which lives on the main thread. Once it has gone,
    // nothing is left to run the work.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void TQtDispatcher::PostDelayed(std::function<void()> fn, std::chrono::milliseconds delay)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (IsMainThread()) {
        QTimer::singleShot(delay, app, std::move(fn));
        return;
    }
    // A worker thread: the timer is made on the main thread, whose event loop runs it.
    Post([fn = std::move(fn), delay]() mutable {
        if (QCoreApplication* a = QCoreApplication::instance())
            QTimer::singleShot(delay, a, std::move(fn));
    });
}

void TQtDispatcher::ProcessMessages()
{
    QCoreApplication::processEvents();
}

bool TQtDispatcher::IsMainThread() const
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
