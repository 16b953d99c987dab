#include "quorvane/platform/host_application.h"

namespace platform {

namespace {
// Set once on the UI thread before the event loop runs; notify() also runs on
// other threads' loops, which only read it.
UnhandledExceptionHandler& handlerSlot()
{
    static UnhandledExceptionHandler handler;
    return handler;
}
} // namespace

HostApplication::HostApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void HostApplication::setUnhandledExceptionHandler(UnhandledExceptionHandler handler)
{
    handlerSlot() = std::move(handler);
}

bool HostApplication::notify(QObject* receiver, QEvent* event)
{
    const UnhandledExceptionHandler& handler = handlerSlot();
    if (!handler)
        return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        try {
            handler(std::current_exception());
        } catch (...) {
            // The handler is the last resort: nothing may reach the event loop.
        }
        return false;
    }
}

} // namespace platform
