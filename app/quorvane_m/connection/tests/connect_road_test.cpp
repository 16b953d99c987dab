// The connect road through the real bridge, plug-in and simulated bench on its
// manual clock: discovery, connects and refusals, groups, sub-devices, status
// events and locks. One started bridge for the whole executable.

#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/connection/add_subdevice_page.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connect_page.h"
#include "quorvane_m/connection/connection_alert.h"
#include "quorvane_m/connection/connection_badges.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/device_status_card.h"
#include "quorvane_m/connection/discovery_bloc.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/connection/subdevice_discovery_bloc.h"
#include "quorvane_m/connection/testing/connected_bench.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/settings_cubit.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/bridge/testing/sim_module.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/pill_toggle.h"
#include "quorvanem/ui_kit/theme.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace connection;
using bridge_test::advanceBenchClock;
using bridge_test::injectBenchFault;
using testing_support::runToEnd;

const QString quenby = QStringLiteral("daq.nd://127.0.0.1:7420");
const QString vantor = QStringLiteral("daq.nd://127.0.0.4:7421");
const QString gateway = QStringLiteral("daq.nd://127.0.0.5:7422");
const QString axelor = QStringLiteral("daq.nd://127.0.0.1:7423");

using Bench = connection::testing::ConnectionBench;

Bench* g_bench = nullptr;

struct BenchEnvironment : ::testing::Environment
{
    void TearDown() override
    {
        delete g_bench;
        g_bench = nullptr;
    }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new BenchEnvironment);

Bench& bench()
{
    if (g_bench == nullptr)
        g_bench = new Bench();
    return *g_bench;
}

void run(QCoro::Task<> task)
{
    ASSERT_TRUE(runToEnd(std::move(task), std::chrono::seconds(30)));
}

// The task's result within 30 s, else a failure.
template <typename T>
T value(QCoro::Task<T> task)
{
    return connection::testing::ConnectedBench::run(std::move(task));
}

ConnectToDeviceEvent connectTo(const QString& connectionString,
                               ClientType type = ClientType::control, bool grouped = false)
{
    ConnectToDeviceEvent event;
    event.connectionString = connectionString;
    event.clientType = type;
    event.grouped = grouped;
    return event;
}

QString failureOf(const ConnectBloc& bloc)
{
    const auto* failed = bloc.stateAs<ConnectToDeviceFailedState>();
    return failed ? failed->message : QString();
}

class ConnectRoadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bench().started); }
    void TearDown() override
    {
        if (bench().devices.device())
            run(bench().connectBloc.add(DisconnectEvent{}));
    }
};

TEST_F(ConnectRoadTest, DiscoveryListsTheBenchWithBothAddressFamiliesAndReferencesByTheSetting)
{
    Bench& b = bench();
    run(b.discoveryBloc.add(DiscoveryStartEvent{}));
    ASSERT_TRUE(b.discoveryBloc.holds<DiscoverySuccessState>());
    const auto quenbyDevice = b.discovery.findBySerialNumber("QV-1001");
    ASSERT_TRUE(quenbyDevice);
    EXPECT_TRUE(quenbyDevice->isDiscovered);
    EXPECT_EQ(quenbyDevice->deviceIpv4, "127.0.0.1");
    EXPECT_EQ(quenbyDevice->deviceIpv6, "::1");
    ASSERT_FALSE(quenbyDevice->serverCapabilities.isEmpty());
    EXPECT_EQ(quenbyDevice->serverCapabilities[0].connectionStringIPv6, "daq.nd://[::1]:7420");
    const auto reference = b.discovery.findBySerialNumber("DevSer0");
    ASSERT_TRUE(reference) << "the reference devices are on by default";
    EXPECT_EQ(reference->deviceConnectionString, "daqref://device0");
    EXPECT_TRUE(reference->isSimulator);

    b.preferences.setBool(kShowSimulatorKey, false);
    run(b.discoveryBloc.add(DiscoveryStartEvent{}));
    b.preferences.remove(kShowSimulatorKey);
    EXPECT_FALSE(b.discovery.findBySerialNumber("DevSer0"));
    EXPECT_TRUE(b.discovery.findBySerialNumber("QV-1001"));
}

TEST_F(ConnectRoadTest, AControlConnectFillsTheRepositoryAndTheStoredRecordKeepsItsViewsKey)
{
    Bench& b = bench();
    run(b.discoveryBloc.add(DiscoveryStartEvent{}));
    ConnectToDeviceEvent event = connectTo(QString());
    event.device = b.discovery.findBySerialNumber("QV-1001");
    ASSERT_TRUE(event.device);
    run(b.connectBloc.add(event));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    const auto device = b.devices.device();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->deviceSerialNumber, "QV-1001");
    EXPECT_TRUE(device->id.value_or("").startsWith("/quorvanem/"));
    EXPECT_EQ(device->deviceIpv6, "::1") << "merged from discovery";
    EXPECT_EQ(device->clientType, ClientType::control);
    EXPECT_FALSE(b.devices.deviceGroupId());
    EXPECT_TRUE(b.devices.isPolling());
    EXPECT_FALSE(b.signalStore.signalList().empty()) << "the catalogue is re-read";
    const QString layout = device->controlLayoutId.value_or("");
    EXPECT_TRUE(layout.startsWith("control_layouts_"));
    const auto stored = readMossbrineDeviceBySerialNumber(b.storage, "QV-1001");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->controlLayoutId, layout);

    // A connect to another device first disconnects this one.
    run(b.connectBloc.add(connectTo(vantor, ClientType::exclusiveControl)));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    EXPECT_EQ(b.devices.device()->deviceSerialNumber, "QV-1002");
    EXPECT_EQ(b.devices.device()->clientType, ClientType::exclusiveControl);

    run(b.connectBloc.add(connectTo(quenby)));
    ASSERT_TRUE(b.connectBloc.isConnected());
    EXPECT_EQ(b.devices.device()->deviceSerialNumber, "QV-1001");
    EXPECT_EQ(b.devices.device()->controlLayoutId, layout) << "kept across a reconnect";
}

TEST_F(ConnectRoadTest, RefusalsGiveTheirTextsAndViewOnlyConnectsToTheFullDevice)
{
    Bench& b = bench();
    run(b.connectBloc.add(connectTo(axelor)));
    ASSERT_TRUE(b.connectBloc.holds<ConnectToDeviceFailedState>());
    EXPECT_EQ(failureOf(b.connectBloc), "Too many clients connected to the device.");
    EXPECT_FALSE(b.devices.device());

    run(b.connectBloc.add(connectTo("daq.nd://127.0.0.9:1")));
    EXPECT_TRUE(failureOf(b.connectBloc).startsWith("Failed to connect to the device. Error: "));

    run(b.connectBloc.add(connectTo(axelor, ClientType::viewOnly)));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    EXPECT_TRUE(b.devices.isViewOnlySession());
}

TEST_F(ConnectRoadTest, DisconnectClearsEverything)
{
    Bench& b = bench();
    run(b.connectBloc.add(connectTo(quenby)));
    ASSERT_TRUE(b.connectBloc.isConnected());
    int disconnected = 0;
    QObject listener;
    QObject::connect(&b.connectBloc, &ConnectBloc::disconnected, &listener,
                     [&] { ++disconnected; });
    run(b.connectBloc.add(DisconnectEvent{}));
    EXPECT_TRUE(b.connectBloc.holds<DisconnectSuccessState>());
    EXPECT_EQ(disconnected, 1);
    EXPECT_FALSE(b.devices.device());
    EXPECT_FALSE(b.devices.deviceGroupId());
    EXPECT_TRUE(b.devices.connectedSubDevices().isEmpty());
    EXPECT_TRUE(b.devices.devicesLocked().isEmpty());
    EXPECT_FALSE(b.devices.isPolling());
    EXPECT_TRUE(b.status.connected());
    const auto locks = value(b.repository.getDevicesLocked());
    ASSERT_TRUE(locks);
    EXPECT_TRUE(locks->isEmpty()) << "nothing is left connected";
}

TEST_F(ConnectRoadTest, AGroupConnectsWithItsMembersAndTheRootLockFollowsThem)
{
    Bench& b = bench();
    const QString group = QStringLiteral("RoadGroup");
    EXPECT_EQ(value(b.repository.createMultidevice(group, {"QV-1001", "QV-1002"})), 0);
    run(b.discoveryBloc.add(DiscoveryStartEvent{}));
    run(b.connectBloc.add(connectTo(group, ClientType::control, true)));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    const auto device = b.devices.device();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isGroupedDevice);
    EXPECT_EQ(device->id, "/quorvanem");
    EXPECT_EQ(b.devices.deviceGroupId(), group);
    EXPECT_EQ(device->groupSerialNumbers, (QStringList{"QV-1001", "QV-1002"}));
    const auto member = b.devices.getConnectedSubDevice("QV-1001");
    ASSERT_TRUE(member);
    ASSERT_TRUE(member->id);
    EXPECT_EQ(member->deviceName, "Quenby Q8") << "joined with the discovery list";
    EXPECT_EQ(b.devices.getConnectedSubDeviceById(*member->id)->deviceSerialNumber, "QV-1001");
    EXPECT_EQ(b.devices.subDevices().value(*member->id), "Quenby Q8");

    EXPECT_FALSE(b.devices.isDeviceLocked("/quorvanem"));
    EXPECT_TRUE(value(b.repository.setDeviceLock(*member->id, true)));
    QList<DeviceLockState> states;
    QObject listener;
    b.locks.listen(&listener, [&](const DeviceLockState& state) { states << state; });
    b.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty(); }, 20000));
    EXPECT_TRUE(b.devices.isDeviceLocked("/quorvanem"));
    EXPECT_TRUE(b.devices.isDeviceLocked(*member->id));
    ASSERT_EQ(states.size(), 1);
    EXPECT_TRUE(std::get<DeviceLockChangedState>(states[0]).devicesLocked.value(*member->id));
    b.clock.advance(std::chrono::seconds(1));
    QTest::qWait(200);
    EXPECT_EQ(states.size(), 1) << "an equal map does not publish";
    EXPECT_TRUE(value(b.repository.setDeviceLock(*member->id, false)));

    run(b.connectBloc.add(DisconnectEvent{}));
    EXPECT_TRUE(b.connectBloc.holds<DisconnectSuccessState>());
    EXPECT_TRUE(value(b.repository.deleteMultidevice(group)));
}

TEST_F(ConnectRoadTest, TheGatewayListsItsSubdevicesAndTakesOne)
{
    Bench& b = bench();
    run(b.connectBloc.add(connectTo(gateway)));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    EXPECT_EQ(b.devices.device()->deviceSerialNumber, "QV-GW01");
    SubdeviceDiscoveryBloc subdevices(b.repository);
    run(subdevices.add({*b.devices.device()->id}));
    ASSERT_TRUE(subdevices.holds<SubdeviceDiscoverySuccessState>());
    QStringList serials;
    for (const auto& device : subdevices.devices())
        serials << device.deviceSerialNumber.value_or("");
    EXPECT_TRUE(serials.contains("QV-2001")) << serials.join(",").toStdString();
    EXPECT_TRUE(serials.contains("QV-2002"));

    // The page marks the ones already added; the root takes a typed device.
    QWidget window;
    auto* page = new AddSubdevicePage(b.repository, "QV-GW01", *b.devices.device()->id,
                                      ClientType::control, {{"QV-2002", "Granvelt G2"}}, &window);
    window.resize(700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->bloc().holds<SubdeviceDiscoverySuccessState>(); }, 20000));
    QTest::qWait(10);
    bool offered = false;
    for (QWidget* row : page->rows()) {
        const QString serial = row->property("serialNumber").toString();
        auto* button = row->findChild<QPushButton*>("AddButton");
        if (serial == "QV-2002") {
            EXPECT_EQ(button, nullptr) << "already added";
        }
        if (serial == "QV-2001")
            offered = button != nullptr && button->isEnabled();
    }
    EXPECT_TRUE(offered);

    auto* rootPage = new AddSubdevicePage(b.repository, "QuorvaneM", "/quorvanem",
                                          ClientType::control, {}, &window);
    QStringList added;
    QObject::connect(rootPage, &AddSubdevicePage::added, rootPage,
                     [&](const QString& target) { added << target; });
    rootPage->field()->setText(vantor);
    rootPage->add(vantor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !added.isEmpty(); }, 20000))
        << ui_kit::NoticeHost::of(rootPage)->text().toStdString();
    EXPECT_EQ(added, QStringList{vantor});
    EXPECT_EQ(ui_kit::NoticeHost::of(page)->text(), "Device added");
}

TEST_F(ConnectRoadTest, TheGatewayAnswersSubdeviceAddsAtOnce)
{
    Bench& b = bench();
    run(b.connectBloc.add(connectTo(gateway)));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    const QString gatewayId = *b.devices.device()->id;
    // The gateway already holds its own two; a full device refuses a second control client.
    const std::pair<QString, const char*> cases[] = {
        {vantor, "ok"},
        {QStringLiteral("daq.nd://127.0.0.2:7430"), "ConnectionError.undefined"},
        {axelor, "ConnectionError.tooManyClients"},
    };
    for (const auto& [target, expected] : cases) {
        // Named for the coroutine: clang 14 cannot capture a structured binding.
        const auto& subdevice = target;
        QElapsedTimer timer;
        timer.start();
        std::optional<bridge::ConnectionResult> result;
        EXPECT_TRUE(runToEnd(
            [&]() -> QCoro::Task<> {
                result = co_await b.repository.connectSubdevice(gatewayId, subdevice,
                                                                ClientType::control);
            }(),
            std::chrono::seconds(60)));
        EXPECT_LT(timer.elapsed(), 5000) << target.toStdString();
        ASSERT_TRUE(result) << target.toStdString();
        const auto* refused = std::get_if<bridge::ConnectionFailure>(&*result);
        EXPECT_EQ(refused ? bridge::connectionErrorText(refused->error) : "ok", expected)
            << target.toStdString();
    }
}

// The live page's loop: every 50 ms the clock moves on and the usable signals
// of the catalogue are fetched, a fetch still out being skipped.
class FetchLoop
{
public:
    FetchLoop(OpenDAQRepository& repository, const std::vector<common::SignalInfo>& catalogue)
    {
        for (const auto& record : catalogue) {
            if (record.status == common::SignalInfoStatus::ok)
                m_ids << QString::fromStdString(record.id);
        }
        bridge::OpenDAQFlutter* facade = &repository.facade();
        QObject::connect(facade, &bridge::OpenDAQFlutter::fetchDataStream, &m_timer,
                         [this](const bridge::FetchData&) { ++m_delivered; });
        QObject::connect(&m_timer, &QTimer::timeout, [this, facade] {
            advanceBenchClock(std::chrono::milliseconds(50));
            common::runDetached(facade->fetchData(m_ids), [](const std::exception_ptr& error) {
                ADD_FAILURE() << common::describeException(error);
            });
        });
        m_timer.start(50);
    }

    bool isEmpty() const { return m_ids.isEmpty(); }
    int delivered() const { return m_delivered; }
    // Whether `count` more fetches arrive within the time.
    bool delivers(int count, int withinMs) const
    {
        const int from = m_delivered;
        return QTest::qWaitFor([&] { return m_delivered >= from + count; }, withinMs);
    }

private:
    QStringList m_ids;
    QTimer m_timer;
    int m_delivered = 0;
};

TEST_F(ConnectRoadTest, SubdevicesAreAddedAndRemovedWhileTheLiveLoopFetches)
{
    Bench& b = bench();
    run(b.connectBloc.add(connectTo(gateway)));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    const QString gatewayId = *b.devices.device()->id;
    FetchLoop loop(b.repository, b.signalStore.signalList());
    ASSERT_FALSE(loop.isEmpty()) << "the gateway's own devices bring signals";
    ASSERT_TRUE(loop.delivers(5, 5000));

    // Through the page, as the operator adds one.
    QWidget window;
    auto* page =
        new AddSubdevicePage(b.repository, "QV-GW01", gatewayId, ClientType::control,
                             {{"QV-2001", "Granvelt G1"}, {"QV-2002", "Granvelt G2"}}, &window);
    window.resize(700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->bloc().holds<SubdeviceDiscoverySuccessState>(); }, 20000));
    QStringList added;
    QObject::connect(page, &AddSubdevicePage::added, page,
                     [&](const QString& target) { added << target; });
    QElapsedTimer timer;
    timer.start();
    page->field()->setText(vantor);
    page->add(vantor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !added.isEmpty(); }, 20000))
        << ui_kit::NoticeHost::of(page)->text().toStdString();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(loop.delivers(5, 5000)) << "the loop goes on after the add";

    // Through the repository, then away again.
    timer.restart();
    const auto result =
        value(b.repository.connectSubdevice(gatewayId, quenby, ClientType::control));
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_TRUE(std::holds_alternative<bridge::ConnectionSuccess>(result));
    EXPECT_TRUE(loop.delivers(5, 5000)) << "the loop goes on after the second add";
    const auto structure =
        value(b.repository.facade().getDeviceChannelsAndFunctionBlocks(gatewayId));
    QString quenbyId;
    for (const auto& [id, name] : structure.subDevices) {
        if (name == "Quenby Q8")
            quenbyId = id;
    }
    ASSERT_FALSE(quenbyId.isEmpty());
    timer.restart();
    EXPECT_TRUE(value(b.repository.removeSubdevice(gatewayId, quenbyId)));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(loop.delivers(5, 5000)) << "the loop goes on after the removal";

    timer.restart();
    const auto offered = value(b.repository.deviceDiscovery(gatewayId));
    EXPECT_LT(timer.elapsed(), 5000) << "a discovery under the gateway answers";
    EXPECT_FALSE(offered.isEmpty());
    EXPECT_TRUE(loop.delivers(5, 5000));
}

TEST_F(ConnectRoadTest, SubscribedPropertyWritesArriveOnTheRepositoryStream)
{
    Bench& b = bench();
    run(b.connectBloc.add(connectTo(quenby)));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    const QString id = *b.devices.device()->id;
    QSignalSpy writes(&b.repository, &OpenDAQRepository::propertyWrites);
    run(b.repository.subscribePropertyWrite(id, "Label"));
    const auto written = value(b.repository.setProperty(id, "Label", "\"Written\""));
    EXPECT_TRUE(std::holds_alternative<PropertyWriteOk>(written));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !writes.isEmpty(); }, 20000));
    const auto event = writes.at(0).at(0).value<bridge::PropertyWriteEvent>();
    EXPECT_EQ(event.toString(), QStringLiteral("PropertyWriteEvent(%1::Label = Written)").arg(id));

    // Once unsubscribed, a write is not announced.
    run(b.repository.unsubscribePropertyWrite(id, "Label"));
    const auto again = value(b.repository.setProperty(id, "Label", "\"Again\""));
    EXPECT_TRUE(std::holds_alternative<PropertyWriteOk>(again));
    QTest::qWait(300);
    EXPECT_EQ(writes.size(), 1);
}

TEST_F(ConnectRoadTest, TheStatusCardChangesTheOperationModeAndARefusalShowsARedNotice)
{
    Bench& b = bench();
    // This device offers Idle and Operation only.
    run(b.connectBloc.add(connectTo(vantor)));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    const QString id = *b.devices.device()->id;
    QWidget window;
    window.resize(700, 420);
    auto* card = new DeviceStatusCard({b.repository, b.devices, b.locks, b.status}, id, &window);
    card->resize(700, 420);
    window.show();
    auto* toggle = card->operationModeToggle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->selectedIndex() >= 0; }, 20000));
    EXPECT_EQ(card->operationModeText(), "Operation");

    toggle->segment(0)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->selectedIndex() == 0; }, 20000));
    EXPECT_EQ(value(b.repository.getDeviceOperationMode(id)), bridge::OperationMode::idle);

    toggle->segment(2)->click();
    auto* notices = ui_kit::NoticeHost::of(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices->isShowing() && !toggle->isBusy(); }, 20000));
    EXPECT_EQ(notices->color(), ui_kit::NoticeColor::red);
    EXPECT_TRUE(notices->text().startsWith("Error setting operation mode"))
        << notices->text().toStdString();
    QTest::qWait(100);
    EXPECT_EQ(toggle->selectedIndex(), 0) << notices->text().toStdString();
    EXPECT_EQ(value(b.repository.getDeviceOperationMode(id)), bridge::OperationMode::idle);
    testing_support::grabWidgetToPng(window, "device_status_card_refused_mode");

    EXPECT_TRUE(
        value(b.repository.changeDeviceOperationMode(id, bridge::OperationMode::operation)));
}

// The CONFIG tab's master column of a 1280 pixel window is 422 wide: the card fits it whole,
// its toggles under their names where they do not fit beside them.
TEST_F(ConnectRoadTest, TheStatusCardFitsANarrowColumnOfAWideWindow)
{
    Bench& b = bench();
    run(b.connectBloc.add(connectTo(quenby)));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    const QString id = *b.devices.device()->id;
    for (const int column : {422, 700}) {
        QWidget window;
        window.resize(1280, 800);
        auto* card =
            new DeviceStatusCard({b.repository, b.devices, b.locks, b.status}, id, &window);
        card->setGeometry(0, 0, column, 400);
        window.show();
        auto* toggle = card->operationModeToggle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->selectedIndex() >= 0; }, 20000));
        QCoreApplication::processEvents();
        EXPECT_LE(card->minimumSizeHint().width(), column) << column;
        for (const QWidget* shown :
             {static_cast<QWidget*>(card->lockToggle()), static_cast<QWidget*>(toggle)}) {
            EXPECT_LE(shown->mapTo(card, QPoint(shown->width(), 0)).x(), column) << column;
            EXPECT_GE(shown->width(), shown->minimumSizeHint().width()) << column;
        }
        // Beside its name where there is room, else under it.
        const QLabel* name = nullptr;
        for (const QLabel* label : card->findChildren<QLabel*>())
            if (label->text() == "Operation mode")
                name = label;
        ASSERT_NE(name, nullptr);
        const int nameBottom = name->mapTo(card, QPoint(0, name->height())).y();
        EXPECT_EQ(toggle->mapTo(card, QPoint()).y() >= nameBottom, column < 700) << column;
        testing_support::grabWidgetToPng(*card,
                                         QStringLiteral("device_status_card_%1px").arg(column));
    }
}

TEST_F(ConnectRoadTest, ALostConnectionLowersTheFlagUntilItRecovers)
{
    Bench& b = bench();
    run(b.connectBloc.add(connectTo(quenby)));
    ASSERT_TRUE(b.connectBloc.isConnected());
    int published = 0;
    QObject listener;
    b.status.listen(&listener, [&](const auto&) { ++published; });
    ASSERT_TRUE(injectBenchFault("QV-1001", "ConnectionLost"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.status.connected(); }, 20000));
    EXPECT_FALSE(b.devices.device()->isConnected);
    ASSERT_TRUE(injectBenchFault("QV-1001", "ConnectionRecovered"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.status.connected(); }, 20000));
    EXPECT_TRUE(b.devices.device()->isConnected);
    EXPECT_GE(published, 2);
}

ConnectPage* pageOf(Bench& b, QWidget* parent)
{
    return new ConnectPage(b.pageDependencies(), parent);
}

QPushButton* connectButtonOf(ConnectPage& page, const QString& serial)
{
    for (QWidget* row : page.deviceRows()) {
        if (row->property("serialNumber").toString() == serial)
            return row->findChild<QPushButton*>("ConnectButton");
    }
    return nullptr;
}

// A connect page alone in a window of that size, shown.
struct ShownPage
{
    QWidget window;
    ConnectPage* page;

    ShownPage(Bench& b, int width, int height) : page(pageOf(b, &window))
    {
        window.resize(width, height);
        page->resize(width, height);
        window.show();
    }
};

TEST_F(ConnectRoadTest, TheConnectPageListsTheBenchConnectsAndDisconnects)
{
    Bench& b = bench();
    ShownPage shown(b, 900, 800);
    QWidget& window = shown.window;
    ConnectPage* page = shown.page;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.discoveryBloc.holds<DiscoverySuccessState>(); }, 20000));
    QTest::qWait(10);
    QStringList names;
    for (QWidget* row : page->deviceRows())
        names << row->findChild<QLabel*>("DeviceName")->text();
    EXPECT_TRUE(names.contains("Quenby Q8")) << names.join(",").toStdString();
    EXPECT_FALSE(page->connectedCard()->isVisibleTo(&window));

    QPushButton* connectQuenby = connectButtonOf(*page, "QV-1001");
    ASSERT_NE(connectQuenby, nullptr);
    connectQuenby->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.connectBloc.isConnected(); }, 20000));
    QTest::qWait(10);
    EXPECT_TRUE(page->connectedCard()->isVisibleTo(&window));
    EXPECT_EQ(page->connectedCard()->findChild<QLabel*>("ConnectedDeviceName")->text(),
              "Quenby Q8");
    EXPECT_EQ(connectButtonOf(*page, "QV-1001")->text(), "CONNECTED");
    auto* card = page->connectedCard()->findChild<DeviceStatusCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->statusText(), "Connected");

    // A lock set from the card reaches the lock holder.
    QList<DeviceLockState> states;
    QObject listener;
    b.locks.listen(&listener, [&](const DeviceLockState& state) { states << state; });
    card->lockToggle()->segment(1)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty(); }, 20000));
    const QString id = *b.devices.device()->id;
    EXPECT_TRUE(std::get<DeviceLockChangedState>(states.back()).devicesLocked.value(id));
    EXPECT_TRUE(b.devices.isDeviceLocked(id));
    EXPECT_TRUE(value(b.repository.setDeviceLock(id, false)));

    page->connectedCard()->findChild<QPushButton*>("DisconnectButton")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.connectBloc.holds<DisconnectSuccessState>(); }, 20000));
    QTest::qWait(10);
    EXPECT_FALSE(page->connectedCard()->isVisibleTo(&window));
    testing_support::grabWidgetToPng(window, "connect_page_after_disconnect");
}

TEST_F(ConnectRoadTest, TypedStringsAreCheckedAndARefusalShowsARedNotice)
{
    Bench& b = bench();
    ShownPage shown(b, 900, 700);
    ConnectPage* page = shown.page;
    page->connectionStringField()->setText("daq.nd://127.0.0.1:99999");
    EXPECT_FALSE(page->connectStringButton()->isEnabled());
    EXPECT_EQ(page->connectionStringHint()->text(), "Invalid connection string");
    page->connectionStringField()->setText(axelor);
    EXPECT_TRUE(page->connectStringButton()->isEnabled());
    page->connectStringButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.connectBloc.holds<ConnectToDeviceFailedState>(); }, 20000));
    auto* notices = ui_kit::NoticeHost::of(page);
    EXPECT_TRUE(notices->isShowing());
    EXPECT_EQ(notices->text(), "Too many clients connected to the device.");
    EXPECT_EQ(notices->color(), ui_kit::NoticeColor::red);
    // The page started a discovery; it must end before the bench goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b.discoveryBloc.isRunning(); }, 20000));
}

TEST_F(ConnectRoadTest, AViewOnlyConnectShowsTheViewClientBadgeCompactUpTo500Pixels)
{
    Bench& b = bench();
    QWidget window;
    auto* badge = new ViewClientBadge(b.devices, &window);
    window.resize(501, 80);
    window.show();
    EXPECT_FALSE(badge->isShowingBadge());
    run(b.connectBloc.add(connectTo(axelor, ClientType::viewOnly)));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    EXPECT_TRUE(badge->isShowingBadge());
    EXPECT_FALSE(badge->isCompact());
    window.resize(500, 80);
    QTest::qWait(10);
    EXPECT_TRUE(badge->isCompact());
}

TEST_F(ConnectRoadTest, TheAlertShowsTheRedBarWhileTheConnectionIsLost)
{
    Bench& b = bench();
    QWidget window;
    window.resize(600, 400);
    auto* alert =
        new ConnectionAlert(new QLabel("content"), false, b.connectBloc, b.status, &window);
    alert->resize(600, 400);
    window.show();
    EXPECT_FALSE(alert->isShowingContent()) << "Please connect to a device";
    run(b.connectBloc.add(connectTo(quenby)));
    EXPECT_TRUE(alert->isShowingContent());
    EXPECT_FALSE(alert->isDisconnectedBarShown());
    ASSERT_TRUE(injectBenchFault("QV-1001", "ConnectionLost"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->isDisconnectedBarShown(); }, 20000));
    ASSERT_TRUE(injectBenchFault("QV-1001", "ConnectionRecovered"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert->isDisconnectedBarShown(); }, 20000));
}

// Every text the connected card shows, read from the widget tree.
QStringList cardTexts(ConnectPage& page)
{
    QStringList texts;
    for (const QLabel* label : page.connectedCard()->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST_F(ConnectRoadTest, TheConnectedCardHoldsOnlyTheLastDevicesTextsAfterEveryConnect)
{
    Bench& b = bench();
    ShownPage shown(b, 900, 900);
    QWidget& window = shown.window;
    ConnectPage* page = shown.page;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.discoveryBloc.isRunning(); }, 20000));

    QStringList seen;
    for (const QString& target : {quenby, QString(), vantor, gateway}) {
        if (target.isEmpty()) {
            page->connectedCardBody()->findChild<QPushButton*>("DisconnectButton")->click();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return b.connectBloc.holds<DisconnectSuccessState>(); }, 20000));
            QTest::qWait(10);
            EXPECT_FALSE(page->connectedCard()->isVisibleTo(&window));
            continue;
        }
        page->connectionStringField()->setText(target);
        page->connectStringButton()->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return b.connectBloc.isConnected() && b.devices.device() &&
                       b.devices.device()->deviceConnectionString == target;
            },
            20000))
            << failureOf(b.connectBloc).toStdString();
        QTest::qWait(10);
        const auto device = *b.devices.device();
        seen << device.deviceName.value_or("") << device.deviceSerialNumber.value_or("");
        const auto names = page->connectedCard()->findChildren<QLabel*>("ConnectedDeviceName");
        ASSERT_EQ(names.size(), 1) << target.toStdString();
        EXPECT_EQ(names[0]->text(), device.deviceName.value_or(""));
        // One body, with this device's texts alone.
        EXPECT_EQ(page->connectedCard()
                      ->findChildren<QWidget*>("ConnectedCardBody", Qt::FindDirectChildrenOnly)
                      .size(),
                  1);
        const QStringList texts = cardTexts(*page);
        for (const QString& earlier : seen.mid(0, seen.size() - 2)) {
            for (const QString& shown : texts)
                EXPECT_FALSE(shown.contains(earlier))
                    << shown.toStdString() << " still shows " << earlier.toStdString();
        }
        EXPECT_TRUE(texts.contains(QStringLiteral("%1 · %2").arg(
            device.deviceModel.value_or(""), device.deviceSerialNumber.value_or(""))))
            << texts.join(" | ").toStdString();
    }
    EXPECT_EQ(seen.size(), 6);
    EXPECT_EQ(b.devices.device()->deviceSerialNumber, "QV-GW01");
    testing_support::grabWidgetToPng(window, "connect_page_third_connect");
}

TEST_F(ConnectRoadTest, AFailedConnectNamesThePluginsReasonAndTheDeviceDisconnectedFirst)
{
    Bench& b = bench();
    ShownPage shown(b, 900, 700);
    QWidget& window = shown.window;
    ConnectPage* page = shown.page;
    auto* notices = ui_kit::NoticeHost::of(page);
    const QString nobody = QStringLiteral("daq.nd://127.0.0.9:7999");
    const QString reason =
        QStringLiteral("Failed to connect to the device. Error: Error connecting to device: ");

    page->connectionStringField()->setText(nobody);
    page->connectStringButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.connectBloc.holds<ConnectToDeviceFailedState>(); }, 20000));
    EXPECT_TRUE(notices->text().startsWith(reason)) << notices->text().toStdString();
    EXPECT_TRUE(notices->text().contains(nobody)) << "the plug-in's message names the address";
    EXPECT_EQ(notices->color(), ui_kit::NoticeColor::red);

    run(b.connectBloc.add(connectTo(quenby)));
    ASSERT_TRUE(b.connectBloc.isConnected());
    page->connectStringButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.connectBloc.holds<ConnectToDeviceFailedState>(); }, 20000));
    EXPECT_TRUE(notices->text().startsWith("Quenby Q8 was disconnected first. " + reason))
        << notices->text().toStdString();
    EXPECT_FALSE(page->connectedCard()->isVisibleTo(&window));
    QTest::qWait(10);
    // The rows made behind the connecting view are laid out whole once shown.
    for (QWidget* row : page->deviceRows())
        EXPECT_GE(row->height(), row->minimumSizeHint().height())
            << row->property("serialNumber").toString().toStdString();
    testing_support::grabWidgetToPng(window, "connect_page_failed_after_disconnect");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b.discoveryBloc.isRunning(); }, 20000));
}

TEST_F(ConnectRoadTest, ARefusedDisconnectKeepsTheCardWithItsDeviceUntilOneSucceeds)
{
    Bench& b = bench();
    ShownPage shown(b, 900, 900);
    QWidget& window = shown.window;
    ConnectPage* page = shown.page;
    run(b.connectBloc.add(connectTo(quenby)));
    ASSERT_TRUE(b.connectBloc.isConnected());
    auto* notices = ui_kit::NoticeHost::of(page);
    const auto cardName = [&] {
        const auto* name = page->connectedCard()->findChild<QLabel*>("ConnectedDeviceName");
        return page->connectedCard()->isVisibleTo(&window) && name ? name->text() : QString();
    };

    // While it runs the card is busy: nothing on it takes input.
    bool busyShown = false;
    QObject listener;
    b.connectBloc.listen(&listener, [&](const ConnectState& state) {
        if (!std::holds_alternative<DisconnectLoadingState>(state))
            return;
        QWidget* body = page->connectedCardBody();
        auto* button = body->findChild<QPushButton*>("DisconnectButton");
        busyShown = button->text() == "DISCONNECTING…" && !button->isEnabled() &&
                    body->findChild<QProgressBar*>("DisconnectingProgress") != nullptr &&
                    !body->findChild<DeviceStatusCard*>()->isEnabled();
    });

    // Every refusal is told, and then the bloc holds the still-connected device again.
    int refusals = 0;
    b.connectBloc.listen(&listener, [&](const ConnectState& state) {
        if (std::holds_alternative<DisconnectFailedState>(state) ||
            std::holds_alternative<ConnectToDeviceFailedState>(state))
            ++refusals;
    });

    // Refused by the user's DISCONNECT.
    ASSERT_TRUE(injectBenchFault("QV-1001", "RefuseDisconnect"));
    page->connectedCardBody()->findChild<QPushButton*>("DisconnectButton")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return refusals == 1 && b.connectBloc.isConnected(); }, 20000));
    QTest::qWait(10);
    const auto* kept = b.connectBloc.stateAs<ConnectToDeviceSuccessState>();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->device.deviceSerialNumber, "QV-1001");
    EXPECT_TRUE(busyShown);
    EXPECT_EQ(notices->text(), "Failed to disconnect from the device. The device refused to "
                               "disconnect.");
    EXPECT_EQ(notices->color(), ui_kit::NoticeColor::red);
    EXPECT_EQ(cardName(), "Quenby Q8");
    EXPECT_TRUE(
        page->connectedCardBody()->findChild<QPushButton*>("DisconnectButton")->isEnabled());
    EXPECT_EQ(connectButtonOf(*page, "QV-1001")->text(), "CONNECTED");
    testing_support::grabWidgetToPng(window, "connect_page_refused_disconnect");

    // Refused by the disconnect that a connect to another device runs first.
    ASSERT_TRUE(injectBenchFault("QV-1001", "RefuseDisconnect"));
    page->connectionStringField()->setText(vantor);
    page->connectStringButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return refusals == 2 && b.connectBloc.isConnected(); }, 20000));
    QTest::qWait(10);
    EXPECT_EQ(notices->text(), "Failed to disconnect from the current device. The device refused "
                               "to disconnect.");
    EXPECT_EQ(cardName(), "Quenby Q8");
    EXPECT_EQ(b.devices.device()->deviceSerialNumber, "QV-1001");

    // The next one goes through, and the card with it.
    page->connectedCardBody()->findChild<QPushButton*>("DisconnectButton")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.connectBloc.holds<DisconnectSuccessState>(); }, 20000));
    QTest::qWait(10);
    EXPECT_EQ(cardName(), QString());
    EXPECT_FALSE(b.devices.device());
    const auto locks = value(b.repository.getDevicesLocked());
    ASSERT_TRUE(locks);
    EXPECT_TRUE(locks->isEmpty()) << "nothing is left connected";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b.discoveryBloc.isRunning(); }, 20000));
}

TEST_F(ConnectRoadTest, ThePageShowsTheConnectingViewAndTheDisconnectedBar)
{
    Bench& b = bench();
    ShownPage shown(b, 900, 800);
    QWidget& window = shown.window;
    ConnectPage* page = shown.page;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.discoveryBloc.holds<DiscoverySuccessState>(); }, 20000));
    EXPECT_TRUE(page->alert()->isShowingContent()) << "the page shows while not connected";
    bool connectingShown = false;
    QObject listener;
    b.connectBloc.listen(&listener, [&](const ConnectState& state) {
        if (std::holds_alternative<ConnectToDeviceLoadingState>(state)) {
            connectingShown = page->alert()->isShowingConnecting();
            testing_support::grabWidgetToPng(window, "connect_page_connecting");
        }
    });
    connectButtonOf(*page, "QV-1001")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.connectBloc.isConnected(); }, 20000));
    EXPECT_TRUE(connectingShown);
    EXPECT_TRUE(page->alert()->isShowingContent());
    EXPECT_FALSE(page->alert()->isDisconnectedBarShown());
    ASSERT_TRUE(injectBenchFault("QV-1001", "ConnectionLost"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->alert()->isDisconnectedBarShown(); }, 20000));
    EXPECT_EQ(page->alert()->disconnectedBar()->text(), "DEVICE DISCONNECTED");
    QTest::qWait(10);
    testing_support::grabWidgetToPng(window, "connect_page_connection_lost");
    ASSERT_TRUE(injectBenchFault("QV-1001", "ConnectionRecovered"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->alert()->isDisconnectedBarShown(); }, 20000));
}

TEST_F(ConnectRoadTest, TheListsConnectUsesThePagesVisibleClientType)
{
    Bench& b = bench();
    ShownPage shown(b, 900, 800);
    QWidget& window = shown.window;
    ConnectPage* page = shown.page;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.discoveryBloc.holds<DiscoverySuccessState>(); }, 20000));
    QTest::qWait(10);
    EXPECT_TRUE(page->clientTypeChoice()->isVisibleTo(&window));
    const QRect choice = page->clientTypeChoice()->geometry();
    EXPECT_LT(page->clientTypeChoice()->mapTo(&window, QPoint()).y(),
              page->connectionStringField()->mapTo(&window, QPoint()).y())
        << "above both ways of connecting, not inside one of them";
    EXPECT_GT(choice.width(), 0);
    page->clientTypeChoice()->setCurrentIndex(
        page->clientTypeChoice()->findData(static_cast<int>(ClientType::viewOnly)));
    connectButtonOf(*page, "QV-1002")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.connectBloc.isConnected(); }, 20000))
        << failureOf(b.connectBloc).toStdString();
    EXPECT_EQ(b.devices.device()->clientType, ClientType::viewOnly);
}

TEST_F(ConnectRoadTest, AViewOnlySessionDrawsItsTogglesDisabledAndTheBadgeAtItsTextsSize)
{
    Bench& b = bench();
    ShownPage shown(b, 900, 900);
    QWidget& window = shown.window;
    ConnectPage* page = shown.page;
    run(b.connectBloc.add(connectTo(axelor, ClientType::viewOnly)));
    ASSERT_TRUE(b.connectBloc.isConnected()) << failureOf(b.connectBloc).toStdString();
    auto* card = page->connectedCard()->findChild<DeviceStatusCard*>();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return card->operationModeToggle()->selectedIndex() >= 0; }, 20000));
    QTest::qWait(10);
    for (ui_kit::PillToggleBase* toggle : {card->lockToggle(), card->operationModeToggle()}) {
        EXPECT_FALSE(toggle->isEnabled());
        const int selected = toggle->selectedIndex();
        ASSERT_GE(selected, 0);
        const QString style = toggle->segment(selected)->styleSheet();
        EXPECT_TRUE(style.contains(ui_kit::colors::disabledFill.name())) << style.toStdString();
        EXPECT_FALSE(style.contains(ui_kit::colors::primary.name())) << style.toStdString();
    }
    auto* badge = page->connectedCard()->findChild<ViewClientBadge*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isShowingBadge());
    EXPECT_EQ(badge->size(), badge->sizeHint());
    testing_support::grabWidgetToPng(window, "connect_page_view_only");
}

TEST_F(ConnectRoadTest, NarrowWindowsNeitherClipNorScrollSideways)
{
    Bench& b = bench();
    run(b.connectBloc.add(connectTo(quenby)));
    ASSERT_TRUE(b.connectBloc.isConnected());
    for (const int width : {480, 640, 1280}) {
        ShownPage shown(b, width, 1000);
        QWidget& window = shown.window;
        ConnectPage* page = shown.page;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !b.discoveryBloc.isRunning(); }, 20000));
        auto* card = page->connectedCard()->findChild<DeviceStatusCard*>();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return card->operationModeToggle()->selectedIndex() >= 0; }, 20000));
        QTest::qWait(20);
        EXPECT_EQ(page->isNarrow(), width <= ConnectPage::kNarrowUpTo) << width;
        auto* body = page->findChild<QWidget*>("ConnectPageBody");
        EXPECT_LE(body->width(), width) << width;
        EXPECT_LE(body->layout()->minimumSize().width(), width) << width;
        // Every button shows its whole label.
        for (const QPushButton* button : page->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(&window) || button->text().isEmpty())
                continue;
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                << width << " " << button->text().toStdString();
            EXPECT_LE(button->mapTo(&window, QPoint(button->width(), 0)).x(), width)
                << width << " " << button->text().toStdString();
        }
        testing_support::grabWidgetToPng(window, QStringLiteral("connect_page_%1px").arg(width));
    }
}

} // namespace
