#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <functional>

namespace testing_support {

// Runs the event loop until `done` holds; false when `limit` passes first.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A short pause between rounds, so that the wait does not hold a core.
        QThread::usleep(200);
    }
    return true;
}

} // namespace testing_support
