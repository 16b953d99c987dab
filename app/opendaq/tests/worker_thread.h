#pragma once

// A worker as the bridge runs one: a thread with its own event loop, where subscriptions are
// made and their handlers run.

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>
#include <functional>

namespace opendaq::testing {

// A thread with its own event loop, where subscriptions are made and their handlers run.
class Worker
{
public:
    Worker()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~Worker()
    {
        m_thread.quit();
        m_thread.wait();
    }

    void run(const std::function<void()>& job)
    {
        std::exception_ptr failure;
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                try {
                    job();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
    }
    // Everything queued on the worker so far has run.
    void drain()
    {
        run([] {});
    }
    QThread* thread() { return &m_thread; }

private:
    QThread m_thread;
    QObject m_context;
};

} // namespace opendaq::testing
