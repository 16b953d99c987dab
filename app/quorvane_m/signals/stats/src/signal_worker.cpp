#include "quorvane_m/signals/signal_worker.h"

#include "quorvane_m/signals/signal_statistics.h"
#include "signal_worker_log.h"

#include <QMetaObject>
#include <exception>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcSignalWorker, "quorvane.signals.worker", QtInfoMsg)

namespace signals_feature {

QCoro::Task<std::unique_ptr<SignalWorker>> SignalWorker::spawn(SignalWorkerOptions options)
{
    // The thread starts in the constructor; its failure propagates from here.
    co_return std::unique_ptr<SignalWorker>(new SignalWorker(std::move(options)));
}

SignalWorker::SignalWorker(SignalWorkerOptions options)
{
    m_thread =
        std::thread([this, options = std::move(options)]() mutable { run(std::move(options)); });
}

SignalWorker::~SignalWorker()
{
    close();
    if (m_thread.joinable())
        m_thread.join();
    // The worker answered everything before it ended; hand out what the loop has not.
    drainReplies();
}

void SignalWorker::post(Request request)
{
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(request));
    }
    m_wake.notify_one();
}

namespace {

QCoro::Task<WorkerReply> closedReply()
{
    throw std::logic_error("Closed");
    co_return WorkerReply{};
}

} // namespace

// The slot stays with the pending map, and with drainReplies() while it resumes the waiter.
// (A plain pointer: the compiler mishandles non-trivial temporaries around co_await.)
QCoro::Task<WorkerReply> SignalWorker::awaitReply(Slot* slot)
{
    const SlotAwaiter awaiter{slot};
    co_return co_await awaiter;
}

// Not a coroutine itself: the command is posted before the caller goes on, and no command
// lives in a coroutine frame.
QCoro::Task<WorkerReply> SignalWorker::sendData(WorkerCommand command)
{
    if (m_closed)
        return closedReply();
    const std::int64_t id = m_nextRequestId++;
    auto slot = std::make_shared<Slot>();
    m_pending.emplace(id, slot);
    post(Request{id, std::visit([](auto&& value) -> Message { return std::move(value); },
                                std::move(command))});
    return awaitReply(slot.get());
}

void SignalWorker::close()
{
    if (m_closed)
        return;
    m_closed = true;
    post(Request{0, Shutdown{}});
}

void SignalWorker::run(SignalWorkerOptions options)
{
    std::unique_ptr<SignalStatistics> statistics;
    try {
        statistics = std::make_unique<SignalStatistics>(std::move(options.libraryFileName));
    } catch (const std::exception& error) {
        qCWarning(lcSignalWorker) << "Exception in addDataToIsolate:" << error.what();
    }
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_commands.empty(); });
            request = std::move(m_commands.front());
            m_commands.pop_front();
        }
        if (options.beforeMessage)
            options.beforeMessage();
        if (std::holds_alternative<Shutdown>(request.message))
            break;
        WorkerReply reply;
        try {
            if (statistics) {
                std::visit(
                    [&](auto& message) {
                        using T = std::decay_t<decltype(message)>;
                        if constexpr (std::is_same_v<T, AddCommand>) {
                            reply = statistics->add(message.block);
                        } else if constexpr (std::is_same_v<T, AddNewListenerCommand>) {
                            statistics->addNewListener(message.instrumentId, message.dataType,
                                                       message.window);
                        } else if constexpr (std::is_same_v<T, RemoveListenerCommand>) {
                            statistics->removeListener(message.instrumentId);
                        }
                    },
                    request.message);
            }
        } catch (const std::exception& error) {
            // The hub waits for this reply: an empty one is the neutral answer.
            qCWarning(lcSignalWorker) << "Statistics worker:" << error.what();
            reply = {};
        }
        deliver(request.id, std::move(reply));
    }
    // Releases the packet array and its buffers on the thread that owns them.
    statistics.reset();
}

void SignalWorker::deliver(std::int64_t id, WorkerReply reply)
{
    {
        std::lock_guard lock(m_mutex);
        m_replies.emplace_back(id, std::move(reply));
    }
    QMetaObject::invokeMethod(
        this, [this] { drainReplies(); }, Qt::QueuedConnection);
}

void SignalWorker::drainReplies()
{
    for (;;) {
        std::pair<std::int64_t, WorkerReply> next;
        {
            std::lock_guard lock(m_mutex);
            if (m_replies.empty())
                return;
            next = std::move(m_replies.front());
            m_replies.pop_front();
        }
        const auto found = m_pending.find(next.first);
        if (found == m_pending.end())
            continue;
        const auto slot = found->second;
        m_pending.erase(found);
        slot->reply = std::move(next.second);
        if (slot->waiter)
            std::exchange(slot->waiter, {}).resume();
    }
}

} // namespace signals_feature
