#pragma once

// The statistics worker of one signal: a thread of its own that keeps the
// signal's packet array and answers, for every block of samples, the value
// each listening meter wants (the newest value, or the minimum, maximum,
// average or RMS over the meter's window). The handle lives on the UI thread;
// the two sides share nothing but the queued messages, and a block travels as
// a view of the fetched buffer, not a copy.

#include "quorvane_m/signals/quorvanem_math_bindings.h"
#include "quorvanem/common/data_type.h"
#include "quorvanem/common/ordered_collections.h"
#include "quorvanem/common/signal_batch.h"

#include <QObject>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <thread>
#include <utility>
#include <variant>

namespace signals_feature {

// Instrument id to its value of the round; null where the instrument's window
// has no statistic.
using WorkerReply = common::OrderedMap<std::string, std::optional<double>>;

// A block of samples; none when the fetch brought nothing for the signal.
struct AddCommand
{
    std::optional<common::SignalBatch> block;
};
// Replaces an earlier entry of the same instrument.
struct AddNewListenerCommand
{
    std::string instrumentId;
    common::DataType dataType = common::DataType::act;
    // Microseconds; wider than the library's 32-bit widths is clamped to the widest.
    std::int64_t window = 0;
};
struct RemoveListenerCommand
{
    std::string instrumentId;
};
using WorkerCommand = std::variant<AddCommand, AddNewListenerCommand, RemoveListenerCommand>;

struct SignalWorkerOptions
{
    // A bare name is opened beside the executable.
    std::string libraryFileName = math::kMathLibraryFileName;
    // Runs on the worker thread before each message is handled (tests hold the worker here).
    std::function<void()> beforeMessage;
};

class SignalWorker : public QObject
{
public:
    // Fails with the thread library's error when the thread cannot start. The
    // library is opened later, inside the worker, so a missing library does not
    // fail this.
    static QCoro::Task<std::unique_ptr<SignalWorker>> spawn(SignalWorkerOptions options);
    static QCoro::Task<std::unique_ptr<SignalWorker>> spawn()
    {
        return spawn(SignalWorkerOptions{});
    }

    // Closes the worker if needed and waits for its thread; requests still
    // pending are answered first.
    ~SignalWorker() override;

    // Every request gets exactly one reply, in the order sent. After close():
    // std::logic_error "Closed".
    QCoro::Task<WorkerReply> sendData(WorkerCommand command);

    // Asks the worker to release its packet array and end after the requests
    // already sent. Later calls do nothing.
    void close();
    bool isClosed() const { return m_closed; }
    int pendingRequests() const { return static_cast<int>(m_pending.size()); }

private:
    struct Shutdown
    {};
    using Message =
        std::variant<AddCommand, AddNewListenerCommand, RemoveListenerCommand, Shutdown>;
    struct Request
    {
        std::int64_t id = 0;
        Message message;
    };
    struct Slot
    {
        std::optional<WorkerReply> reply;
        std::coroutine_handle<> waiter;
    };
    struct SlotAwaiter
    {
        Slot* slot;
        bool await_ready() const noexcept { return slot->reply.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) const noexcept { slot->waiter = handle; }
        WorkerReply await_resume() const { return std::move(*slot->reply); }
    };

    explicit SignalWorker(SignalWorkerOptions options);

    static QCoro::Task<WorkerReply> awaitReply(Slot* slot);
    void post(Request request);
    void run(SignalWorkerOptions options);
    void deliver(std::int64_t id, WorkerReply reply);
    void drainReplies();

    bool m_closed = false;
    std::int64_t m_nextRequestId = 0;
    std::map<std::int64_t, std::shared_ptr<Slot>> m_pending;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_commands;
    std::deque<std::pair<std::int64_t, WorkerReply>> m_replies;
    std::thread m_thread;
};

} // namespace signals_feature
