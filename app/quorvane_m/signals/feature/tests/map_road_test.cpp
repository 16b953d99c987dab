// The map instrument fed by the real live data hub over the bridge, plug-in
// and bench device QV-1001 ("Navigation0") on its manual clock, with tiles
// from the loopback server that the app's command line names.

#include "live_road.h"
#include "map_server.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/map/map_instrument_view.h"
#include "quorvane/map/map_settings.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using bridge_test::advanceBenchClock;
using live_road::Road;
using live_road::run;
using live_road::waitFor;
using namespace std::chrono_literals;

TEST(MapRoad, TheMapFollowsTheBenchsNavigationGroup)
{
    map_test::MapServer server;
    const map::MapSettings saved = map::mapSettings();
    {
        Road road(false, {}, {"--map-tiles", server.tileTemplate()});
        ASSERT_TRUE(road.connected);
        ASSERT_EQ(map::mapSettings().tileUrlTemplate, server.tileTemplate());
        std::vector<std::string> ids;
        for (const auto& info : road.catalogue().signalList())
            if (info.id.find("/Navigation0/") != std::string::npos)
                ids.push_back(info.id);
        ASSERT_GE(ids.size(), 8u);

        auto& hub = road.hub();
        map::MapWidget::Fields fields;
        fields.signalIds = ids;
        fields.id = "map_road";
        fields.name = "Route";
        fields.showLegend = true;
        fields.colors.insert({"Navigation0", 0xFFF44336});
        fields.lineThickness.insert({"Navigation0", 2});
        fields.showPaths.insert({"Navigation0", true});
        std::vector<std::shared_ptr<const instruments::ControlWidget>> savedLive;
        instruments::ControlWidgetCallbacks callbacks;
        // What the instrument's subscription does: the channel, the polled
        // signals, one recorder subscription each, the resolved records.
        callbacks.initializeWidgetFunction = [&](common::InstrumentDataController& channel,
                                                 const instruments::ControlWidget& widget) {
            hub.sendController(widget.id(), &channel);
            hub.addWidgetSignals(widget.signalIds(), widget.id());
            std::vector<common::SignalInfo> infos;
            for (const auto& id : widget.signalIds()) {
                EXPECT_TRUE(
                    run(hub.subscribeToSignal(id, widget.id(), common::DataType::recorder, 0)));
                if (const auto info = road.catalogue().getSignalById(id))
                    infos.push_back(*info);
            }
            return infos;
        };
        callbacks.changeWidgetLive = [&](std::shared_ptr<const instruments::ControlWidget> w) {
            savedLive.push_back(std::move(w));
        };
        auto record = std::make_shared<map::MapWidget>(fields, nullptr, callbacks);
        map::MapInstrumentView view(record, road.app->tileCache());
        view.resize(400, 360);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_TRUE(view.isStarted());
        ASSERT_TRUE(road.waitForTheConnectsRefresh());
        // The header alone before the first fix.
        EXPECT_EQ(view.mapView(), nullptr);
        EXPECT_FALSE(view.speedRow()->isVisible());

        const auto poll = [&] {
            road.signalsLayer->pollMerger().request(signals_feature::PollMerger::kLiveDataPoller,
                                                    road.catalogue().signalList(),
                                                    road.hub().polledSignals());
        };
        for (int step = 0; step < 40 && !view.mapView(); ++step) {
            ASSERT_TRUE(advanceBenchClock(200ms));
            poll();
            waitFor([&] { return view.mapView() != nullptr; }, 300ms);
        }
        ASSERT_NE(view.mapView(), nullptr);
        ASSERT_TRUE(view.lastPosition());
        const auto first = *view.lastPosition();
        EXPECT_EQ(view.mapView()->camera().zoom, 15.0);
        EXPECT_NEAR(view.mapView()->camera().center.latitude, first.latitude, 1e-9);
        EXPECT_TRUE(view.speedRow()->text().startsWith("Velocity: "));
        EXPECT_TRUE(view.positionRow()->text().startsWith("Lat: "));
        EXPECT_NE(view.card()->headerLead(), nullptr);
        // The tiles around the fix come from the server named at start-up, with
        // the app identifier as the user agent.
        ASSERT_TRUE(map_test::pumpUntil([&] { return server.hits("/tiles/15/") > 0; }))
            << "no tile request reached " << server.tileTemplate().toStdString();
        for (const auto& request : server.stats().value("requests").toArray())
            EXPECT_EQ(request.toObject().value("userAgent").toString(),
                      map::mapSettings().appIdentifier);

        // A tap stops following and stores the zoom.
        view.mapView()->moveCamera(view.mapView()->camera().center, 14.0);
        QTest::mouseClick(view.mapView(), Qt::LeftButton, {}, {60, 120});
        EXPECT_FALSE(view.isFollowing());
        EXPECT_EQ(view.mapRecord().mapRepository()->zoom(), 14.0);
        EXPECT_EQ(savedLive.size(), 1u);
        view.resumeFollowing();
        EXPECT_TRUE(view.isFollowing());
        view.toggleHeadingUp();
        const auto& fix = view.mapRecord().mapRepository()->currentFixes().begin()->second;
        const double expected = std::fmod(360.0 - fix.trackAngle + 360.0, 360.0);
        EXPECT_NEAR(view.mapView()->camera().rotation, expected, 1e-9);
        hub.removeWidget("map_road");
    }
    map::setMapSettings(saved);
}

} // namespace
