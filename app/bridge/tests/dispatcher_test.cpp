// The real worker thread running the real dispatcher; the engine, which the
// dispatcher only creates, is a recording stand-in.

#include "bridge_test_support.h"
#include "quorvanem/bridge/dispatcher.h"
#include "quorvanem/bridge/errors.h"
#include "quorvanem/bridge/worker.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace bridge;
using namespace bridge_test;

namespace {

// Gives each test its own worker and its own record. The test side sends requests and waits for
// replies while the dispatcher answers on the worker thread, so a test must wait for signals and
// events instead of reading them at once.
class DispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The coroutine reads this through the lambda object, which lives until the end of the
        // full expression. That is enough because runToEnd drives the task to its end inside it. A
        // fatal failure here keeps the test body from running.
        ASSERT_TRUE(runToEnd([this]() -> QCoro::Task<> {
            worker = co_await Worker::spawn(Dispatcher::factory(recordingEngineFactory(record)));
        }()));
        ASSERT_NE(worker, nullptr);
        // Connected without a context object, so the slot runs directly when the signal is
        // emitted, and posted holds the requests in sending order.
        QObject::connect(
            worker.get(), &Worker::requestPosted,
            [this](const detail::RequestMessage& message) { posted.push_back(message); });
    }

    // Sends one command and waits for its answer. An empty result can mean that the worker
    // answered with nothing or that no answer came; the expectation on ended tells the two apart.
    std::optional<OpenDAQResult> send(IsolateCommand command, QVariantList arguments = {})
    {
        std::optional<OpenDAQResult> reply;
        const bool ended = runToEnd([&]() -> QCoro::Task<> {
            reply = co_await worker->sendData(command, std::move(arguments));
        }());
        EXPECT_TRUE(ended) << commandText(command) << " got no reply";
        return reply;
    }

    // nativeLibPath is the request that makes the dispatcher call its engine factory, so tests
    // that need an engine call this first. It returns void because the ASSERT macros require that,
    // and a failure in it leaves this helper but not the calling test.
    void createEngine()
    {
        const auto reply =
            send(IsolateCommand::nativeLibPath,
                 {QStringLiteral("/lib"), QStringLiteral("/docs"), QStringLiteral("000000")});
        ASSERT_TRUE(reply.has_value());
        ASSERT_TRUE(reply->isSuccess());
        ASSERT_TRUE(reply->value().toBool());
    }

    // Folds a missing reply and a successful one into the same marker, so a test can compare the
    // failure text in one step without checking the reply first.
    static std::string failureText(const std::optional<OpenDAQResult>& reply)
    {
        if (!reply || !reply->isFailure())
            return "(no failure)";
        return reply->exception()->toString();
    }

    // True needs all three: a reply, a success and the value true. The key the dispatcher counts
    // under is the id and the path joined by "::".
    bool subscribe(const char* globalId, const char* path)
    {
        const auto reply =
            send(IsolateCommand::subscribePropertyWrite, {QString(globalId), QString(path)});
        return reply && reply->isSuccess() && reply->value().toBool();
    }

    bool unsubscribe(const char* globalId, const char* path)
    {
        const auto reply =
            send(IsolateCommand::unsubscribePropertyWrite, {QString(globalId), QString(path)});
        return reply && reply->isSuccess() && reply->value().toBool();
    }

    // Declared first and so destroyed last, which lets it outlast the worker.
    DebugLines debug;
    // Shared with the engine on the worker thread, so its fields are changed under its mutex and
    // its entries are read through snapshot().
    std::shared_ptr<EngineRecord> record = std::make_shared<EngineRecord>();
    // Declared before the worker, whose destructor still posts.
    std::vector<detail::RequestMessage> posted;
    std::unique_ptr<Worker> worker;
};

// Without an engine the answer is an empty reply, not a failure, so callers must test for a value
// before they look for success.
TEST_F(DispatcherTest, WithoutAnEngineEngineCommandsAnswerNothing)
{
    for (const auto command :
         {IsolateCommand::getSignals, IsolateCommand::getComponent, IsolateCommand::fetchData,
          IsolateCommand::getDevicesLocked, IsolateCommand::setConnectionTimeouts}) {
        const auto reply = send(command, {QStringLiteral("ignored")});
        EXPECT_FALSE(reply.has_value()) << commandText(command);
    }
    // Read and tested even without an engine.
    EXPECT_FALSE(send(IsolateCommand::discovery, {true}).has_value());
    EXPECT_FALSE(send(IsolateCommand::disconnect, {QStringLiteral("dev"), false}).has_value());
}

// The failure does not depend on the engine: the same text comes back before and after one is
// created.
TEST_F(DispatcherTest, CommandsWithoutHandlerFailWithTheirName)
{
    for (const auto command :
         {IsolateCommand::getLatestSignalValue, IsolateCommand::getSignalValueHistory,
          IsolateCommand::getSignalDescriptor, IsolateCommand::getDeviceStatus}) {
        const auto reply = send(command);
        EXPECT_EQ(failureText(reply), "OpenDAQGeneralException: " + commandText(command) +
                                          " is not handled by the worker isolate");
    }
    createEngine();
    EXPECT_EQ(failureText(send(IsolateCommand::getDeviceStatus)),
              "OpenDAQGeneralException: IsolateCommand.getDeviceStatus is not handled by the "
              "worker isolate");
}

TEST_F(DispatcherTest, TheFirstRequestGetsIdZeroAndPollsAreMatchedApart)
{
    std::optional<OpenDAQResult> poll;
    std::optional<OpenDAQResult> plain;
    int answered = 0;
    // Captures by reference, so the named lambda and the variables it fills have to live until
    // both tasks are done; the wait on answered sees to that.
    auto ask = [&](IsolateCommand command, std::optional<OpenDAQResult>& into) -> QCoro::Task<> {
        const QVariantList items{QStringLiteral("x")};
        into = co_await worker->sendData(command, items);
        ++answered;
    };
    // Both requests are sent before either reply is awaited, so the two are open at the same time
    // with the same id.
    auto plainTask = ask(IsolateCommand::getDeviceStatus, plain);
    auto pollTask = ask(IsolateCommand::getStoringStatus, poll);
    ASSERT_TRUE(runUntil([&] { return answered == 2; }));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].id, 0);
    EXPECT_EQ(posted[0].command, IsolateCommand::getDeviceStatus);
    EXPECT_EQ(posted[1].id, 0);
    EXPECT_EQ(posted[1].command, IsolateCommand::getStoringStatus);
    // Each got its own reply although both went out as id 0.
    EXPECT_TRUE(plain.has_value());
    EXPECT_FALSE(poll.has_value());
    EXPECT_FALSE(debug.anyStartsWith("Worker: dropping"));
}

TEST_F(DispatcherTest, AMistypedArgumentGetsTheErrorReplyAndTheNextIsAnswered)
{
    // No engine exists here, so the argument is checked ahead of the engine. Arguments are counted
    // from 1 in the message.
    EXPECT_EQ(failureText(send(IsolateCommand::discovery, {QStringLiteral("yes")})),
              "OpenDAQGeneralException: IsolateCommand.discovery failed in the worker isolate: "
              "argument 1 is String, expected bool");
    EXPECT_TRUE(debug.contains("openDAQ worker isolate: IsolateCommand.discovery failed: "
                               "argument 1 is String, expected bool\n"));
    // An int is not a text, even though it converts to one.
    EXPECT_EQ(
        failureText(send(IsolateCommand::subscribePropertyWrite, {QStringLiteral("/dev"), 7})),
        "OpenDAQGeneralException: IsolateCommand.subscribePropertyWrite failed in the worker "
        "isolate: argument 2 is int, expected String");
    // One of three arguments is given, and the first one missing is the one named.
    EXPECT_EQ(failureText(send(IsolateCommand::nativeLibPath, {QStringLiteral("/lib")})),
              "OpenDAQGeneralException: IsolateCommand.nativeLibPath failed in the worker isolate: "
              "argument 2 is missing");
    // The worker goes on serving requests after three failed ones.
    EXPECT_TRUE(subscribe("/dev", "Rate"));
}

// Rate is counted 1, 2, 1 and enters the engine's start with 1; Gone enters with 1. Taking off a
// key that was never subscribed still answers true and changes nothing.
TEST_F(DispatcherTest, SubscriptionsAreCountedBeforeAndAfterTheEngine)
{
    EXPECT_TRUE(subscribe("/dev", "Rate"));
    EXPECT_TRUE(subscribe("/dev", "Rate"));
    EXPECT_TRUE(unsubscribe("/dev", "Rate"));
    EXPECT_TRUE(unsubscribe("/dev", "Unknown"));
    EXPECT_TRUE(subscribe("/dev", "Gone"));
    {
        // The lock has its own scope, so it is released before the engine on the worker thread
        // needs the record.
        std::lock_guard lock(record->mutex);
        record->failingKeys = {"/dev::Gone"};
    }
    // Has to be in place before the engine is created, since the removal is announced during that
    // step and a later spy could miss it.
    QSignalSpy removed(worker.get(), &Worker::onPropertyWriteRemoved);

    // The stored key gets its one listener when the engine exists; the one
    // that cannot register is announced as removed.
    createEngine();
    EXPECT_EQ(record->snapshot(), QStringList{"add /dev::Rate"});
    ASSERT_TRUE(runUntil([&] { return removed.count() == 1; }));
    EXPECT_EQ(removed.at(0).at(0).toStringList(),
              (QStringList{"onPropertyWriteRemoved", "/dev", "Gone"}));

    // The count survived: one unsubscription is left before the listener goes.
    EXPECT_TRUE(unsubscribe("/dev", "Rate"));
    EXPECT_EQ(record->snapshot(), (QStringList{"add /dev::Rate", "remove /dev::Rate"}));
    // The count is already at zero, so this answers true without a second removal, and the record
    // stays at two lines.
    EXPECT_TRUE(unsubscribe("/dev", "Rate"));
    EXPECT_EQ(record->snapshot().size(), 2);
}

// With a running engine the failure goes back to the caller as the reply, unlike a stored key,
// which is announced as removed.
TEST_F(DispatcherTest, ASubscriptionThatCannotRegisterFailsAndStaysUnsubscribed)
{
    createEngine();
    {
        std::lock_guard lock(record->mutex);
        record->failingKeys = {"/dev::Gone"};
    }
    EXPECT_EQ(failureText(send(IsolateCommand::subscribePropertyWrite,
                               {QStringLiteral("/dev"), QStringLiteral("Gone")})),
              "OpenDAQGeneralException: Could not subscribe to writes of /dev::Gone: no such "
              "property");
    {
        std::lock_guard lock(record->mutex);
        record->failingKeys.clear();
    }
    // The add line shows that the failed attempt left no count behind: a key that was still
    // counted would be raised to 2 without registering.
    EXPECT_TRUE(subscribe("/dev", "Gone"));
    EXPECT_EQ(record->snapshot(), QStringList{"add /dev::Gone"});
}

TEST_F(DispatcherTest, AnEngineRemovalDropsTheKeySoTheNextSubscriptionRegistersAgain)
{
    createEngine();
    EXPECT_TRUE(subscribe("/dev", "Rate"));
    EXPECT_TRUE(subscribe("/dev", "Rate"));
    QSignalSpy removed(worker.get(), &Worker::onPropertyWriteRemoved);
    QSignalSpy components(worker.get(), &Worker::onCoreComponentRemoved);
    auto* engine = dynamic_cast<RecordingEngine*>(record->engine.load());
    ASSERT_NE(engine, nullptr);
    // The callbacks are run on the engine's own thread, as they would be when the engine raises
    // them itself.
    runOn(engine, [engine] {
        engine->onPropertyWriteRemoved("/dev", "Rate");
        engine->onCoreComponentRemoved("/dev/fb");
    });
    // Waits until both events have come through, so that the key is dropped before the next
    // subscription is sent.
    ASSERT_TRUE(runUntil([&] { return removed.count() == 1 && components.count() == 1; }));
    EXPECT_EQ(components.at(0).at(0).toString(), "/dev/fb");

    // The two earlier subscriptions no longer count. This one starts again at 1 and registers, and
    // a single unsubscription removes the listener; with the old count of 2 neither line would be
    // recorded.
    EXPECT_TRUE(subscribe("/dev", "Rate"));
    EXPECT_TRUE(unsubscribe("/dev", "Rate"));
    EXPECT_EQ(record->snapshot(),
              (QStringList{"add /dev::Rate", "add /dev::Rate", "remove /dev::Rate"}));
}

TEST_F(DispatcherTest, AnEngineThatCannotStartLeavesNoEngine)
{
    // The fixture's worker has the recording factory, so it is replaced by one whose factory
    // throws.
    worker.reset();
    ASSERT_TRUE(runToEnd([this]() -> QCoro::Task<> {
        auto spawnTask = Worker::spawn(
            Dispatcher::factory([](detail::WorkerLoop&, const QString&, const QString&,
                                   const QString&) -> std::unique_ptr<Engine> {
                throw std::runtime_error("mossbrine_plugin could not be opened");
            }));
        worker = co_await std::move(spawnTask);
    }()));
    EXPECT_EQ(
        failureText(send(IsolateCommand::nativeLibPath,
                         {QStringLiteral("."), QStringLiteral("/docs"), QStringLiteral("000000")})),
        "OpenDAQGeneralException: IsolateCommand.nativeLibPath failed in the worker isolate: "
        "mossbrine_plugin could not be opened");
    // The failed start leaves the dispatcher as it was before, so engine commands get the empty
    // reply again and not an error.
    EXPECT_FALSE(send(IsolateCommand::getSignals, {QStringList{}}).has_value());
}

TEST_F(DispatcherTest, ShutdownIsNeverAnsweredAndStopsTheEngineTimer)
{
    createEngine();
    bool answered = false;
    std::string error;
    // Takes its data as parameters because the lambda object is gone after this statement while
    // the coroutine is still suspended. The frame keeps the pointer and the references, and the
    // locals they refer to outlive it.
    auto task = [](Worker* target, bool& answered, std::string& error) -> QCoro::Task<> {
        try {
            co_await target->sendData(IsolateCommand::shutdown);
            answered = true;
        } catch (const StateError& closed) {
            error = closed.what();
        }
    }(worker.get(), answered, error);
    // Waiting for this entry proves that the shutdown reached the engine before the worker is
    // destroyed.
    ASSERT_TRUE(runUntil([&] { return record->snapshot().contains("stopTimer"); }));
    // Nothing answers the stop request; it fails once the worker is gone.
    worker.reset();
    // Lets the event loop deliver what is still pending, so that the waiting coroutine can resume
    // and store the error.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_EQ(error, "Closed");
    EXPECT_FALSE(debug.anyStartsWith("Worker: dropping"));
}

} // namespace
