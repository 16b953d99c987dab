/*
 * Drives the statistics worker through its coroutine calls: spawning it, sending commands, closing
 * it and destroying it. Commands are handled on the worker's own thread, and the waiting
 * coroutines resume on the thread of the test. A gate can stop the worker before a message, which
 * lets a test fix which requests are pending when it closes or destroys the handle.
 */
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/signals/signal_worker.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

using common::DataType;
using common::SignalBatch;
using signals_feature::AddCommand;
using signals_feature::AddNewListenerCommand;
using signals_feature::SignalWorker;
using signals_feature::SignalWorkerOptions;
using signals_feature::WorkerCommand;
using signals_feature::WorkerReply;

// An entry without a value is not the same as a missing id, and comparisons with these maps tell
// the two apart.
WorkerReply replyOf(std::vector<std::pair<std::string, std::optional<double>>> entries)
{
    WorkerReply reply;
    for (auto& [id, value] : entries)
        reply[id] = value;
    return reply;
}

// Holds the worker thread before each message until released.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    void wait()
    {
        std::unique_lock lock(mutex);
        // The predicate lets a wait that starts after release() return at once. The flag is never
        // reset, so one release frees all later messages too.
        changed.wait(lock, [this] { return open; });
    }
    void release()
    {
        {
            // Setting the flag under the lock keeps it from changing between the worker's check
            // and its sleep, where the notification would be lost.
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

std::unique_ptr<SignalWorker> spawnWorker(SignalWorkerOptions options = {})
{
    std::unique_ptr<SignalWorker> worker;
    EXPECT_TRUE(testing_support::runToEnd([&]() -> QCoro::Task<> {
        worker = co_await SignalWorker::spawn(std::move(options));
    }()));
    return worker;
}

// A worker that handles nothing until the gate opens.
std::unique_ptr<SignalWorker> spawnHeldWorker(Gate& gate)
{
    SignalWorkerOptions options;
    // The hook holds a reference, so the gate must outlive the worker: tests declare it first. It
    // must also be open before the worker is destroyed, because the destructor joins the thread.
    options.beforeMessage = [&gate] {
        gate.wait();
    };
    return spawnWorker(std::move(options));
}

TEST(SignalWorker, AnswersEachRequestWithTheListenersValues)
{
    auto worker = spawnWorker();
    ASSERT_TRUE(worker);
    // Starts with an entry so that the check for an empty reply proves it was overwritten.
    WorkerReply listenerReply = replyOf({{"x", 1.0}});
    WorkerReply reply;
    // The samples lie at 1000, 1010 and 1020, all inside the window of 100, so max is 8 and act is
    // the last value, 4.
    const AddCommand add{SignalBatch::linear(std::vector<double>{2, 8, 4}, 1000, 10)};
    // Commands are built outside the coroutine: the compiler mishandles aggregate temporaries
    // with strings inside co_await expressions.
    const WorkerCommand maxListener = AddNewListenerCommand{"max", DataType::max, 100};
    const WorkerCommand actListener = AddNewListenerCommand{"act", DataType::act, 0};
    ASSERT_TRUE(testing_support::runToEnd([&]() -> QCoro::Task<> {
        listenerReply = co_await worker->sendData(maxListener);
        co_await worker->sendData(actListener);
        reply = co_await worker->sendData(add);
    }()));
    EXPECT_TRUE(listenerReply.empty());
    EXPECT_EQ(reply, replyOf({{"max", 8.0}, {"act", 4.0}}));
    EXPECT_EQ(worker->pendingRequests(), 0);
}

TEST(SignalWorker, CloseAnswersPendingRequestsThenRefusesNewOnes)
{
    Gate gate;
    auto worker = spawnHeldWorker(gate);
    ASSERT_TRUE(worker);

    std::vector<WorkerReply> replies;
    auto collect = [&](const WorkerCommand& command) -> QCoro::Task<> {
        replies.push_back(co_await worker->sendData(command));
    };
    const WorkerCommand actListener = AddNewListenerCommand{"act", DataType::act, 0};
    const WorkerCommand firstBlock =
        AddCommand{SignalBatch::linear(std::vector<double>{1, 2}, 0, 1)};
    const WorkerCommand secondBlock = AddCommand{SignalBatch::linear(std::vector<double>{3}, 2, 1)};
    // Each call runs at once up to its wait, so all three commands are queued before close() adds
    // the shutdown behind them. The commands are named locals because collect() keeps only a
    // reference.
    auto listener = collect(actListener);
    auto first = collect(firstBlock);
    auto second = collect(secondBlock);
    worker->close();
    EXPECT_TRUE(worker->isClosed());
    EXPECT_EQ(worker->pendingRequests(), 3);
    gate.release();
    ASSERT_TRUE(testing_support::runToEnd(std::move(listener)));
    ASSERT_TRUE(testing_support::runToEnd(std::move(first)));
    ASSERT_TRUE(testing_support::runToEnd(std::move(second)));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[1], replyOf({{"act", 2.0}}));
    EXPECT_EQ(replies[2], replyOf({{"act", 3.0}}));

    std::string error;
    const WorkerCommand absent = AddCommand{std::nullopt};
    // Sending after the close does not throw from the call itself; the error comes out when the
    // returned task is awaited.
    ASSERT_TRUE(testing_support::runToEnd([&]() -> QCoro::Task<> {
        try {
            co_await worker->sendData(absent);
        } catch (const std::logic_error& e) {
            error = e.what();
        }
    }()));
    EXPECT_EQ(error, "Closed");
}

TEST(SignalWorker, DestroyingTheHandleAnswersWhatIsStillPending)
{
    Gate gate;
    auto worker = spawnHeldWorker(gate);
    ASSERT_TRUE(worker);
    bool answered = false;
    const WorkerCommand absent = AddCommand{std::nullopt};
    // Named, so that its captures outlive the suspended coroutine.
    auto body = [&]() -> QCoro::Task<> {
        co_await worker->sendData(absent);
        answered = true;
    };
    auto request = body();
    // Without this the destructor would wait in join() for a thread that never gets past the gate.
    gate.release();
    // No event loop runs here. The destructor queues the shutdown, joins the thread and then hands
    // out the remaining reply, which resumes the coroutine before reset() returns.
    worker.reset();
    EXPECT_TRUE(answered);
}

TEST(SignalWorker, SpawnsWithoutTheLibraryAndStillAnswers)
{
    SignalWorkerOptions options;
    options.libraryFileName = "libquorvanem_no_such_math.so";
    auto worker = spawnWorker(std::move(options));
    ASSERT_TRUE(worker);
    WorkerReply reply;
    const AddCommand add{SignalBatch::linear(std::vector<double>{1}, 0, 1)};
    const WorkerCommand rmsListener = AddNewListenerCommand{"rms", DataType::rms, 1000};
    ASSERT_TRUE(testing_support::runToEnd([&]() -> QCoro::Task<> {
        co_await worker->sendData(rmsListener);
        reply = co_await worker->sendData(add);
    }()));
    // An entry without a value, not an empty map, shows that the statistics object exists and
    // knows the listener even though the library did not load.
    EXPECT_EQ(reply, replyOf({{"rms", std::nullopt}}));
}

} // namespace
