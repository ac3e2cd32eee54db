// Waiting in tests for something that comes in its own time, without a fixed sleep.
#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <functional>
#include <thread>

// Waits until done() holds or timeoutMs have passed, running the test's own events meanwhile (before
// the application object exists, it only sleeps); answers done() at the end.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 2000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() >= timeoutMs)
            return done();
        if (QCoreApplication::instance() != nullptr)
            QTest::qWait(10);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs what the event loop already holds: posted events (a repaint asked for, a call queued for the
// next turn), the window system's events that have come, and what these post in turn; waits for
// nothing that is still to come.
inline void RunPostedEvents()
{
    // A turn runs only what was posted before it began: the next takes what it posted.
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::sendPostedEvents();
        QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
        if (loop == nullptr || !loop->processEvents(QEventLoop::AllEvents))
            break;
    }
    QCoreApplication::sendPostedEvents();
}
