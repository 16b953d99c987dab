#include "quorvane_m/shell/error_handlers.h"

#include "quorvane/platform/host_application.h"

#include <cstdlib>
#include <exception>

namespace shell {

namespace {

[[noreturn]] void onTerminate()
{
    const std::exception_ptr error = std::current_exception();
    const QString what = error ? "Terminated by an unhandled exception: " + describeError(error)
                               : QString("Terminated");
    if (ErrorLog* log = ErrorLog::installed())
        log->appendNow(what, captureStack());
    else
        logError(what);
    std::abort();
}

} // namespace

void installErrorHandlers()
{
    platform::HostApplication::setUnhandledExceptionHandler(
        [](std::exception_ptr error) { logError(error); });
    std::set_terminate(onTerminate);
}

} // namespace shell
