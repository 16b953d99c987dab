// The worker's protocol: reply matching, polling, death and the loop's guards,
// with a scripted handler standing in for the dispatcher.

#include "bridge_test_support.h"
#include "quorvanem/bridge/errors.h"
#include "quorvanem/bridge/worker.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace bridge;
using namespace bridge_test;

namespace {

// Gives each test a freshly spawned worker whose handler is scripted. A test starts requests
// without waiting, lets held ones go with scripted.release(), and runs the event loop until the
// outcomes it needs are done.
class WorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running with a null worker.
        ASSERT_TRUE(runToEnd([this]() -> QCoro::Task<> {
            worker = co_await spawnScripted(scripted);
        }()));
        ASSERT_NE(worker, nullptr);
        connect();
    }

    void connect()
    {
        // The connection can only be made once the worker exists, so posted holds nothing sent
        // during the spawn.
        QObject::connect(
            worker.get(), &Worker::requestPosted,
            [this](const detail::RequestMessage& message) { posted.push_back(message); });
    }

    // Starts a request that the test completes later.
    struct Outcome
    {
        // While done is false the request is still out. Afterwards, no reply and an empty error
        // together mean that it completed with nothing.
        bool done = false;
        std::optional<OpenDAQResult> reply;
        std::string error;
        bool remote = false;
    };

    // The coroutine runs at once up to its first suspension. A request that is refused or skipped
    // without waiting is therefore already done when this returns, which several tests assert
    // before running the loop.
    std::shared_ptr<Outcome> start(IsolateCommand command, QVariantList arguments = {})
    {
        auto outcome = std::make_shared<Outcome>();
        // This lambda captures nothing and takes everything as parameters, which are kept in the
        // coroutine's frame. Captures would live in the closure, which is gone after this
        // statement while the coroutine may still be suspended.
        [](Worker* target, IsolateCommand command, QVariantList arguments,
           std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
            try {
                outcome->reply = co_await target->sendData(command, std::move(arguments));
            } catch (const RemoteError& error) {
                // Tells errors reported from the worker's side apart from local refusals such as
                // "Closed", which leave remote false.
                outcome->remote = true;
                outcome->error = error.what();
            } catch (const std::exception& error) {
                outcome->error = error.what();
            }
            outcome->done = true;
        }(worker.get(), command, std::move(arguments), outcome);
        // The test and the coroutine share ownership, so a late completion still has an outcome to
        // write to.
        return outcome;
    }

    static QVariant answer(OpenDAQResult result) { return QVariant::fromValue(std::move(result)); }

    DebugLines debug;
    ScriptedWorker scripted;
    // Declared before the worker, whose destructor still posts.
    std::vector<detail::RequestMessage> posted;
    std::unique_ptr<Worker> worker;
};

TEST_F(WorkerTest, ASecondPollCompletesWithNothingAndPostsNothing)
{
    const auto first = start(IsolateCommand::fetchData, {answer(OpenDAQResult::success(true))});
    // The first fetchData is still unanswered, so this one ends without reply or error and only
    // one message is posted.
    const auto second = start(IsolateCommand::fetchData);
    ASSERT_TRUE(second->done);
    EXPECT_FALSE(second->reply.has_value());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, 0);

    scripted.release();
    ASSERT_TRUE(runUntil([&] { return first->done; }));
    ASSERT_TRUE(first->reply.has_value());
    EXPECT_TRUE(first->reply->value().toBool());

    // Once the first poll has its answer, the same command is posted again instead of being
    // skipped.
    const auto third = start(IsolateCommand::fetchData);
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_FALSE(third->done);
    scripted.release();
    ASSERT_TRUE(runUntil([&] { return third->done; }));
}

TEST_F(WorkerTest, AReplyNobodyWaitsForIsDroppedWithItsLine)
{
    const auto request = start(IsolateCommand::start, {answer(OpenDAQResult::success(true))});
    ASSERT_TRUE(runUntil([&] { return request->done; }));
    EXPECT_TRUE(request->reply.has_value());
    // The stray reply carries a key that no request has. It must leave its line and not disturb
    // the request that was really waiting.
    EXPECT_TRUE(debug.contains("Worker: dropping a reply for 999, nothing is waiting for it"));
}

// The three pending requests include a poll and ordinary calls, so both ways of keying a reply are
// covered. The text given to the stop command comes back as the error of each one.
TEST_F(WorkerTest, DeathFailsEverythingPendingAndClosesTheWorker)
{
    const auto poll = start(IsolateCommand::fetchData);
    const auto call = start(IsolateCommand::setAttribute);
    const auto killer = start(IsolateCommand::stop, {QStringLiteral("native fault")});
    ASSERT_TRUE(runUntil([&] { return poll->done && call->done && killer->done; }));
    for (const auto& outcome : {poll, call, killer}) {
        EXPECT_TRUE(outcome->remote);
        EXPECT_EQ(outcome->error, "native fault");
    }
    EXPECT_TRUE(worker->isClosed());
    EXPECT_TRUE(debug.contains("Worker: the openDAQ worker isolate died: native fault"));

    const auto later = start(IsolateCommand::getSignals);
    // After the death a request is refused on the spot with a local error, without a turn of the
    // event loop.
    ASSERT_TRUE(later->done);
    EXPECT_FALSE(later->remote);
    EXPECT_EQ(later->error, "Closed");
}

TEST_F(WorkerTest, AnEmptyDeathDescriptionReadsAsDied)
{
    const auto killer = start(IsolateCommand::stop, {QString()});
    ASSERT_TRUE(runUntil([&] { return killer->done; }));
    EXPECT_TRUE(killer->remote);
    EXPECT_EQ(killer->error, "the openDAQ worker isolate died");
}

// Unlike a death, a failing event costs only its debug line: the next request is still answered
// and the worker stays open.
TEST_F(WorkerTest, AFailingEventWritesItsErrorLineAndTheLoopGoesOn)
{
    const auto first = start(IsolateCommand::runFunction);
    ASSERT_TRUE(runUntil([&] { return first->done; }));
    const auto next = start(IsolateCommand::getSignals, {answer(OpenDAQResult::success(true))});
    ASSERT_TRUE(runUntil([&] { return next->done; }));
    EXPECT_TRUE(next->reply.has_value());
    EXPECT_FALSE(worker->isClosed());
    EXPECT_TRUE(debug.contains("Error handling a core event: bad event"));
}

TEST_F(WorkerTest, RepliesAreMatchedByKeyNotByOrder)
{
    // The held request is answered after the later one.
    const auto held = start(IsolateCommand::setAttribute, {answer(OpenDAQResult::success(1.5))});
    const auto quick = start(IsolateCommand::getSignals, {answer(OpenDAQResult::success(true))});
    ASSERT_TRUE(runUntil([&] { return quick->done; }));
    // Request 1 has been answered while request 0 is still held, so matching by arrival order
    // would have given 0 the wrong value.
    EXPECT_FALSE(held->done);
    EXPECT_TRUE(quick->reply->value().toBool());
    scripted.release();
    ASSERT_TRUE(runUntil([&] { return held->done; }));
    EXPECT_EQ(held->reply->value().toDouble(), 1.5);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].id, 0);
    EXPECT_EQ(posted[1].id, 1);
}

// Closing refuses new requests immediately, but lets those already out finish before it completes
// itself.
TEST_F(WorkerTest, CloseAnswersWhatWasAskedThenEndsAndRefusesTheRest)
{
    const auto held = start(IsolateCommand::setAttribute, {answer(OpenDAQResult::success(true))});
    bool closed = false;
    [](Worker* target, bool& out) -> QCoro::Task<> {
        const std::chrono::seconds limit(5);
        co_await target->close(limit);
        out = true;
    }(worker.get(), closed);

    const auto later = start(IsolateCommand::getSignals, {answer(OpenDAQResult::success(true))});
    ASSERT_TRUE(later->done);
    EXPECT_EQ(later->error, "Closed");
    EXPECT_FALSE(closed) << "the held request is still out";
    // The held request still counts as pending, although the worker no longer takes new ones.
    EXPECT_TRUE(worker->hasPendingRequests());

    scripted.release();
    ASSERT_TRUE(runUntil([&] { return closed; }));
    ASSERT_TRUE(held->done);
    EXPECT_TRUE(held->error.empty()) << held->error;
    ASSERT_TRUE(held->reply.has_value());
    EXPECT_TRUE(held->reply->value().toBool());
    EXPECT_FALSE(worker->hasPendingRequests());
    ASSERT_FALSE(posted.empty());
    // The shutdown command is the last message posted, so the held request went out ahead of it
    // and the refused one did not follow.
    EXPECT_EQ(posted.back().command, IsolateCommand::shutdown);
}

// Keeps the replies in the order they were posted, so that a request can be tested without a
// worker or an event loop.
struct RecordingSink : detail::ReplySink
{
    void postReply(detail::ReplyMessage reply) override { replies.push_back(std::move(reply)); }
    std::vector<detail::ReplyMessage> replies;
};

TEST(Request, IsAnsweredAtMostOnceUnderItsKey)
{
    RecordingSink sink;
    // The key depends on the command: this one is answered under the command itself and its id 0
    // is not used, while getDeviceLog below is answered under its id 7.
    detail::Request poll({0, IsolateCommand::getXcpStatus, {QStringLiteral("/fb")}}, sink);
    poll.reply(OpenDAQResult::success(true));
    // The first answer wins. Later ones, whether an error or an empty reply, post nothing and do
    // not throw.
    poll.replyWithError("late");
    poll.reply(std::nullopt);
    ASSERT_EQ(sink.replies.size(), 1u);
    EXPECT_EQ(sink.replies[0].key, detail::ReplyKey(IsolateCommand::getXcpStatus));
    EXPECT_TRUE(sink.replies[0].result->isSuccess());

    detail::Request plain({7, IsolateCommand::getDeviceLog, {}}, sink);
    // An error uses up the single answer just as a result does, so the success after it is
    // dropped. The command's name and the given text both go into the message.
    plain.replyWithError("bad");
    plain.reply(OpenDAQResult::success(true));
    ASSERT_EQ(sink.replies.size(), 2u);
    EXPECT_EQ(sink.replies[1].key, detail::ReplyKey(qint64(7)));
    EXPECT_EQ(sink.replies[1].result->exception()->toString(),
              "OpenDAQGeneralException: IsolateCommand.getDeviceLog failed in the worker isolate: "
              "bad");
}

TEST(WorkerStart, AHandlerThatCannotStartFailsTheSpawnWithItsError)
{
    std::string error;
    ASSERT_TRUE(runToEnd([&]() -> QCoro::Task<> {
        try {
            auto spawnTask =
                Worker::spawn([](detail::WorkerLoop&) -> std::unique_ptr<detail::RequestHandler> {
                    // Thrown as a runtime_error but caught below as a StateError: the text
                    // survives the way back to the caller, the type does not.
                    throw std::runtime_error("no handler today");
                });
            co_await std::move(spawnTask);
        } catch (const StateError& failure) {
            error = failure.what();
        }
    }()));
    // If the spawn succeeded, error would still be empty and this would fail.
    EXPECT_EQ(error, "no handler today");
}

} // namespace
