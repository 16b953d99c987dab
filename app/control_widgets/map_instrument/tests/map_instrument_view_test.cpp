/*
 * Runs a real map view against a test tile server and checks its camera, header, text rows,
 * buttons and drawn pixels. A test calls open to show a view on a fresh record, then feed to send
 * one fix through the view's data channel. Both take their signal ids from infos, so the live data
 * matches the record. The map settings are global: SetUp points them at the server and TearDown
 * puts the saved ones back.
 */
#include "map_server.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/map/attribution.h"
#include "quorvane/map/map_instrument_view.h"
#include "quorvane/map/map_settings.h"
#include "quorvane/testing/widget_grab.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

std::vector<common::SignalInfo> navigationGroup()
{
    // feed assigns its values by position, so this order must match the one there. The name also
    // ends the id.
    const std::pair<const char*, const char*> rows[] = {
        {"Latitude", "°"},    {"Longitude", "°"}, {"Altitude", "m"},       {"NMEA status", ""},
        {"Track angle", "°"}, {"UTC time", "s"},  {"Used satellites", ""}, {"Velocity", "m/s"}};
    std::vector<common::SignalInfo> infos;
    for (const auto& [name, unit] : rows) {
        common::SignalInfo info;
        info.id = std::string("/dev/IO/Navigation0/Sig/") + name;
        info.name = name;
        info.unit = unit;
        info.color = 0xFF00FF00;
        infos.push_back(info);
    }
    return infos;
}

class MapInstrumentViewTest : public testing::Test
{
protected:
    map_test::MapServer server;
    // Filled while the fixture is constructed, before SetUp replaces the global settings.
    map::MapSettings saved = map::mapSettings();
    QTemporaryDir support;
    // Takes its path from support, so support has to be declared before it.
    map::TileCacheService cache{[path = support.path()] {
        return path;
    }};
    std::vector<common::SignalInfo> infos = navigationGroup();
    std::vector<std::shared_ptr<const instruments::ControlWidget>> savedLive;
    // Declared last, so that it would be destroyed before the cache and the records' data it
    // depends on.
    std::unique_ptr<map::MapInstrumentView> view;

    void SetUp() override
    {
        map::MapSettings settings = saved;
        settings.tileUrlTemplate = server.tileTemplate();
        map::setMapSettings(settings);
    }
    void TearDown() override
    {
        // The view goes while the server and cache still exist, and pending events run before the
        // old settings return.
        view.reset();
        testing_support::drainEvents();
        map::setMapSettings(saved);
    }

    // The null repository makes the widget create its own, so each record starts without fixes and
    // at the default zoom.
    std::shared_ptr<map::MapWidget> record(bool showTitle, bool showLegend, std::uint32_t color)
    {
        map::MapWidget::Fields fields;
        for (const auto& info : infos)
            fields.signalIds.push_back(info.id);
        fields.id = "map_1";
        fields.name = "Route";
        fields.showTitle = showTitle;
        fields.showLegend = showLegend;
        fields.colors.insert({"Navigation0", color});
        fields.lineThickness.insert({"Navigation0", 3});
        fields.showPaths.insert({"Navigation0", true});
        instruments::ControlWidgetCallbacks callbacks;
        callbacks.initializeWidgetFunction = [this](common::InstrumentDataController&,
                                                    const instruments::ControlWidget&) {
            return infos;
        };
        // Keeps each record the view hands over, so tests can count the saves.
        callbacks.changeWidgetLive = [this](std::shared_ptr<const instruments::ControlWidget> w) {
            savedLive.push_back(std::move(w));
        };
        return std::make_shared<map::MapWidget>(fields, nullptr, callbacks);
    }
    void open(bool showTitle = false, bool showLegend = true, std::uint32_t color = 0xFFF44336)
    {
        view =
            std::make_unique<map::MapInstrumentView>(record(showTitle, showLegend, color), cache);
        view->resize(400, 360);
        view->show();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // One fix: latitude, longitude, altitude, status, angle, utc, satellites, velocity.
    void feed(double latitude, double longitude, double angle, double utc = 1.0)
    {
        // The fixed values are altitude 250.26, status 1, 7 satellites and velocity 12.345. Tests
        // that send a second fix pass a later UTC time.
        const double values[] = {latitude, longitude, 250.26, 1, angle, utc, 7, 12.345};
        common::LiveData data;
        for (std::size_t i = 0; i < infos.size(); ++i)
            data.insert(
                {infos[i].id, common::SignalBatch::linear(std::vector<double>{values[i]}, 0, 1)});
        view->dataChannel().add(common::InstrumentData(data));
    }
};

// Goes through the view's life in order: no map before data, following the fixes, following
// stopped by a tap, then resumed. Each stage builds on the camera the one before it left.
TEST_F(MapInstrumentViewTest, ShowsTheHeaderAloneUntilTheFirstFixThenFollowsIt)
{
    open();
    EXPECT_EQ(view->mapView(), nullptr);
    EXPECT_FALSE(view->speedRow()->isVisible());
    EXPECT_NE(view->card()->headerLead(), nullptr);

    feed(48.2, 16.37, 0);
    ASSERT_NE(view->mapView(), nullptr);
    EXPECT_TRUE(view->speedRow()->isVisible());
    EXPECT_EQ(view->mapView()->camera().zoom, 15.0);
    EXPECT_NEAR(view->mapView()->camera().center.latitude, 48.2, 1e-9);
    // The rows round their values: velocity 12.345 shows as 12.35 and altitude 250.26 as 250.3.
    EXPECT_EQ(view->speedRow()->text(), "Velocity: 12.35 m/s   Track angle: 0.0 °");
    EXPECT_EQ(view->positionRow()->text(), "Lat: 48.20000 °   Lon: 16.37000 °   Alt: 250.3 m");
    EXPECT_EQ(view->positionRow()->font().pixelSize(), view->speedRow()->font().pixelSize());
    EXPECT_LE(view->rowFontSize(), 18.0);
    // For the 400 by 360 view this makes a map area of 370 by 240.
    EXPECT_EQ(view->mapAreaSize(), QSize(400 - 20 - 10, 360 - 120));

    // A tap stops following and keeps the zoom.
    view->mapView()->moveCamera(view->mapView()->camera().center, 13.5);
    QTest::mouseClick(view->mapView(), Qt::LeftButton, {}, {50, 150});
    EXPECT_FALSE(view->isFollowing());
    EXPECT_EQ(view->mapRecord().mapRepository()->zoom(), 13.5);
    ASSERT_EQ(savedLive.size(), 1u);
    // Following is off, so the camera stays at 48.2 although the fix moved to 48.3.
    feed(48.3, 16.37, 0, 2.0);
    EXPECT_NEAR(view->mapView()->camera().center.latitude, 48.2, 1e-9);
    // A programmatic move saves nothing.
    EXPECT_EQ(savedLive.size(), 1u);

    // Resuming goes straight to the latest fix without waiting for new data, and keeps the zoom of
    // 13.5.
    view->resumeFollowing();
    EXPECT_TRUE(view->isFollowing());
    EXPECT_NEAR(view->mapView()->camera().center.latitude, 48.3, 1e-9);
    EXPECT_EQ(view->mapView()->camera().zoom, 13.5);
}

// The rotation is 360 less the track angle: 90 gives 270 and 180 gives 180. The button panel turns
// by the same angle, and switching the mode off returns the map to 0.
TEST_F(MapInstrumentViewTest, HeadingUpTurnsTheMapAgainstTheTrack)
{
    open();
    feed(48.2, 16.37, 90);
    view->toggleHeadingUp();
    EXPECT_DOUBLE_EQ(view->mapView()->camera().rotation, 270.0);
    EXPECT_DOUBLE_EQ(view->buttonPanel()->rotation(), 270.0);
    feed(48.21, 16.37, 180, 2.0);
    EXPECT_DOUBLE_EQ(view->mapView()->camera().rotation, 180.0);
    view->toggleHeadingUp();
    EXPECT_DOUBLE_EQ(view->mapView()->camera().rotation, 0.0);
}

TEST_F(MapInstrumentViewTest, ARedArrowHasACyanOutline)
{
    open(false, true, 0xFFF44336);
    feed(48.2, 16.37, 0);
    map::MapView* map = view->mapView();
    const QPointF at = map->toScreen({48.2, 16.37});
    const QImage picture = map->grab().toImage();
    // The complement inverts each channel: F4, 43, 36 become 0B, BC, C9.
    const QColor cyan = map::complementaryColor(QColor(0xFFF44336));
    EXPECT_EQ(cyan, QColor(0xFF0BBCC9));
    // The 33 px arrow shows as a thin ring around the 30 px one.
    int ring = 0;
    // Searches 20 pixels to each side of the fix and adds 1 per match. Pure outline colour passes
    // clearly, with green 177 and blue 190 above red.
    for (int y = int(at.y()) - 20; y <= int(at.y()) + 20; ++y)
        for (int x = int(at.x()) - 20; x <= int(at.x()) + 20; ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // Cyan-ish: green and blue well above red (the tiles are grey).
            ring += pixel.green() - pixel.red() > 40 && pixel.blue() - pixel.red() > 40;
        }
    EXPECT_GT(ring, 20);
    // The centre keeps the arrow's own colour, so the outline lies behind it and does not cover
    // it.
    EXPECT_EQ(picture.pixelColor(int(at.x()), int(at.y())), QColor(0xFFF44336));
}

// Title or legend alone is enough to give the header its leading part; it is absent only with both
// off. The settings button stays in all three cases.
TEST_F(MapInstrumentViewTest, TheHeaderFollowsTitleAndLegendFlags)
{
    struct Case
    {
        bool showTitle;
        bool showLegend;
        bool lead;
    };
    for (const Case one :
         {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
        // Opening again replaces the previous case's view.
        open(one.showTitle, one.showLegend);
        EXPECT_EQ(view->card()->headerLead() != nullptr, one.lead)
            << one.showTitle << one.showLegend;
        EXPECT_NE(view->card()->settingsButton(), nullptr);
    }
}

TEST_F(MapInstrumentViewTest, OnShortMapsTheButtonsStayWholeAndTheCreditLeavesThemRoom)
{
    struct Case
    {
        int width;
        int height;
        // The map area is the view's height less 120 px.
        bool across;
        bool creditMoved;
    };
    open();
    // Placed by its box as a view's split places it, whatever the card's own
    // minimum is.
    QWidget box;
    // From here the box is the view's Qt parent and would delete it, although the fixture's
    // unique_ptr owns it too; the reset at the end settles this.
    view->setParent(&box);
    box.resize(1280, 400);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    feed(48.2, 16.37, 0);
    ASSERT_NE(view->mapView(), nullptr);
    // Map heights run from 240 down to 30 px. At 85 px the buttons are not yet across, at 70 px
    // they are. The credit moves aside at 95 px, but not at 70 px on the wide view, so it does not
    // follow from height alone.
    for (const Case one : {Case{480, 360, false, false}, Case{1280, 360, false, false},
                           Case{480, 215, false, true}, Case{1280, 205, false, true},
                           Case{480, 180, true, true}, Case{1280, 190, true, false},
                           Case{1280, 175, true, true},
                           Case{480, 150, true, true}}) {
        const std::string name = std::to_string(one.width) + "x" + std::to_string(one.height);
        view->setGeometry(0, 0, one.width, one.height);
        // Lets pending layout events run before any geometry is read.
        testing_support::drainEvents();
        const QRect area(QPoint(0, 0), view->mapAreaSize());
        ASSERT_EQ(area.height(), one.height - 120) << name;
        map::MapButtonPanel* panel = view->buttonPanel();
        EXPECT_EQ(panel->isAcross(), one.across) << name;
        const QRect buttons = panel->geometry();
        EXPECT_TRUE(area.contains(buttons)) << name;
        EXPECT_EQ(buttons.topRight(), area.topRight()) << name;
        // The icon rectangles are in the panel's coordinates, so they are shifted by the panel's
        // corner before being compared with the map area.
        for (const QRect& icon : {panel->compassRect(), panel->myLocationRect()}) {
            EXPECT_TRUE(panel->rect().contains(icon)) << name;
            EXPECT_TRUE(area.contains(icon.translated(buttons.topLeft()))) << name;
        }
        map::CustomAttributionWidget* credit = view->attribution();
        ASSERT_NE(credit, nullptr);
        EXPECT_TRUE(area.contains(credit->geometry())) << name;
        EXPECT_FALSE(credit->geometry().intersects(buttons)) << name;
        EXPECT_EQ(credit->geometry().bottom(), area.bottom()) << name;
        // A right inset above zero is how the credit makes room for the buttons.
        EXPECT_EQ(credit->insets().right() > 0, one.creditMoved) << name;
        testing_support::savePng(view->grab().toImage(), QString::fromStdString("map_short_" + name));

        // Both buttons answer where they are drawn.
        QTest::mouseClick(view->mapView(), Qt::LeftButton, {}, {20, 20});
        ASSERT_FALSE(view->isFollowing()) << name;
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->myLocationRect().center());
        EXPECT_TRUE(view->isFollowing()) << name;
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->compassRect().center());
        EXPECT_TRUE(view->isHeadingUp()) << name;
        // Undoes the compass click, so the next case starts unrotated; the location button has
        // already restored following.
        view->toggleHeadingUp();
    }
    // The view must go before box leaves scope, or box would delete its child and the unique_ptr
    // would delete it again in TearDown.
    view.reset();
}

} // namespace
