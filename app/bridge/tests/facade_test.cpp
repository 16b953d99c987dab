// The facade over a scripted worker (outcome table, limits, events) and over
// the real dispatcher (start, no-worker outcomes).

#include "bridge_test_support.h"
#include "quorvanem/bridge/detail/completion.h"
#include "quorvanem/bridge/dispatcher.h"
#include "quorvanem/bridge/errors.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/async.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <ostream>

using namespace bridge;
using namespace bridge_test;
using detail::Answer;
using detail::FailureOutcome;
using detail::NoReplyOutcome;
using detail::RequestRow;

namespace {

// Packs a result as one of the items a request sends to the scripted worker. It is taken by value
// and moved on, so passing an lvalue such as `*expected.reply` copies it and leaves the
// expectation intact.
QVariant answer(OpenDAQResult result)
{
    return QVariant::fromValue(std::move(result));
}

// What a request gave: its answer or the kind and text of what it raised.
struct Seen
{
    std::optional<Answer> answer;
    std::string kind;
    std::string text;
};

// The task is taken by value so that this coroutine's frame owns it, while `seen` is a reference
// and must outlive the run. Exceptions of other types pass through to whoever awaits it; that is
// why the test of the worker's death catches `RemoteError` itself.
QCoro::Task<> capture(QCoro::Task<Answer> task, Seen& seen)
{
    try {
        seen.answer = co_await std::move(task);
    } catch (const GenericException& error) {
        // One exception type covers two cases: with the worker's exception attached it is
        // "carried", as for a failed reply under `raise`; with only a text it is "generic", as for
        // an unexpected type or a missing reply.
        seen.kind = error.exception() ? "carried" : "generic";
        seen.text = error.what();
    } catch (const UnsupportedError& error) {
        seen.kind = "unsupported";
        seen.text = error.what();
    } catch (const StateError& error) {
        seen.kind = "state";
        seen.text = error.what();
    } catch (const common::TimeoutError& error) {
        seen.kind = "timeout";
        seen.text = error.what();
    }
}

class ScriptedFacade : public ::testing::Test
{
protected:
    void SetUp() override
    {
        facade = std::make_unique<OpenDAQFlutter>([this] { return spawnScripted(scripted); });
        // The scripted start answers argument 0, a text: no result, so the
        // start reports that the worker was not created.
        Seen start;
        // The coroutine reads its captures through the lambda object, a temporary that lives only
        // until the end of this expression. `runToEnd` drives the task inside that expression, so
        // the captures are still there; a task stored and run later would lose them.
        ASSERT_TRUE(runToEnd([&]() -> QCoro::Task<> {
            try {
                co_await facade->addNativeLibPath(QStringLiteral("/lib"), QStringLiteral("/docs"));
            } catch (const StateError& error) {
                start.text = error.what();
            }
        }()));
        // The text stays empty when the start raises nothing, so this also fails on an unexpected
        // success. A fatal failure in `SetUp` keeps the test body from running.
        ASSERT_EQ(start.text,
                  "Worker was not created, so the native openDAQ instance does not exist.");
    }

    Seen request(const RequestRow& row, QVariantList items, std::string argumentText = {})
    {
        Seen seen;
        // `EXPECT_TRUE` because the fatal `ASSERT_` macros need a function that returns void. If
        // the run does not end, the caller gets a `Seen` with no answer and no kind.
        EXPECT_TRUE(runToEnd(capture(facade->request(row, std::move(items), argumentText), seen)));
        return seen;
    }

    // Members are destroyed in reverse order, so the facade goes first, while the script that its
    // spawner reaches through `this` still exists. Keep the facade last.
    DebugLines debug;
    ScriptedWorker scripted;
    std::unique_ptr<OpenDAQFlutter> facade;
};

struct OutcomeCase
{
    const char* name;
    RequestRow row;
    // Without a value the request is sent with no items, which stands for a worker that gives no
    // reply, and the row's `noReply` decides.
    std::optional<OpenDAQResult> reply;
    // Expected: either a raised kind and text, or the answer's kind and value.
    std::string kind;
    std::string text;
    Answer::Kind answerKind = Answer::Kind::nothing;
    QVariant value;
    ConnectionError connectionError = ConnectionError::noError;
};

// Only the type and the two outcomes vary between the table's rows. The message ends in "deviceId:
// " because the request's argument text is appended to it: with "dev1" the raised text ends in
// "deviceId: dev1".
RequestRow row(QMetaType type, FailureOutcome failure,
               NoReplyOutcome noReply = NoReplyOutcome::raise)
{
    return RequestRow{
        IsolateCommand::getDeviceInfo, type, noReply,
        "Worker is not initialized or failed to get device info for deviceId: ", failure};
}

// The result type of a row that expects a boolean. A default `QMetaType()` in its place accepts
// any type, so there a string passes, while a string list under this one raises.
const QMetaType boolType = QMetaType::fromType<bool>();

// Keeps the CTest names free of the case's bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.name;
}

OutcomeCase raises(const char* name, RequestRow row, std::optional<OpenDAQResult> reply,
                   std::string kind, std::string text)
{
    OutcomeCase c{name,
                  row,
                  std::move(reply),
                  std::move(kind),
                  std::move(text),
                  Answer::Kind::nothing,
                  QVariant(),
                  ConnectionError::noError};
    return c;
}

OutcomeCase answers(const char* name, RequestRow row, std::optional<OpenDAQResult> reply,
                    Answer::Kind kind, QVariant value = {},
                    ConnectionError error = ConnectionError::noError)
{
    OutcomeCase c{name, row, std::move(reply), "", "", kind, std::move(value), error};
    return c;
}

std::vector<OutcomeCase> outcomeCases()
{
    const auto failed = OpenDAQResult::generalFailure("device gone");
    const auto connectFailure = [](std::shared_ptr<const OpenDAQException> exception) {
        return OpenDAQResult::failure(std::move(exception));
    };
    const auto connectRow = row(boolType, FailureOutcome::connectionFailure);
    // Under `connectionFailure` the exception's type picks the error: too many clients and the
    // connection limit have their own values, and the failed connect, which has neither type,
    // gives `undefined`. The other failure rows share one reply, so that just the row's outcome
    // differs.
    return {
        raises("RaiseCarriesTheFailure", row(boolType, FailureOutcome::raise), failed, "carried",
               "OpenDAQGeneralException: device gone"),
        raises("Unsupported", row(boolType, FailureOutcome::unsupported), failed, "unsupported",
               "OpenDAQGeneralException: device gone"),
        answers("ConnectTooManyClients", connectRow,
                connectFailure(std::make_shared<OpenDAQTooManyClientsException>()),
                Answer::Kind::connectionError, {}, ConnectionError::tooManyClients),
        answers("ConnectLimit", connectRow,
                connectFailure(std::make_shared<OpenDAQConnectionLimitException>()),
                Answer::Kind::connectionError, {}, ConnectionError::connectionLimitReached),
        answers("ConnectOther", connectRow,
                connectFailure(std::make_shared<OpenDAQFailedToConnectException>(
                    "Error connecting to device")),
                Answer::Kind::connectionError, {}, ConnectionError::undefined),
        answers("FailureGivesFalse", row(boolType, FailureOutcome::returnFalse), failed,
                Answer::Kind::value, QVariant(false)),
        answers("FailureGivesTrue", row(boolType, FailureOutcome::returnTrue), failed,
                Answer::Kind::value, QVariant(true)),
        answers("FailureIsTheAnswer", row(boolType, FailureOutcome::returnReply), failed,
                Answer::Kind::reply),
        answers("SuccessOfTheRowsType", row(boolType, FailureOutcome::raise),
                OpenDAQResult::success(true), Answer::Kind::value, QVariant(true)),
        answers("SuccessOfAnyTypeWhereAnyFits", row(QMetaType(), FailureOutcome::raise),
                OpenDAQResult::success(QStringLiteral("x")), Answer::Kind::value,
                QVariant(QStringLiteral("x"))),
        raises("UnexpectedType", row(boolType, FailureOutcome::raise),
               OpenDAQResult::success(QStringList{"a"}), "generic",
               "Unexpected result type: List<String>"),
        raises("NoReplyRaisesWithTheArgument", row(boolType, FailureOutcome::raise), std::nullopt,
               "generic",
               "Worker is not initialized or failed to get device info for deviceId: dev1"),
        answers("NoReplyGivesNothing",
                row(boolType, FailureOutcome::raise, NoReplyOutcome::nothing), std::nullopt,
                Answer::Kind::nothing),
        answers("NoReplyGivesTrue",
                row(boolType, FailureOutcome::raise, NoReplyOutcome::returnTrue), std::nullopt,
                Answer::Kind::value, QVariant(true)),
    };
}

class FacadeOutcome : public ScriptedFacade, public ::testing::WithParamInterface<OutcomeCase>
{};

TEST_P(FacadeOutcome, ReadsTheReplyByTheRow)
{
    const auto& expected = GetParam();
    QVariantList items;
    if (expected.reply)
        items.append(answer(*expected.reply));
    const auto seen = request(expected.row, items, "dev1");
    EXPECT_EQ(seen.kind, expected.kind);
    EXPECT_EQ(seen.text, expected.text);
    if (!expected.kind.empty())
        return;
    ASSERT_TRUE(seen.answer.has_value());
    EXPECT_EQ(seen.answer->kind, expected.answerKind);
    EXPECT_EQ(seen.answer->value, expected.value);
    EXPECT_EQ(seen.answer->connectionError, expected.connectionError);
    if (expected.answerKind == Answer::Kind::reply) {
        ASSERT_TRUE(seen.answer->reply.has_value());
        EXPECT_EQ(seen.answer->reply->exception(), expected.reply->exception());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FacadeOutcome, ::testing::ValuesIn(outcomeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptedFacade, ASilentCallHitsTheShortenedLimitAndItsLateReplyIsConsumed)
{
    facade->setCallTimeout(std::chrono::milliseconds(20));
    // The trailing `true` puts the request under the call limit; the quick request below leaves
    // that field at its default. The row's `returnFalse` does not apply to running out of time,
    // which still raises `TimeoutError`.
    RequestRow timed{IsolateCommand::setAttribute, boolType, NoReplyOutcome::raise, "x",
                     FailureOutcome::returnFalse,  true};
    // The script holds this reply back until `release()`, so the 20 ms run out although an answer
    // is queued.
    const auto seen = request(timed, {answer(OpenDAQResult::success(true))});
    EXPECT_EQ(seen.kind, "timeout");

    // The late reply completes the entry nobody awaits any more; the worker
    // answers in order, so it is in before the next request's reply.
    scripted.release();
    RequestRow quick{IsolateCommand::getSignals, boolType, NoReplyOutcome::raise, "x",
                     FailureOutcome::raise};
    EXPECT_TRUE(request(quick, {answer(OpenDAQResult::success(true))}).answer.has_value());
    // The absence of such a line shows that the late reply was matched to its own entry. The check
    // has to follow the second request, whose answer proves that the late reply has already been
    // read.
    EXPECT_FALSE(debug.anyStartsWith("Worker: dropping"));
}

TEST_F(ScriptedFacade, TextEventsReachTheStreams)
{
    QSignalSpy attributes(facade.get(), &OpenDAQFlutter::onAttributeChanged);
    RequestRow any{IsolateCommand::setProperty, QMetaType(), NoReplyOutcome::nothing, "",
                   FailureOutcome::raise};
    request(any, {});
    ASSERT_TRUE(runUntil([&] { return attributes.count() == 1; }));
    // The first index picks the emission, the second its argument. That argument is the whole list
    // as sent, with the event's name still in front.
    EXPECT_EQ(attributes.at(0).at(0).toStringList(),
              (QStringList{"onAttributeChanged", "/dev/ch", "Name", "renamed"}));
}

TEST_F(ScriptedFacade, AfterDeathRequestsRaiseClosed)
{
    RequestRow killer{IsolateCommand::stop, boolType, NoReplyOutcome::raise, "x",
                      FailureOutcome::raise};
    Seen death;
    ASSERT_TRUE(runToEnd([&]() -> QCoro::Task<> {
        try {
            const QVariantList items{QString()};
            co_await facade->request(killer, items);
        } catch (const RemoteError& error) {
            death.kind = "remote";
            death.text = error.what();
        }
    }()));
    EXPECT_EQ(death.kind, "remote");
    EXPECT_EQ(death.text, "the openDAQ worker isolate died");
    // The request in flight at the death gets `RemoteError`; a later one fails with "Closed"
    // instead, here with the same row and no items.
    EXPECT_EQ(request(killer, {}).text, "Closed");
}

// The facade over the real dispatcher.
class DispatcherFacade : public ::testing::Test
{
protected:
    DebugLines debug;
    // Shared with the factory, through which the test sees what the engine did. Each test's facade
    // is a local, so it is destroyed before the record and the debug lines.
    std::shared_ptr<EngineRecord> record = std::make_shared<EngineRecord>();
};

TEST_F(DispatcherFacade, StartsTheEngineWithTheStandInIdentifier)
{
    OpenDAQFlutter facade(OpenDAQFlutter::dispatcherSpawner(recordingEngineFactory(record)));
    QSignalSpy removed(&facade, &OpenDAQFlutter::onPropertyWriteRemoved);
    QSignalSpy components(&facade, &OpenDAQFlutter::onCoreComponentRemoved);
    ASSERT_TRUE(runToEnd(facade.addNativeLibPath(QStringLiteral("/lib"), QStringLiteral("/docs"))));
    {
        std::lock_guard lock(record->mutex);
        EXPECT_EQ(record->uniqueId, "000000");
    }
    ASSERT_TRUE(
        runToEnd(facade.subscribePropertyWrite(QStringLiteral("/dev"), QStringLiteral("Rate"))));
    ASSERT_TRUE(
        runToEnd(facade.unsubscribePropertyWrite(QStringLiteral("/dev"), QStringLiteral("Rate"))));
    EXPECT_EQ(record->snapshot(), (QStringList{"add /dev::Rate", "remove /dev::Rate"}));

    auto* engine = dynamic_cast<RecordingEngine*>(record->engine.load());
    ASSERT_NE(engine, nullptr);
    runOn(engine, [engine] {
        engine->onPropertyWriteRemoved("/dev", "Gain");
        engine->onCoreComponentRemoved("/dev/fb");
    });
    // Both signals may reach the test only after the calls have been made, so it waits for the
    // pair before reading the arguments.
    ASSERT_TRUE(runUntil([&] { return removed.count() == 1 && components.count() == 1; }));
    EXPECT_EQ(removed.at(0).at(0).toString(), "/dev");
    EXPECT_EQ(removed.at(0).at(1).toString(), "Gain");
    EXPECT_EQ(components.at(0).at(0).toString(), "/dev/fb");
}

TEST_F(DispatcherFacade, AFailedStartRaisesTheWorkersMessage)
{
    OpenDAQFlutter facade(OpenDAQFlutter::dispatcherSpawner(
        [](detail::WorkerLoop&, const QString&, const QString&,
           const QString&) -> std::unique_ptr<Engine> { throw std::runtime_error("no plug-in"); }));
    std::string error;
    ASSERT_TRUE(runToEnd([&]() -> QCoro::Task<> {
        try {
            co_await facade.addNativeLibPath(QStringLiteral("."), QStringLiteral("/docs"));
        } catch (const StateError& failure) {
            error = failure.what();
        }
    }()));
    // From the outside in: the facade's own text, the exception's type, the command that failed,
    // and the factory's `what()`.
    EXPECT_EQ(error, "Failed to create the native openDAQ instance: OpenDAQGeneralException: "
                     "IsolateCommand.nativeLibPath failed in the worker isolate: no plug-in");
    // The worker runs on without an engine.
    Seen seen;
    ASSERT_TRUE(runToEnd(capture(
        facade.request(row(boolType, FailureOutcome::raise), {}, std::string("dev1")), seen)));
    EXPECT_EQ(seen.text,
              "Worker is not initialized or failed to get device info for deviceId: dev1");
}

TEST_F(DispatcherFacade, ASlowIdentifierIsGivenUpAfterItsLimit)
{
    OpenDAQFlutter facade(OpenDAQFlutter::dispatcherSpawner(recordingEngineFactory(record)));
    auto never = std::make_shared<detail::Completion<std::optional<QString>>>();
    // The limit and the source are set before the start, which is when the identifier is asked
    // for. The source's lambda shares ownership of `never`, so the completion lasts as long as
    // either needs it.
    facade.setIdentifierTimeout(std::chrono::milliseconds(10));
    facade.setIdentifierSource(
        [never]() -> QCoro::Task<std::optional<QString>> { co_return co_await never->wait(); });
    ASSERT_TRUE(runToEnd(facade.addNativeLibPath(QStringLiteral("/lib"), QStringLiteral("/docs"))));
    EXPECT_TRUE(debug.contains("Error getting unique device identifier"));
    {
        std::lock_guard lock(record->mutex);
        EXPECT_EQ(record->uniqueId, "000000");
    }
    // Ends the wait that the start gave up on, while the facade is still alive. The late value
    // comes after the last check of the identifier.
    never->complete(QStringLiteral("late"));
}

TEST_F(DispatcherFacade, WithoutAWorkerRequestsTakeTheirNoReplyOutcomes)
{
    OpenDAQFlutter facade(OpenDAQFlutter::dispatcherSpawner(recordingEngineFactory(record)));
    facade.setDiscoveryWait(std::chrono::milliseconds(5));
    std::string subscribeError;
    bool unsubscribed = false;
    std::optional<ConnectionInfoList> found;
    ASSERT_TRUE(runToEnd([&]() -> QCoro::Task<> {
        try {
            co_await facade.subscribePropertyWrite(QStringLiteral("/dev"), QStringLiteral("Rate"));
        } catch (const GenericException& error) {
            subscribeError = error.what();
        }
        // No start was made, so there is no worker. Subscribing raises in that state, but
        // unsubscribing simply returns; if it raised, `unsubscribed` would stay false.
        co_await facade.unsubscribePropertyWrite(QStringLiteral("/dev"), QStringLiteral("Rate"));
        unsubscribed = true;
        found = co_await facade.discovery(true);
    }()));
    EXPECT_EQ(subscribeError,
              "Worker is not initialized or failed to subscribe to property writes.");
    EXPECT_TRUE(unsubscribed);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->isEmpty());
}

} // namespace
