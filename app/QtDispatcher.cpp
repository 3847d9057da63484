#include "app/QtDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void TQtDispatcher::Post(std::function<void()> fn)
{
    // Any thread: queued to the application object, which lives on the main thread. Once it has gone,
    // nothing is left to run the work.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void TQtDispatcher::ProcessMessages()
{
    QCoreApplication::processEvents();
}

bool TQtDispatcher::IsMainThread() const
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
