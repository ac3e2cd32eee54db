// Waiting in tests for something that comes in its own time, without a fixed sleep.
#pragma once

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
