// Waiting in tests for a condition while the thread's events run, for test programs built without Qt
// Test (the Windows build has none); tests/support/WaitUntil.h is the same for the others.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Waits until done() holds or timeoutMs have passed, running the events meanwhile; answers done().
inline bool WaitWithEvents(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() >= timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}
