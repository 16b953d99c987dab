// What the running app does over its life beyond one screen, over the real
// bridge, plug-in and bench device QV-1001: the catalogue follows the device's
// structure, and quitting lets the device go.

#include "live_road.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"
#include "quorvanem/common/instrument_data_controller.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using bridge_test::advanceBenchClock;
using bridge_test::benchClientCount;
using live_road::Road;
using live_road::run;
using live_road::waitFor;
using namespace signals_feature;
using namespace std::chrono_literals;

bool catalogueHolds(const SignalInfoList& catalogue, const QString& blockLocalId)
{
    const std::string wanted = "/" + blockLocalId.toStdString() + "/";
    return std::any_of(catalogue.begin(), catalogue.end(), [&](const common::SignalInfo& info) {
        return info.id.find(wanted) != std::string::npos;
    });
}

TEST(CatalogueRoad, ABlockAddedOnTheDeviceReachesTheCatalogueWithoutAReload)
{
    Road road;
    ASSERT_TRUE(road.connected);
    const auto device = road.connection->devices().device();
    ASSERT_TRUE(device && device->id);

    std::vector<SignalInfoList> updates;
    QObject::connect(&road.bloc(), &SignalsBloc::signalEvents,
                     [&](const SignalEventMessage& message) {
                         if (const auto* update = std::get_if<SignalsUpdateMessage>(&message))
                             updates.push_back(update->signalList);
                     });
    int statesSeen = 0;
    road.bloc().listen(&road.bloc(), [&](const SignalsState&) { ++statesSeen; });

    std::optional<QString> added;
    ASSERT_TRUE(run([](bridge::OpenDAQFlutter& facade, QString parent,
                       std::optional<QString>& out) -> QCoro::Task<> {
        out = co_await facade.addFunctionBlock(parent, QStringLiteral("QNSystemMonitor"));
    }(road.facade(), *device->id, added)));
    ASSERT_TRUE(added && !added->isEmpty());
    const QString localId = added->section('/', -1);
    ASSERT_FALSE(catalogueHolds(road.catalogue().signalList(), localId));

    // The device's structure changed: the catalogue is read again and published.
    ASSERT_TRUE(waitFor([&] {
        return !updates.empty() && catalogueHolds(updates.back(), localId);
    })) << "no update names the signals of "
        << localId.toStdString();
    EXPECT_TRUE(catalogueHolds(road.catalogue().signalList(), localId));
    EXPECT_EQ(updates.back().size(), road.catalogue().signalList().size());
    EXPECT_EQ(statesSeen, 0) << "an update emits no state";
}

TEST(ShutDownRoad, QuittingWhileConnectedAndPollingLetsTheDeviceGo)
{
    Road road(true);
    ASSERT_TRUE(road.connected);
    ASSERT_EQ(benchClientCount("QV-1001"), 1);

    // Polling as on the live page: a meter on AI1 fed by the fetch loop, and
    // the system-monitor row's poll that the connect started.
    const std::string ai1 = road.signalEndingWith("/AI1/Sig/AI1");
    ASSERT_FALSE(ai1.empty());
    common::InstrumentDataController meter;
    int deliveries = 0;
    QObject::connect(&meter, &common::InstrumentDataController::delivered,
                     [&](const common::InstrumentData&) { ++deliveries; });
    auto& hub = road.hub();
    hub.sendController("meter", &meter);
    hub.addWidgetSignals({ai1}, "meter");
    ASSERT_TRUE(run(hub.subscribeToSignal(ai1, "meter", common::DataType::avg, 1'000'000)));
    ASSERT_TRUE(road.waitForTheConnectsRefresh());
    hub.fetchData();
    ASSERT_TRUE(waitFor([&] {
        advanceBenchClock(50ms);
        return deliveries > 1;
    }));
    ASSERT_TRUE(hub.isRunning());
    const auto& row = road.systemMonitor->cubit().systemMonitorRowRepository();
    ASSERT_TRUE(row.hasTimer());

    bool disconnectedSignal = false;
    QObject::connect(&road.connection->connectBloc(), &connection::ConnectBloc::disconnected,
                     [&] { disconnectedSignal = true; });
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();

    EXPECT_TRUE(road.app->shutDown().hasRun());
    EXPECT_EQ(benchClientCount("QV-1001"), 0) << "the bench saw the disconnect";
    EXPECT_FALSE(road.connection->devices().device().has_value());
    EXPECT_FALSE(hub.isRunning());
    EXPECT_FALSE(row.hasTimer());
    EXPECT_FALSE(road.facade().hasPendingRequests()) << "no request is left pending";
    EXPECT_FALSE(disconnectedSignal) << "quitting rebuilds no page";

    // The worker has ended: a later request fails at once.
    bool refused = false;
    EXPECT_TRUE(run(
        [](bridge::OpenDAQFlutter& facade, bool& out) -> QCoro::Task<> {
            try {
                co_await facade.getDevicesLocked();
            } catch (const std::exception&) {
                out = true;
            }
        }(road.facade(), refused),
        1s));
    EXPECT_TRUE(refused);
}

} // namespace
