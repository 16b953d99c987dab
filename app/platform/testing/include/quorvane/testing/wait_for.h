#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <chrono>
#include <functional>

namespace testing_support {

// Runs the event loop until `done` holds; false when `limit` passes first.
// Between rounds the thread sleeps until an event comes, so the wait leaves
// the cores to the code under test; a 5 ms tick is such an event, and keeps
// the check going while what it waits for is work on other threads that
// posts nothing.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const QDeadlineTimer deadline(limit);
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace testing_support
