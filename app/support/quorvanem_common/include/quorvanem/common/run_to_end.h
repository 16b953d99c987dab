#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>

namespace common {

// Runs the event loop until the task ends or `limit` passes; false on timeout.
inline bool runToEnd(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    if (task.isReady())
        return true;
    QEventLoop loop;
    // The continuation may outlive this call when the limit passes first.
    auto finished = std::make_shared<bool>(false);
    QPointer<QEventLoop> guard(&loop);
    auto ended = task.then([finished, guard] {
        *finished = true;
        if (guard)
            guard->quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return *finished;
}

} // namespace common
