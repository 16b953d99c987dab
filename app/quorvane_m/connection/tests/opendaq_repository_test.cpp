// The repository's own rules over a scripted worker: write and call outcomes,
// time-outs of the bridge and of the app, joined storing polls, chained status
// subtrees, re-keyed latest values, the catalogue refill, and the status
// card's operation mode, the sub-device page's rows after an add.

#include "quorvane/platform/preferences_store.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/connection/add_subdevice_page.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connect_page.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/device_status_card.h"
#include "quorvane_m/connection/discovery_bloc.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/settings_cubit.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/pill_toggle.h"
#include "scripted_bridge.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using namespace connection;
using bridge::IsolateCommand;
using connection_test::ScriptedAnswer;
using connection_test::ScriptedBridge;
using connection_test::success;
using testing_support::runToEnd;

// The repository's messages for such a result carry the prefix "OpenDAQGeneralException: ", which
// the expected texts below include.
bridge::OpenDAQResult failure(const char* message)
{
    return bridge::OpenDAQResult::generalFailure(message);
}

ScriptedAnswer answer(bridge::OpenDAQResult result)
{
    return ScriptedAnswer{std::move(result)};
}

// The second field keeps the reply back until bridge.release() is called, which is how the tests
// make time-outs and overlapping requests.
ScriptedAnswer held(bridge::OpenDAQResult result)
{
    return ScriptedAnswer{std::move(result), true};
}

// Runs a real repository and its facade against scripted replies. The repository is declared last,
// so it is destroyed first, while the bridge and the signal store it was given still exist.
class ScriptedRepositoryTest : public ::testing::Test
{
protected:
    ScriptedBridge bridge;
    signals_feature::SignalsRepository signalStore;
    std::unique_ptr<OpenDAQRepository> repository;

    void SetUp() override
    {
        repository = std::make_unique<OpenDAQRepository>(bridge.makeFacade(), &signalStore);
        // The start has to finish before a test scripts its commands, otherwise the first request
        // could meet a worker that is not ready.
        ASSERT_TRUE(runToEnd(repository->start(QStringLiteral("/docs"))));
    }

    void TearDown() override
    {
        // Held requests end before the worker goes.
        bridge.release();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !repository->facade().hasPendingRequests(); },
                                    20000));
        // Lets events queued by the last replies run while the repository still exists.
        QCoreApplication::processEvents();
    }

    // Drives a task to its end and hands out its value. The result is empty when the task did not
    // finish within ten seconds, so callers check it before they use it.
    template <typename T>
    std::optional<T> await(QCoro::Task<T> task)
    {
        std::optional<T> result;
        EXPECT_TRUE(runToEnd(
            [&]() -> QCoro::Task<> {
                result.emplace(co_await std::move(task));
            }(),
            std::chrono::seconds(10)));
        return result;
    }

    // A held answer runs into a short limit; an answered one gets time to spare on a busy
    // machine.
    static std::chrono::milliseconds limitFor(const ScriptedAnswer& reply)
    {
        return reply.held ? std::chrono::milliseconds(50) : std::chrono::milliseconds(10000);
    }

    void script(IsolateCommand command, ScriptedAnswer reply)
    {
        // The handler holds its own copy of the reply and gives it whatever the arguments are, so
        // a test may pass a temporary or a loop variable.
        bridge.script(command, [reply](const QVariantList&) { return reply; });
    }
};

void expectFailed(const PropertyWriteResult& result, const QString& message, bool timedOut,
                  bool sameAsDefault, const char* name)
{
    // A fatal assertion leaves only this helper, before std::get could throw on the wrong
    // alternative; the calling test goes on.
    ASSERT_TRUE(std::holds_alternative<PropertyWriteFailed>(result)) << name;
    const auto& failed = std::get<PropertyWriteFailed>(result);
    EXPECT_EQ(failed.message, message) << name;
    EXPECT_EQ(failed.timedOut, timedOut) << name;
    EXPECT_EQ(failed.sameAsDefault, sameAsDefault) << name;
}

TEST_F(ScriptedRepositoryTest, SetPropertyMapsEveryOutcomeAndNeverRaises)
{
    struct Case
    {
        const char* name;
        ScriptedAnswer reply;
        std::optional<QString> message; // nothing: accepted
        bool timedOut;
        bool sameAsDefault;
    };
    // The texts decide the flags: "Timed Out" in a failure sets timedOut and "same as the default"
    // sets sameAsDefault, while the message itself is passed on with its prefix. A false reply, a
    // reply of another type and a missing reply each get a message of the repository's own.
    const Case cases[] = {
        {"accepted", answer(success(true)), std::nullopt, false, false},
        {"rejected", answer(success(false)), QString("Device rejected the value"), false, false},
        {"device time-out", answer(failure("Request Timed Out by the device")),
         QString("OpenDAQGeneralException: Request Timed Out by the device"), true, false},
        {"default", answer(failure("Rejected: value is the same as the default")),
         QString("OpenDAQGeneralException: Rejected: value is the same as the default"), false,
         true},
        {"other type", answer(success(QStringLiteral("yes"))),
         QString("Unexpected result type: String"), false, false},
        {"no engine", ScriptedAnswer{},
         QString("Worker is not initialized or failed to set "
                 "property for globalId: Dev/QV-1001"),
         false, false},
        {"bridge limit", held(success(true)), QString("Operation timed out"), true, false},
    };
    for (const Case& c : cases) {
        // Only a held answer meets the short limit: an answered one must not race it.
        repository->facade().setCallTimeout(limitFor(c.reply));
        script(IsolateCommand::setProperty, c.reply);
        const auto result = await(repository->setProperty("Dev/QV-1001", "Rate", "5"));
        ASSERT_TRUE(result) << c.name;
        if (!c.message) {
            ASSERT_TRUE(std::holds_alternative<PropertyWriteOk>(*result)) << c.name;
            EXPECT_EQ(std::get<PropertyWriteOk>(*result).value, QVariant(true));
            continue;
        }
        expectFailed(*result, *c.message, c.timedOut, c.sameAsDefault, c.name);
    }
    // The app's own limit, shorter than the bridge's.
    repository->facade().setCallTimeout(std::chrono::seconds(100));
    // With the bridge allowed 100 s, only these 50 ms can end the held call. The outcome must look
    // the same as when the bridge's limit runs out.
    repository->setWriteLimit(std::chrono::milliseconds(50));
    script(IsolateCommand::setProperty, held(success(true)));
    const auto late = await(repository->setProperty("Dev/QV-1001", "Rate", "5"));
    ASSERT_TRUE(late);
    expectFailed(*late, "Operation timed out", true, false, "app limit");
}

TEST_F(ScriptedRepositoryTest, SetAttributeIsFalseOnEveryFailure)
{
    // The caller learns only yes or no: a refusal, an error, a missing reply and a time-out all
    // come back as false.
    const std::pair<ScriptedAnswer, bool> cases[] = {
        {answer(success(true)), true},
        {answer(success(false)), false},
        {answer(failure("Attribute is locked")), false},
        {ScriptedAnswer{}, false},
        {held(success(true)), false},
    };
    for (const auto& [reply, accepted] : cases) {
        repository->setWriteLimit(limitFor(reply));
        script(IsolateCommand::setAttribute, reply);
        // The awaited value is an optional, and an empty one does not equal false, so a call that
        // never ended cannot pass for a refusal.
        EXPECT_EQ(await(repository->setAttribute("Dev/QV-1001", "name", "\"x\"")), accepted);
    }
}

TEST_F(ScriptedRepositoryTest, CallsGiveTheirValueOrTheirTextAndMutatorsAnnounceThePath)
{
    // Counts announcements over the whole test. Reading the configurations must not raise the
    // count, saving or loading them must, and only after success.
    QSignalSpy announced(repository.get(), &OpenDAQRepository::configurationsChanged);
    script(IsolateCommand::runFunction, answer(success(QStringLiteral("[\"a\",\"b\"]"))));
    auto listed = await(repository->runFunction("", "Configuration.GetConfigurations", "[]"));
    ASSERT_TRUE(listed && std::holds_alternative<PropertyWriteOk>(*listed));
    EXPECT_EQ(std::get<PropertyWriteOk>(*listed).value, QVariant("[\"a\",\"b\"]"));
    auto saved = await(repository->runFunction("Dev/QV-1001", "Configuration.Save", "[\"a\"]"));
    ASSERT_TRUE(saved && std::holds_alternative<PropertyWriteOk>(*saved));
    ASSERT_EQ(announced.count(), 1) << "only the mutator";
    EXPECT_EQ(announced.at(0).at(0).toString(), "Dev/QV-1001");

    // A call is never "the same as the default", but may time out by its text.
    script(IsolateCommand::runFunction,
           answer(failure("Timed out: value is the same as the default")));
    // The scripted text holds both phrases. A property write would look at both, but for a
    // function only the time-out may be flagged.
    auto refused = await(repository->runFunction("", "Configuration.Save", "[\"a\"]"));
    ASSERT_TRUE(refused);
    expectFailed(*refused, "OpenDAQGeneralException: Timed out: value is the same as the default",
                 true, false, "function failure");

    // Unlike functions, procedures drop the device's own text: "Load failed" becomes the general
    // message. The path is empty here, so the message for a missing reply ends right after
    // "globalId: ".
    const std::pair<ScriptedAnswer, std::optional<QString>> procedures[] = {
        {answer(success(true)), std::nullopt},
        {answer(success(false)), QString("Device failed to run procedure")},
        {answer(failure("Load failed")), QString("Device failed to run procedure")},
        {ScriptedAnswer{},
         QString("Worker is not initialized or failed to run procedure for globalId: ")},
        {held(success(true)), QString("Operation timed out")},
    };
    for (const auto& [reply, message] : procedures) {
        repository->setWriteLimit(limitFor(reply));
        script(IsolateCommand::runProcedure, reply);
        // Taken anew in each round, because earlier successes have already raised the count.
        const auto before = announced.count();
        const auto result = await(repository->runProcedure("", "Configuration.Load", "[\"a\"]"));
        ASSERT_TRUE(result);
        if (!message) {
            ASSERT_TRUE(std::holds_alternative<PropertyWriteOk>(*result));
            EXPECT_EQ(std::get<PropertyWriteOk>(*result).value, QVariant(true));
            EXPECT_EQ(announced.count(), before + 1);
            continue;
        }
        // The expected flag follows from the message, so it is true just for the held row.
        expectFailed(*result, *message, *message == "Operation timed out", false,
                     message->toUtf8().constData());
        EXPECT_EQ(announced.count(), before) << "a failed mutator changes nothing";
    }
}

bridge::SystemStoringStatus storing(bridge::StoringStatus status)
{
    bridge::SystemStoringStatus value;
    value.systemStatus = status;
    return value;
}

TEST_F(ScriptedRepositoryTest, AStoringPollForADeviceInFlightJoinsItAndAnotherDeviceWaits)
{
    // The reply depends on the device, 1 for /dev/a and 2 for the other, so a poll that was joined
    // to the wrong request would show the wrong number.
    bridge.script(IsolateCommand::getStoringStatus, [](const QVariantList& arguments) {
        const bool first = arguments.value(0).toString() == "/dev/a";
        return held(success(QVariant::fromValue(
            storing(first ? bridge::StoringStatus(1) : bridge::StoringStatus(2)))));
    });
    // Sized in advance: each coroutine writes into its own slot, and the vector never grows while
    // they run.
    std::vector<bridge::SystemStoringStatus> seen(3);
    // Named: the frames refer to the lambda's captures.
    const auto poll = [&](int slot, QString deviceId) -> QCoro::Task<> {
        seen[slot] = co_await repository->getStoringStatus(deviceId);
    };
    // QCoro tasks start running when they are called, so all three polls are under way before the
    // test waits for the first time.
    auto first = poll(0, "/dev/a");
    auto second = poll(1, "/dev/a");
    auto other = poll(2, "/dev/b");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bridge.received(IsolateCommand::getStoringStatus) == 1; }, 20000));
    // The wait above ends as soon as one request has arrived; this pause gives a wrongly sent
    // second one time to show up.
    QTest::qWait(20);
    EXPECT_EQ(bridge.received(IsolateCommand::getStoringStatus), 1) << "one request for both";
    bridge.release();
    ASSERT_TRUE(runToEnd(std::move(first)));
    ASSERT_TRUE(runToEnd(std::move(second)));
    // The poll for /dev/b is sent only now that the first request has ended. Its reply is held as
    // well and needs a release of its own.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bridge.received(IsolateCommand::getStoringStatus) == 2; }, 20000));
    bridge.release();
    ASSERT_TRUE(runToEnd(std::move(other)));
    EXPECT_EQ(seen[0].systemStatus, bridge::StoringStatus(1));
    EXPECT_EQ(seen[1].systemStatus, bridge::StoringStatus(1)) << "joined, not unavailable";
    EXPECT_EQ(seen[2].systemStatus, bridge::StoringStatus(2)) << "its own answer";

    // Joining lasts only as long as the request does: this later poll for /dev/a sends a new one
    // and does not get the earlier status 1. Its failure gives a default status and raises
    // nothing.
    script(IsolateCommand::getStoringStatus, answer(failure("No storing blocks")));
    const auto failed = await(repository->getStoringStatus("/dev/a"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, bridge::SystemStoringStatus{}) << "unavailable, without blocks";
}

TEST_F(ScriptedRepositoryTest, StatusSubtreesRunOneAfterTheOtherAndRaiseOnlyTheirOwnError)
{
    // The middle subtree fails, so the test can see that the error neither stops the chain nor
    // reaches a neighbour.
    bridge.script(IsolateCommand::getStatusSubtree, [](const QVariantList& arguments) {
        const QString id = arguments.value(0).toString();
        if (id == "/b")
            return held(failure("No component /b"));
        bridge::TreeNode node;
        node.globalId = id;
        return held(success(QVariant::fromValue(node)));
    });
    QStringList outcomes;
    // Named so that its captures outlive the suspended coroutines, and the id is taken by value
    // for the same reason. Errors are turned into text here, which keeps successes and failures in
    // one list in the order they ended.
    const auto fetch = [&](QString id) -> QCoro::Task<> {
        try {
            const bridge::TreeNode node = co_await repository->getStatusSubtree(id);
            outcomes << node.globalId;
        } catch (const std::exception& error) {
            outcomes << QString::fromUtf8(error.what());
        }
    };
    auto a = fetch("/a");
    auto b = fetch("/b");
    auto c = fetch("/c");
    // Each round expects exactly one more request than the round before, then releases it to let
    // the next begin. With all three sent at once, the count would already be 3 in the first
    // round.
    for (int expected = 1; expected <= 3; ++expected) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return bridge.received(IsolateCommand::getStatusSubtree) == expected; }, 20000));
        QTest::qWait(20);
        EXPECT_EQ(bridge.received(IsolateCommand::getStatusSubtree), expected)
            << "the next starts only after this one ended";
        bridge.release();
    }
    ASSERT_TRUE(runToEnd(std::move(a)));
    ASSERT_TRUE(runToEnd(std::move(b)));
    ASSERT_TRUE(runToEnd(std::move(c)));
    // The order is that of the calls, and /c still gets its node after /b has failed.
    EXPECT_EQ(outcomes, (QStringList{"/a", "OpenDAQGeneralException: No component /b", "/c"}));
}

TEST_F(ScriptedRepositoryTest, LatestValuesComeBackUnderTheRequestedIds)
{
    const auto valueOf = [](double number) {
        bridge::LatestSignalValue value;
        value.value = number;
        value.type = bridge::LatestSignalValueType::floating;
        return value;
    };
    // The engine answers under full ids with the root in front, whatever form the request used.
    bridge::LatestSignalValueMap engine;
    engine.insert("/quorvanem/Dev/QV-1001/IO/AI/AI0/Sig/AI0", valueOf(1));
    engine.insert("/quorvanem/Dev/QV-1001/FB/rec/Sig/out", valueOf(2));
    engine.insert("/quorvanem/Dev/QV-1001/IO/AI/AI1/Sig/AI1", valueOf(3));
    script(IsolateCommand::getMultipleLatestSignalValue,
           answer(success(QVariant::fromValue(engine))));
    // The same kind of id in different forms: in full, without root and leading slash, and without
    // the root only. AI2 has no value in the reply, and the bare "AI1" must not match merely
    // because a full id ends with it.
    const QStringList requested{"/quorvanem/Dev/QV-1001/IO/AI/AI0/Sig/AI0",
                                "Dev/QV-1001/FB/rec/Sig/out", "/Dev/QV-1001/IO/AI/AI1/Sig/AI1",
                                "Dev/QV-1001/IO/AI/AI2/Sig/AI2", "AI1"};
    const auto values = await(repository->getMultipleLatestSignalValue(requested));
    ASSERT_TRUE(values && *values);
    // The three ids that match keep the form they were asked in. The other two are left out and
    // get no empty value.
    EXPECT_EQ((*values)->keys(), (QStringList{"/Dev/QV-1001/IO/AI/AI1/Sig/AI1",
                                              "/quorvanem/Dev/QV-1001/IO/AI/AI0/Sig/AI0",
                                              "Dev/QV-1001/FB/rec/Sig/out"}));
    EXPECT_EQ((*values)->value("Dev/QV-1001/FB/rec/Sig/out").value, QVariant(2.0));
    EXPECT_EQ((*values)->value("/Dev/QV-1001/IO/AI/AI1/Sig/AI1").value, QVariant(3.0));

    // A missing reply is told apart from a reply without matches: the first gives no map at all.
    script(IsolateCommand::getMultipleLatestSignalValue, ScriptedAnswer{});
    const auto dropped = await(repository->getMultipleLatestSignalValue(requested));
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(*dropped) << "nothing when no answer came";
}

TEST_F(ScriptedRepositoryTest, TheCatalogueIsRefilledInItsOrderOnlyAfterTheBridgeAnswered)
{
    const auto record = [](const char* id, const char* localId) {
        common::SignalInfo info;
        info.id = id;
        info.localId = localId;
        return info;
    };
    // An old record in the store makes it visible whether a refill clears the store and at what
    // moment.
    signalStore.addAllSignals({record("/Dev/old/Sig/x", "x")});
    script(IsolateCommand::getSignals, answer(failure("Catalogue unavailable")));
    // The error is caught inside the coroutine and raised again outside it, so that the run to the
    // end and the exception are checked separately.
    EXPECT_ANY_THROW({
        std::optional<std::exception_ptr> error;
        EXPECT_TRUE(runToEnd([&]() -> QCoro::Task<> {
            try {
                auto refill = repository->getSignals(QStringList());
                co_await std::move(refill);
            } catch (...) {
                error = std::current_exception();
            }
        }()));
        if (error)
            std::rethrow_exception(*error);
    });
    ASSERT_EQ(signalStore.signalList().size(), 1u) << "a failure leaves the store as it was";

    // A case-sensitive sort by localId would give CAN, ai, temp, since capitals come first. The
    // order expected below has ai in front.
    const bridge::SignalInfoList catalogue{record("/Dev/a/Sig/temp", "temp"),
                                           record("/Dev/a/Sig/can", "CAN"),
                                           record("/Dev/a/Sig/AI", "ai")};
    script(IsolateCommand::getSignals, answer(success(QVariant::fromValue(catalogue))));
    const auto ordered = await(repository->getSignals({}));
    ASSERT_TRUE(ordered);
    std::vector<std::string> ids;
    for (const auto& info : signalStore.signalList())
        ids.push_back(info.id);
    // The comparison covers the whole list, so it also shows that /Dev/old/Sig/x is gone after the
    // successful refill.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"/Dev/a/Sig/AI", "/Dev/a/Sig/can", "/Dev/a/Sig/temp"}));
    EXPECT_EQ(ordered->size(), 3u);
}

TEST_F(ScriptedRepositoryTest, TheStatusCardShowsTheModeAndARefusedChangeGivesARedNotice)
{
    common::ManualClock clock;
    OpenDAQDeviceRepository devices(*repository, clock);
    DeviceConnectionStatusChangeCubit status(repository->facade(), devices);
    DeviceLockCubit locks(devices);
    // The scripted handler reads this flag while the test changes it; being atomic, it may be used
    // from two threads.
    std::atomic<bool> readable{true};
    bridge.script(IsolateCommand::getDeviceOperationMode, [&readable](const QVariantList&) {
        if (!readable)
            return answer(failure("Error fetching device operation mode"));
        return answer(success(QVariant::fromValue(bridge::OperationMode::safeOperation)));
    });
    // A successful reply with the value false is a refusal by the device, not a failed call.
    script(IsolateCommand::changeDeviceOperationMode, answer(success(false)));

    const QString id = QStringLiteral("/quorvanem/QV-1");
    // Declared after the repositories and cubits that the card refers to, so the window and the
    // card it owns are destroyed before them.
    QWidget window;
    window.resize(700, 420);
    auto* card = new DeviceStatusCard({*repository, devices, locks, status}, id, &window);
    card->resize(700, 420);
    window.show();
    EXPECT_EQ(card->operationModeText(), "Unavailable") << "no device yet";
    EXPECT_FALSE(card->operationModeToggle()->isEnabled());
    // Without a device there is nothing to ask, so no request may have gone out.
    EXPECT_EQ(bridge.received(IsolateCommand::getDeviceOperationMode), 0);

    OpenDAQDevice device;
    device.id = id;
    device.deviceSerialNumber = QStringLiteral("QV-1");
    device.isConnected = true;
    devices.setDevice(device);
    // Setting the device is enough to make the card read the mode; the test does not call for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->operationModeText() == "Safe operation"; }, 20000));
    auto* toggle = card->operationModeToggle();
    EXPECT_EQ(toggle->selectedIndex(), 2);
    EXPECT_TRUE(toggle->isEnabled());
    testing_support::grabWidgetToPng(window, "device_status_card_safe_operation");

    // The card keeps the device's mode and says why.
    toggle->segment(0)->click();
    auto* notices = ui_kit::NoticeHost::of(card);
    // Waits for both: the notice is shown and the toggle has finished its change, so the checks
    // below do not see a state in between.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices->isShowing() && !toggle->isBusy(); }, 20000));
    EXPECT_EQ(notices->text(), "The device refused the operation mode.");
    EXPECT_EQ(notices->color(), ui_kit::NoticeColor::red);
    EXPECT_EQ(bridge.received(IsolateCommand::changeDeviceOperationMode), 1);
    // The first read came with the device and the second follows the refused change.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return bridge.received(IsolateCommand::getDeviceOperationMode) == 2;
    }, 20000)) << "read again after the change";
    // The click chose segment 0, and the second read has to bring the selection back to the mode
    // that the device still has.
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggle->selectedIndex() == 2; }, 20000))
        << toggle->selectedIndex();

    // A mode that cannot be read (a group's root) selects nothing.
    readable = false;
    card->readOperationMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->operationModeText() == "Unavailable"; }, 20000));
    // An index of -1 means that no segment is selected, so an old mode is not left standing as if
    // it still held.
    EXPECT_EQ(toggle->selectedIndex(), -1);

    // Status events and lock polls do not read the mode again.
    const int reads = bridge.received(IsolateCommand::getDeviceOperationMode);
    devices.setDevicesLocked({{id, true}});
    QTest::qWait(20);
    EXPECT_EQ(bridge.received(IsolateCommand::getDeviceOperationMode), reads);
}

TEST_F(ScriptedRepositoryTest, TheSubdevicePageMarksWhatItAddedAndKeepsItsRowsUsable)
{
    // Filled through a pointer to a mutable object and handed out as a pointer to const, the type
    // that the list holds.
    const auto offered = [](const char* serial, const char* target) {
        auto info = std::make_shared<bridge::ConnectionInfo>();
        info->deviceSerialNumber = QString::fromUtf8(serial);
        info->deviceConnectionString = QString::fromUtf8(target);
        return std::shared_ptr<const bridge::ConnectionInfo>(std::move(info));
    };
    const bridge::ConnectionInfoList listed{offered("SN-1", "daq.nd://10.0.0.1"),
                                            offered("SN-2", "daq.nd://10.0.0.2")};
    script(IsolateCommand::deviceDiscovery, answer(success(QVariant::fromValue(listed))));
    // The add waits until the test lets it go, so a refresh can rebuild the rows meanwhile.
    script(IsolateCommand::connectSubdevice,
           held(success(QVariant::fromValue(bridge::ConnectionInfoList{}))));
    // With no waiting time the discovery result arrives at once, both for the first listing and
    // for the refresh.
    repository->facade().setDiscoveryWait(std::chrono::milliseconds(0));

    QWidget window;
    auto* page =
        new AddSubdevicePage(*repository, "GW", "/quorvanem/GW", ClientType::control, {}, &window);
    window.resize(700, 400);
    window.show();
    // Looks the button up afresh on each call, because a refresh rebuilds the rows and a kept
    // pointer could dangle. It gives null when the serial has no row or the row has no such
    // button.
    const auto buttonOf = [page](const char* serial) -> QPushButton* {
        for (QWidget* row : page->rows()) {
            if (row->property("serialNumber").toString() == QLatin1String(serial))
                return row->findChild<QPushButton*>("AddButton");
        }
        return nullptr;
    };
    // The page asks for its first listing by itself; both rows must be there before one is
    // clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttonOf("SN-1") && buttonOf("SN-2"); }, 20000));
    QStringList added;
    QObject::connect(page, &AddSubdevicePage::added, page,
                     [&](const QString& target) { added << target; });
    buttonOf("SN-1")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bridge.received(IsolateCommand::connectSubdevice) == 1; }, 20000));
    page->refresh();
    // The first listing and the refresh make two discoveries. Waiting for the button too makes
    // sure that the new rows exist.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bridge.received(IsolateCommand::deviceDiscovery) == 2 && buttonOf("SN-2"); }, 20000));
    EXPECT_FALSE(buttonOf("SN-2")->isEnabled()) << "built while the add runs";

    bridge.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !added.isEmpty(); }, 20000));
    // Gives the page a moment to update its rows after the signal.
    QTest::qWait(10);
    EXPECT_EQ(added, QStringList{"daq.nd://10.0.0.1"});
    EXPECT_EQ(buttonOf("SN-1"), nullptr) << "marked as added";
    ASSERT_NE(buttonOf("SN-2"), nullptr);
    // The row was built disabled during the add, so it has to be enabled again when the add ends,
    // or SN-2 could no longer be added.
    EXPECT_TRUE(buttonOf("SN-2")->isEnabled());
}

TEST_F(ScriptedRepositoryTest, AUserDisconnectGivesUpAtTheConnectionLimitWithTheCardBusyMeanwhile)
{
    QTemporaryDir folder;
    platform::PreferencesStore preferences(folder.filePath("preferences.json"));
    shell::LocalStorageRepository storage(preferences);
    shell::AppSettingsRepository appSettings;
    shell::SettingsCubit settingsCubit(appSettings, storage);
    common::ManualClock clock;
    OpenDAQDeviceRepository devices(*repository, clock);
    DeviceConnectionStatusChangeCubit status(repository->facade(), devices);
    DeviceLockCubit locks(devices);
    DiscoveryRepository discovery(storage);
    DiscoveryBloc discoveryBloc(*repository, discovery, storage);
    ConnectBloc connectBloc(
        {*repository, devices, discovery, status, storage, appSettings, settingsCubit});
    // Pins the real limit, since the test itself runs with a shorter one.
    EXPECT_EQ(ConnectBloc::kDisconnectLimit, std::chrono::seconds(15));
    // The limit of 300 ms leaves time to check the busy card before the disconnect gives up.
    connectBloc.setDisconnectLimit(std::chrono::milliseconds(300));
    // The device never answers the disconnect.
    script(IsolateCommand::disconnect, held(success(true)));
    // A discovery that runs meanwhile gets an empty list, so the connected device is the only one
    // in play.
    script(IsolateCommand::discovery,
           answer(success(QVariant::fromValue(bridge::ConnectionInfoList{}))));
    repository->facade().setDiscoveryWait(std::chrono::milliseconds(0));
    OpenDAQDevice device;
    device.id = QStringLiteral("/quorvanem/QV-1");
    device.deviceName = QStringLiteral("Quenby Q8");
    device.deviceSerialNumber = QStringLiteral("QV-1");
    device.isConnected = true;
    devices.setDevice(device);

    bool refused = false;
    QObject listener;
    connectBloc.listen(&listener, [&refused](const ConnectState& state) {
        // Once true it stays true, because the failed state may already have been followed by
        // another when the test looks.
        refused = refused || std::holds_alternative<DisconnectFailedState>(state);
    });
    QWidget window;
    window.resize(800, 700);
    auto* page = new ConnectPage(
        {*repository, devices, discovery, discoveryBloc, connectBloc, locks, status}, &window);
    page->resize(800, 700);
    window.show();
    ASSERT_TRUE(page->connectedCard()->isVisibleTo(&window));
    page->connectedCardBody()->findChild<QPushButton*>("DisconnectButton")->click();
    // Looked up again after the click, since the card may have replaced its body. No events are
    // processed in between, so the busy state must be there as soon as the click returns.
    auto* button = page->connectedCardBody()->findChild<QPushButton*>("DisconnectButton");
    EXPECT_EQ(button->text(), "DISCONNECTING…");
    EXPECT_FALSE(button->isEnabled());
    // The status card is locked too, so the mode cannot be changed while the disconnect runs.
    EXPECT_FALSE(page->connectedCardBody()->findChild<DeviceStatusCard*>()->isEnabled());
    QTest::qWait(10);
    testing_support::grabWidgetToPng(window, "connect_page_disconnecting");

    // Well before the 15 s default: the shortened limit gave up, however loaded the machine.
    // Told, and then the bloc holds the device, which is still connected, again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused && connectBloc.isConnected(); }, 12000));
    // The notice joins the general sentence with the cause, here the expired limit.
    EXPECT_EQ(ui_kit::NoticeHost::of(page)->text(),
              "Failed to disconnect from the device. Disconnecting timed out");
    // Gives the page a moment to rebuild the card from the state that follows the failure.
    QTest::qWait(10);
    EXPECT_EQ(page->connectedCard()->findChild<QLabel*>("ConnectedDeviceName")->text(),
              "Quenby Q8");
    // A disconnect that was given up must leave the button usable for another try.
    EXPECT_TRUE(
        page->connectedCardBody()->findChild<QPushButton*>("DisconnectButton")->isEnabled());
    // Giving up does not drop the device. The held disconnect request is still open at this point
    // and ends with the release in TearDown.
    EXPECT_TRUE(devices.device());
}

} // namespace
