#pragma once
// Runs the Qt event loop of a test while it waits, so that completions, timers and queued work reach the
// main thread meanwhile.

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

// True as soon as `done` holds; false when it still does not after `ms` milliseconds.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

inline void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}
