#pragma once

// The app-wide handling of unexpected errors: whatever escapes an event
// handler, a slot, a timer or an unawaited coroutine lands in the error log and
// the app runs on; a terminating process writes its entry before it ends.

#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"

#include <qcoro/qcorotask.h>
#include <utility>

namespace shell {

// Routes the host application's escaped exceptions and std::terminate to the
// installed error log.
void installErrorHandlers();

// Runs the task without anybody awaiting it; what it throws goes to the log.
template <typename T>
void fireAndForget(QCoro::Task<T> task)
{
    common::runDetached(std::move(task), [](const std::exception_ptr& error) { logError(error); });
}

} // namespace shell
