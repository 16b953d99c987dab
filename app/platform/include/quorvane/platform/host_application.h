#pragma once

// The host runner's application object. Whatever escapes an event handler, a
// slot or a timer is caught in notify() and handed to the handler the app
// installs, so that one faulty handler is logged instead of ending the run.

#include <QApplication>
#include <exception>
#include <functional>

namespace platform {

using UnhandledExceptionHandler = std::function<void(std::exception_ptr error)>;

class HostApplication : public QApplication
{
public:
    HostApplication(int& argc, char** argv);

    // Installed by the app at start, before the event loop runs; an empty
    // handler lets exceptions through as a plain QApplication would.
    static void setUnhandledExceptionHandler(UnhandledExceptionHandler handler);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace platform
