#include "map_server.h"
#include "map_test_support.h"
#include "quorvane/map/map_view.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

using map::LatLng;
using map::MapEventKind;

class MapViewTest : public testing::Test
{
protected:
    map_test::MapServer server;
    QTemporaryDir support;
    // Moved by hand: the provider's failure memory lasts a minute.
    common::ManualClock clock{common::WallTime{} + std::chrono::seconds(1'700'000'000)};
    map::TileCacheService cache{[path = support.path()] { return path; }, clock};
    map::CachedTileProvider provider{server.tileTemplate(), "test.agent", cache, clock};

    std::unique_ptr<map::MapView> makeView(map::MapViewCamera camera, double maxZoom = 24.5)
    {
        map::MapViewOptions options;
        options.maxZoom = maxZoom;
        auto view = std::make_unique<map::MapView>(provider, options, camera);
        view->resize(640, 480);
        return view;
    }

    std::vector<MapEventKind> kinds(QSignalSpy& spy)
    {
        std::vector<MapEventKind> seen;
        for (const auto& arguments : spy)
            seen.push_back(arguments.at(0).value<MapEventKind>());
        return seen;
    }
};

TEST_F(MapViewTest, ProjectionRoundTripsAtFractionalZoomAndRotation)
{
    const auto view = makeView({{48.2, 16.37}, 12.3, 37.0});
    for (const QPointF screen : {QPointF(0, 0), QPointF(320, 240), QPointF(611.5, 17.25)}) {
        const QPointF back = view->toScreen(view->toLatLng(screen));
        EXPECT_NEAR(back.x(), screen.x(), 1e-6);
        EXPECT_NEAR(back.y(), screen.y(), 1e-6);
    }
    const LatLng centre = view->toLatLng({320, 240});
    EXPECT_NEAR(centre.latitude, 48.2, 1e-9);
    EXPECT_NEAR(centre.longitude, 16.37, 1e-9);
    // Clockwise: north of the centre lies up and to the right at 37°.
    const QPointF north = view->toScreen({48.21, 16.37});
    EXPECT_GT(north.x(), 320);
    EXPECT_LT(north.y(), 240);
    // 270° puts east up.
    view->rotateCamera(270);
    const QPointF east = view->toScreen({48.2, 16.38});
    EXPECT_NEAR(east.x(), 320, 1e-6);
    EXPECT_LT(east.y(), 240);
}

TEST_F(MapViewTest, VisibleBoundsAreTheBoxOfTheRotatedCorners)
{
    const auto view = makeView({{10.0, 20.0}, 10.0, 30.0});
    const auto bounds = view->visibleBounds();
    ASSERT_TRUE(bounds);
    double north = -90, south = 90, east = -180, west = 180;
    for (const QPointF corner :
         {QPointF(0, 0), QPointF(640, 0), QPointF(0, 480), QPointF(640, 480)}) {
        const LatLng at = view->toLatLng(corner);
        north = std::max(north, at.latitude);
        south = std::min(south, at.latitude);
        east = std::max(east, at.longitude);
        west = std::min(west, at.longitude);
    }
    EXPECT_NEAR(bounds->north, north, 1e-9);
    EXPECT_NEAR(bounds->south, south, 1e-9);
    EXPECT_NEAR(bounds->east, east, 1e-9);
    EXPECT_NEAR(bounds->west, west, 1e-9);
    const auto straight = makeView({{10.0, 20.0}, 10.0, 0.0})->visibleBounds();
    EXPECT_GT(bounds->north - bounds->south, straight->north - straight->south);
    // Never laid out.
    map::MapView unsized(provider, {}, {});
    EXPECT_FALSE(unsized.visibleBounds());
}

TEST_F(MapViewTest, EachInputReportsItsKind)
{
    const auto view = makeView({{10.0, 20.0}, 10.0, 0.0});
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QSignalSpy spy(view.get(), &map::MapView::cameraChanged);

    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::vector<MapEventKind> expected;
        double zoomChange;
    };
    const std::unique_ptr<QPointingDevice> touchDevice(QTest::createTouchDevice());
    QPointingDevice* touch = touchDevice.get();
    const std::vector<Case> cases{
        {"wheel",
         [&] {
             QWheelEvent wheel(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(),
                               QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                               false);
             QCoreApplication::sendEvent(view.get(), &wheel);
         },
         {MapEventKind::scrollWheelZoom},
         0.5},
        {"double click",
         [&] {
             QTest::mouseDClick(view.get(), Qt::LeftButton, {}, {200, 200});
         },
         {MapEventKind::doubleTapZoom},
         1.0},
        {"tap",
         [&] {
             QTest::mousePress(view.get(), Qt::LeftButton, {}, {300, 300});
             QTest::mouseMove(view.get(), {303, 302});
             QTest::mouseRelease(view.get(), Qt::LeftButton, {}, {303, 302});
         },
         {MapEventKind::tap},
         0.0},
        // A parent that takes the drag over ends the press far outside: no tap.
        {"press ended outside",
         [&] {
             QTest::mousePress(view.get(), Qt::LeftButton, {}, {300, 300});
             QTest::mouseMove(view.get(), {304, 302});
             QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-100000, -100000),
                                 view->mapToGlobal(QPointF(-100000, -100000)), Qt::LeftButton,
                                 Qt::NoButton, Qt::NoModifier);
             QCoreApplication::sendEvent(view.get(), &release);
         },
         {},
         0.0},
        {"drag",
         [&] {
             QTest::mousePress(view.get(), Qt::LeftButton, {}, {300, 300});
             QTest::mouseMove(view.get(), {340, 300});
             QTest::mouseRelease(view.get(), Qt::LeftButton, {}, {340, 300});
         },
         {MapEventKind::drag, MapEventKind::dragEnd},
         0.0},
        {"pinch",
         [&] {
             QTest::touchEvent(view.get(), touch).press(0, {200, 200}).press(1, {300, 200});
             QTest::touchEvent(view.get(), touch).move(0, {150, 200}).move(1, {350, 200});
             QTest::touchEvent(view.get(), touch).release(0, {150, 200}).release(1, {350, 200});
         },
         {MapEventKind::multiFingerUpdate, MapEventKind::multiFingerEnd},
         1.0},
        {"controller",
         [&] {
             view->moveCamera({11.0, 21.0}, view->camera().zoom);
         },
         {MapEventKind::programmatic},
         0.0},
    };
    for (const Case& one : cases) {
        spy.clear();
        const double before = view->camera().zoom;
        one.act();
        EXPECT_EQ(kinds(spy), one.expected) << one.what;
        EXPECT_NEAR(view->camera().zoom - before, one.zoomChange, 1e-6) << one.what;
    }
}

TEST_F(MapViewTest, WheelZoomKeepsThePointUnderTheCursor)
{
    const auto view = makeView({{10.0, 20.0}, 10.0, 30.0});
    const LatLng under = view->toLatLng({100, 80});
    QWheelEvent wheel(QPointF(100, 80), QPointF(100, 80), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &wheel);
    const QPointF after = view->toScreen(under);
    EXPECT_NEAR(after.x(), 100, 1e-6);
    EXPECT_NEAR(after.y(), 80, 1e-6);
}

TEST_F(MapViewTest, FitsBoxesAndCapsTinyOnes)
{
    const auto view = makeView({{0.0, 0.0}, 3.0, 0.0});
    view->fitCamera(map::LatLngBounds{10.5, 10.0, 20.5, 20.0}, 40, 18);
    const auto shown = view->visibleBounds();
    ASSERT_TRUE(shown);
    EXPECT_LE(shown->south, 10.0);
    EXPECT_GE(shown->north, 10.5);
    EXPECT_LE(shown->west, 20.0);
    EXPECT_GE(shown->east, 20.5);
    // The box's corners lie at least the margin inside the view.
    const QPointF nw = view->toScreen({10.5, 20.0});
    const QPointF se = view->toScreen({10.0, 20.5});
    EXPECT_GE(std::min(nw.x(), nw.y()), 40 - 1e-6);
    EXPECT_LE(se.x(), 600 + 1e-6);
    EXPECT_LE(se.y(), 440 + 1e-6);
    EXPECT_NEAR(std::max(se.x() - nw.x() - 560, se.y() - nw.y() - 400), 0.0, 1e-6);

    view->fitCamera(map::LatLngBounds{10.00001, 10.0, 20.00001, 20.0}, 40, 18);
    EXPECT_DOUBLE_EQ(view->camera().zoom, 18.0);
    EXPECT_NEAR(view->camera().center.latitude, 10.000005, 1e-7);
}

TEST_F(MapViewTest, AFailedTileIsReportedOnceAndAskedForAgainOnlyAfterAMinute)
{
    // Zoom 0 over a wide view shows only tile 0/0/0.
    const auto view = makeView({{0.0, 0.0}, 0.0, 0.0});
    server.script(QJsonArray{QJsonObject{{"match", "/tiles/0/0/0"}, {"status", 500}}});
    QSignalSpy failed(view.get(), &map::MapView::tileFailed);
    QSignalSpy arrived(view.get(), &map::MapView::tileArrived);
    view->grab();
    EXPECT_EQ(view->tileRequests(), 1);
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_EQ(failed.at(0).at(3).toString(), "HTTP 500");
    EXPECT_EQ(view->pendingTiles(), 0);
    // Frame after frame within the minute: the provider would answer from its failure memory,
    // so the view neither asks nor reports the failure again.
    for (int frame = 0; frame < 20; ++frame) {
        clock.advance(std::chrono::milliseconds(2900));
        view->grab();
    }
    QTest::qWait(50);
    EXPECT_EQ(view->tileRequests(), 1);
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(server.hits(), 1);
    // Once the minute is over the next frame asks again, and the server now answers.
    clock.advance(std::chrono::seconds(2));
    view->grab();
    EXPECT_EQ(view->tileRequests(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() == 1; }, 20000));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(view->hasImage(server.tileUrl(0, 0, 0)));
}

TEST_F(MapViewTest, DeepZoomsScaleZoomTwentyTiles)
{
    const auto view = makeView({{48.2, 16.37}, 24.0, 30.0});
    const auto tiles = view->visibleTiles();
    ASSERT_FALSE(tiles.empty());
    EXPECT_LE(tiles.size(), 4u);
    for (const auto& tile : tiles)
        EXPECT_EQ(tile.z, 20);
    QSignalSpy arrived(view.get(), &map::MapView::tileArrived);
    view->grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() == int(tiles.size()); }, 20000));
    for (const QString& line : server.requestLines())
        EXPECT_TRUE(line.contains("/tiles/20/")) << line.toStdString();
    EXPECT_EQ(view->pendingTiles(), 0);
    for (const auto& tile : tiles)
        EXPECT_TRUE(view->hasImage(server.tileUrl(20, int(tile.x), int(tile.y))));
}

TEST_F(MapViewTest, NothingOutsideTheGrid)
{
    const auto view = makeView({{0.0, 0.0}, 0.0, 45.0});
    view->resize(2000, 2000);
    const auto tiles = view->visibleTiles();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].z, 0);
    view->moveCamera({0.0, 0.0}, 1.4);
    EXPECT_EQ(view->visibleTiles().size(), 4u);
}

} // namespace
