// The LIVE tab of the running app's main page over the real bridge, plug-in
// and simulated bench on its manual clock: instruments added through the
// sheet and the signal picker show values and are stored; boxes moved,
// dividers dragged, a view added by swiping and the views locked; the menu's
// tiles by right and view count, and views moved through files.

#include "live_bench.h"
#include "live_tab_road.h"
#include "map_server.h"
#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvane/map/map_instrument_view.h"
#include "quorvane/map/map_settings.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder/recorder_repository.h"
#include "quorvane/recorder/recorder_view.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/live_views/add_widget_sheet.h"
#include "quorvane_m/live_views/live_menu_items.h"
#include "quorvane_m/live_views/live_page.h"
#include "quorvane_m/live_views/live_tab.h"
#include "quorvane_m/live_views/multi_split_view_layout.h"
#include "quorvane_m/live_views/new_instruments.h"
#include "quorvane_m/live_views/page_dots.h"
#include "quorvane_m/live_views/view_pager.h"
#include "quorvane_m/live_views/view_row.h"
#include "quorvane_m/setups/qms_encoder.h"
#include "quorvane_m/setups/save_setup_button.h"
#include "quorvane_m/shell/drawer_menu_tile.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/shell/walkthrough_bubbles.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvane_m/system_monitor/system_monitor_feature.h"
#include "quorvanem/bridge/testing/sim_module.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/theme.h"
#include "views_road.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

namespace live_views {
namespace {

using namespace std::chrono_literals;
using testing::mouse;

bool finish(QCoro::Task<> task)
{
    return testing_support::runToEnd(std::move(task), 30s);
}

bool waitLong(const std::function<bool()>& done)
{
    return testing::waitUntil(done, 20000);
}

// The map's tiles from the server while it lives, set after the app's
// start-up (which sets the map's servers for the run); the settings before
// it come back at its end.
struct TilesFrom
{
    const map::MapSettings saved = map::mapSettings();

    explicit TilesFrom(const map_test::MapServer& server)
    {
        map::MapSettings settings = saved;
        settings.tileUrlTemplate = server.tileTemplate();
        map::setMapSettings(settings);
    }
    ~TilesFrom() { map::setMapSettings(saved); }
    TilesFrom(const TilesFrom&) = delete;
    TilesFrom& operator=(const TilesFrom&) = delete;
};

// The running app's members in start-up order with the LIVE tab registered,
// its file dialogs answered by script, on the default bench's QV-1001.
struct LiveRoad : testing::ViewsRoad, testing::LiveTabWindow
{
    std::unique_ptr<system_monitor::SystemMonitorFeature> monitor;

    // `saveSetup`: the view row with the save-setup button the app gives it.
    explicit LiveRoad(bool walkthrough = false, bool saveSetup = false) : ViewsRoad({{}, true, {}})
    {
        ui_kit::applyDarkTheme(*qApp);
        if (!walkthrough)
            app->appSettingsRepository().walkthrough.enabled = false;
        monitor = system_monitor::SystemMonitorFeature::install(*app, *connection);
        openLiveTab(*this, {900, 700}, [this, saveSetup](LiveDeps& scripted) {
            scripted.hooks.makeMonitorRow = [this](QWidget* parent) {
                return monitor->createMonitorRow(parent);
            };
            if (saveSetup)
                scripted.hooks.makeSaveSetupButton = [this](QWidget* parent) -> QWidget* {
                    return new setups::SaveSetupButton(
                        setups::SaveSetupButtonDependencies{
                            connection->repository(), connection->devices(), connection->locks(),
                            connection->discovery(), app->userRepository(),
                            app->localStorageRepository(), app->setupsFolderCubit(),
                            app->sftpRepository(), app->qmsRepository(), cubit()},
                        parent);
                };
        });
    }
    ~LiveRoad()
    {
        // The fetch loop ends after its cycle; it started with the tab.
        signalsLayer->signalData().pauseFetching();
        EXPECT_TRUE(waitLong([this] { return !signalsLayer->signalData().isLoopActive(); }));
        // So does the system monitor's poll, which runs on the real clock.
        auto& rows = monitor->cubit().systemMonitorRowRepository();
        rows.stopTimer();
        EXPECT_TRUE(waitLong([&rows] { return !rows.hasRequestsOut(); }));
        window.reset();
        testing_support::drainEvents();
        views.reset();
        monitor.reset();
    }

    ControlLayoutListView* listView() { return livePage() ? livePage()->listView() : nullptr; }

    bool connect(const QString& connectionString)
    {
        if (!AppRoad::connect(connectionString) || !waitLong([this] {
                return !cubit().getViewsFromRepo().empty() && cubit().holds<ViewsGetSuccessState>();
            }))
            return false;
        auto selecting = mainPage()->selectPage(shell::QvmNavigationPage::live);
        return finish([](QCoro::Task<bool> select) -> QCoro::Task<> {
            co_await std::move(select);
        }(std::move(selecting)));
    }
    std::string stored() const
    {
        const auto device = connection->devices().device();
        return device
                   ? app->localStorageRepository().readText(*device->controlLayoutId).toStdString()
                   : std::string();
    }
    // The page the stack shows now, of that kind.
    template <typename Page>
    Page* top()
    {
        return qobject_cast<Page*>(root->top());
    }
    MultiSplitViewLayout* layoutOf(int view)
    {
        auto* pager = listView()->pager();
        auto* page = pager ? pager->pageAt(view) : nullptr;
        return page ? page->findChild<MultiSplitViewLayout*>() : nullptr;
    }
    // Steps the bench's clock and polls until every instrument on view 0 had data.
    bool valuesReachEveryInstrument(std::map<std::string, int>& deliveries, std::size_t count)
    {
        return waitLong([&] {
            bridge_test::advanceBenchClock(130ms);
            signalsLayer->pollMerger().request(signals_feature::PollMerger::kLiveDataPoller,
                                               connection->signalsRepository().signalList(),
                                               signalsLayer->signalData().polledSignals());
            QTest::qWait(20);
            return deliveries.size() >= count;
        });
    }
};

void click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Opens the sheet from the add button and taps the row.
void chooseRow(LiveRoad& road, AddWidgetRow row)
{
    auto* list = road.listView();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->addButton()->isVisible());
    list->addButton()->click();
    AddWidgetSheet* sheet = nullptr;
    ASSERT_TRUE(waitLong([&] { return (sheet = road.window->findChild<AddWidgetSheet*>()); }));
    auto* tile = sheet->row(row);
    ASSERT_TRUE(tile);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    // The closed sheet's layer goes before the picker takes taps.
    testing::settle();
    ASSERT_FALSE(road.window->findChild<AddWidgetSheet*>());
}

signals_page::SignalsPage* signalsPage(LiveRoad& road)
{
    signals_page::SignalsPage* page = nullptr;
    waitLong([&] {
        page = road.top<signals_page::SignalsPage>();
        return page && !page->isLoading();
    });
    return page;
}

TEST(LiveTabRoad, InstrumentsAddedThroughTheSheetShowValuesAndAreStored)
{
    // The map draws its tiles from the loopback server.
    map_test::MapServer server;
    LiveRoad road;
    const TilesFrom tiles(server);
    ASSERT_TRUE(road.connect(QStringLiteral("daq.nd://127.0.0.1:7420")));
    ASSERT_TRUE(road.livePage());
    EXPECT_TRUE(road.livePage()->monitorRow());
    const auto ai0 = road.signalEndingWith("/AI0/Sig/AI0");
    const auto ai1 = road.signalEndingWith("/AI1/Sig/AI1");
    ASSERT_FALSE(ai0.empty());

    // A digital meter: one tap on a signal closes the picker with it.
    chooseRow(road, AddWidgetRow::digitalMeter);
    auto* picker = signalsPage(road);
    ASSERT_TRUE(picker);
    click(picker->findChild<QWidget*>(QString::fromStdString("list_tile_" + ai0)));
    ASSERT_TRUE(
        waitLong([&] { return road.stored().find("digital_meter_") != std::string::npos; }));

    // A recorder on two signals: a long press starts the selection, back ends it.
    chooseRow(road, AddWidgetRow::recorder);
    picker = signalsPage(road);
    ASSERT_TRUE(picker);
    picker->longPress(ai0);
    testing::settle();
    click(picker->findChild<QWidget*>(QString::fromStdString("multi_list_tile_" + ai1)));
    testing::settle();
    ASSERT_EQ(picker->selection().size(), 2u);
    click(picker->findChild<QWidget*>(QStringLiteral("backButton")));
    ASSERT_TRUE(waitLong([&] { return road.stored().find("recorder_") != std::string::npos; }));

    // A map on the GPS group the operator taps.
    chooseRow(road, AddWidgetRow::map);
    picker = signalsPage(road);
    ASSERT_TRUE(picker);
    ASSERT_FALSE(picker->gpsGroups().empty());
    const auto group = picker->gpsGroups().begin()->first;
    click(picker->findChild<QWidget*>(QString::fromStdString("list_tile_" + group)));
    ASSERT_TRUE(
        waitLong([&] { return road.stored().find("ControlWidgetType.map") != std::string::npos; }));

    const auto widgets = road.cubit().getViewsFromRepo()[0].controller();
    ASSERT_EQ(collectWidgets(*widgets).size(), 3u);
    const auto stored = road.stored();
    EXPECT_NE(stored.find(ai1), std::string::npos);
    EXPECT_NE(stored.find(R"("type":"ControlWidgetType.digitalMeter")"), std::string::npos);

    // Each instrument's display counts the values it gets.
    testing::settle();
    auto* layout = road.layoutOf(0);
    ASSERT_TRUE(layout);
    ASSERT_TRUE(waitLong([&] { return layout->boxes().size() == 3u; }));
    // Outlives the test body: the teardown still delivers.
    auto deliveries = std::make_shared<std::map<std::string, int>>();
    for (auto* box : layout->boxes()) {
        auto* state = qobject_cast<instruments::ControlWidgetLiveState*>(box->content());
        ASSERT_TRUE(state) << box->widget()->id();
        QObject::connect(
            &state->dataChannel(), &common::InstrumentDataController::delivered, state,
            [deliveries, id = box->widget()->id()](const common::InstrumentData& data) {
                if (const int values = testing::valuesWithData(data, false))
                    (*deliveries)[id] += values;
            });
    }
    EXPECT_TRUE(road.valuesReachEveryInstrument(*deliveries, 3)) << deliveries->size();
}

// The pointer through the window, as the platform delivers it: the widget
// under it gets the press and keeps the moves.
struct WindowPointer
{
    QWidget& window;

    QPoint at(QWidget& widget, QPoint local) const { return widget.mapTo(&window, local); }
    void press(QPoint point, Qt::KeyboardModifiers keys = {}) const
    {
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, keys, point);
    }
    void moveTo(QPoint point, Qt::KeyboardModifiers keys = {}) const
    {
        QTest::mouseEvent(QTest::MouseMove, window.windowHandle(), Qt::NoButton, keys, point);
    }
    void release(QPoint point, Qt::KeyboardModifiers keys = {}) const
    {
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, keys, point);
    }
    // A drag from `from` by `by` in steps of at most 8 px, then a release, with `keys` held.
    void drag(QPoint from, QPoint by, Qt::KeyboardModifiers keys = {}) const
    {
        press(from, keys);
        const int steps = std::max(std::abs(by.x()), std::abs(by.y())) / 8 + 1;
        for (int step = 1; step <= steps; ++step)
            moveTo(from + by * step / steps, keys);
        release(from + by, keys);
    }
    void tap(QPoint point) const
    {
        press(point);
        release(point);
    }
};

// Whether `widget` is `ancestor` or inside it.
bool within(QWidget* widget, QWidget* ancestor)
{
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

// The recorder's display in the view's layout.
instruments::detail::RecorderState* recorderIn(MultiSplitViewLayout* layout)
{
    if (!layout)
        return nullptr;
    for (auto* box : layout->boxes()) {
        if (auto* state = qobject_cast<instruments::detail::RecorderState*>(box->content()))
            return state;
    }
    return nullptr;
}

// The time of the oldest point the recorder of the view's layout holds, if any.
std::optional<double> recorderStart(MultiSplitViewLayout* layout)
{
    auto* state = recorderIn(layout);
    const auto& data = state ? state->recorder().recorderRepository()->chartData : nullptr;
    std::optional<double> start;
    if (data)
        for (const auto& [id, series] : *data)
            if (series && !series->empty())
                start = std::min(start.value_or(series->front()), series->front());
    return start;
}

// The points the recorder of the view's layout holds now.
std::size_t recorderPoints(MultiSplitViewLayout* layout)
{
    auto* state = recorderIn(layout);
    if (!state)
        return 0;
    const auto& data = state->recorder().recorderRepository()->chartData;
    std::size_t points = 0;
    if (data)
        for (const auto& [id, series] : *data)
            points += series ? series->size() / 2 : 0;
    return points;
}

// Adds a recorder of `sources` to view 0 and steps the bench's clock until it traced 20 points.
bool addTracingRecorder(LiveRoad& road, const std::vector<common::SignalInfo>& sources)
{
    const auto deps = road.cubit().deps();
    if (!finish(road.cubit().addWidgetToView(
            0, newRecorder(deps, 0, sources, road.connection->signalsRepository().signalList()))))
        return false;
    testing::settle();
    return waitLong([&] {
        bridge_test::advanceBenchClock(130ms);
        QTest::qWait(20);
        return recorderPoints(road.layoutOf(0)) >= 20;
    });
}

// A view filled by a map and one filled by a recorder: a clearly sideways drag
// over either is a swipe, a vertical one stays the map's pan; a map off its track
// and a paused recorder keep their sideways drags (a pan), their views stay; in a
// narrow window the dots take the operator between views.
TEST(LiveTabRoad, ViewsSwipeOverAMapAndARecorderAndNarrowWindowsTapTheDots)
{
    map_test::MapServer server;
    LiveRoad road;
    const TilesFrom tiles(server);
    road.window->resize(1280, 800);
    ASSERT_TRUE(road.connect(QStringLiteral("daq.nd://127.0.0.1:7420")));
    chooseRow(road, AddWidgetRow::map);
    auto* picker = signalsPage(road);
    ASSERT_TRUE(picker);
    ASSERT_FALSE(picker->gpsGroups().empty());
    click(picker->findChild<QWidget*>(
        QString::fromStdString("list_tile_" + picker->gpsGroups().begin()->first)));
    ASSERT_TRUE(
        waitLong([&] { return road.stored().find("ControlWidgetType.map") != std::string::npos; }));
    const auto deps = road.cubit().deps();
    const std::vector<common::SignalInfo> ai0{
        *road.connection->signalsRepository().getSignalById(road.signalEndingWith("/AI0/Sig/AI0"))};
    ASSERT_TRUE(finish(road.cubit().addView()));
    ASSERT_TRUE(finish(road.cubit().addWidgetToView(
        1, newRecorder(deps, 1, ai0, road.connection->signalsRepository().signalList()))));
    testing::settle();
    auto* pager = road.listView()->pager();
    ASSERT_TRUE(pager);
    pager->jumpTo(0);
    ASSERT_TRUE(waitLong([&] { return road.cubit().getCurrentPage() == 0; }));

    // The map shows once fixes arrive; the recorder's chart once samples do.
    QWidget* mapView = nullptr;
    QWidget* chart = nullptr;
    ASSERT_TRUE(waitLong([&] {
        bridge_test::advanceBenchClock(130ms);
        QTest::qWait(20);
        auto* mapLayout = road.layoutOf(0);
        auto* recorderLayout = road.layoutOf(1);
        mapView =
            mapLayout ? mapLayout->findChild<QWidget*>(QStringLiteral("instrumentMap")) : nullptr;
        chart = recorderLayout
                    ? recorderLayout->findChild<QWidget*>(QStringLiteral("recorderChart"))
                    : nullptr;
        return mapView && mapView->isVisible() && chart && chart->isVisibleTo(recorderLayout);
    }));
    testing::settle();
    const WindowPointer pointer{*road.window};
    testing_support::grabWidgetToPng(*road.window, QStringLiteral("live_swipe_map_1280"));

    // Straight down the map: its own pan; the view stays.
    const QPoint onMap = pointer.at(*mapView, mapView->rect().center());
    ASSERT_TRUE(within(road.window->childAt(onMap), mapView)) << "the press lands on the map";
    pointer.drag(onMap, {0, 120});
    testing::settle();
    EXPECT_EQ(pager->position(), 0.0);
    EXPECT_EQ(road.cubit().getCurrentPage(), 0);

    // A tap takes the map off its track: a sideways drag pans it, the view stays.
    auto* mapState = road.layoutOf(0)->findChild<map::MapInstrumentView*>();
    ASSERT_TRUE(mapState);
    pointer.tap(onMap);
    ASSERT_TRUE(waitLong([&] { return !mapState->isFollowing(); }));
    const map::LatLng centre = mapState->mapView()->camera().center;
    pointer.drag(onMap, {-pager->width() * 3 / 5, 6});
    testing::settle();
    EXPECT_EQ(pager->position(), 0.0);
    EXPECT_EQ(road.cubit().getCurrentPage(), 0);
    EXPECT_GT(mapState->mapView()->camera().center.longitude, centre.longitude)
        << "dragged to the left, the map shows what lies east";
    testing_support::grabWidgetToPng(*road.window, QStringLiteral("live_map_panned_1280"));
    // Back on its track the map lets a sideways drag turn the page again.
    auto* buttons = mapState->buttonPanel();
    pointer.tap(pointer.at(*buttons, buttons->myLocationRect().center()));
    ASSERT_TRUE(waitLong([&] { return mapState->isFollowing(); }));

    // Sideways over the map: the next view.
    pointer.drag(onMap, {-pager->width() * 3 / 5, 6});
    ASSERT_TRUE(waitLong([&] { return road.cubit().getCurrentPage() == 1; }));
    ASSERT_TRUE(waitLong([&] { return !pager->isSettling() && pager->position() == 1.0; }));

    // Coming to the view started the recorder over: it waits for samples again.
    const auto chartShows = [&] {
        return waitLong([&] {
            bridge_test::advanceBenchClock(130ms);
            QTest::qWait(20);
            auto* layout = road.layoutOf(1);
            chart = layout ? layout->findChild<QWidget*>(QStringLiteral("recorderChart")) : nullptr;
            return chart && chart->isVisibleTo(layout);
        });
    };
    ASSERT_TRUE(chartShows());
    testing::settle();

    // Paused, the recorder pans: 300 px to the right show earlier times, a Control-drag
    // on its time axis as well; the view stays.
    auto* recorder = recorderIn(road.layoutOf(1));
    ASSERT_TRUE(recorder);
    click(recorder->pauseButton());
    ASSERT_TRUE(recorder->isPaused());
    testing::settle();
    auto& repo = recorder->repository();
    const auto pannedBy = [&](QPoint from, int dx, Qt::KeyboardModifiers keys) {
        const std::int64_t start = repo.visibleStartUs;
        const std::int64_t window = repo.visibleEndUs - start;
        pointer.drag(from, {dx, 3}, keys);
        testing::settle();
        EXPECT_EQ(pager->position(), 1.0);
        EXPECT_EQ(road.cubit().getCurrentPage(), 1);
        EXPECT_EQ(repo.visibleEndUs - repo.visibleStartUs, window) << "the window keeps its length";
        return static_cast<double>(start - repo.visibleStartUs) /
               (dx * static_cast<double>(window) / repo.chartWidthPx);
    };
    const QPoint onPlot = pointer.at(*chart, {chart->width() / 3, chart->height() / 2});
    EXPECT_NEAR(pannedBy(onPlot, 300, {}), 1.0, 0.02) << "the window moved back by 300 px";
    auto* timeAxis = recorder->chart()->findChild<QWidget*>(QStringLiteral("timeStrip"));
    ASSERT_TRUE(timeAxis);
    const QPoint onTimeAxis =
        pointer.at(*timeAxis, {timeAxis->width() / 3, timeAxis->height() / 2});
    EXPECT_NEAR(pannedBy(onTimeAxis, 200, Qt::ControlModifier), 1.0, 0.02);
    testing_support::grabWidgetToPng(*road.window, QStringLiteral("live_recorder_panned_1280"));
    // Live again its sideways drags turn the page.
    click(recorder->pauseButton());
    ASSERT_FALSE(recorder->isPaused());
    ASSERT_TRUE(chartShows());
    testing::settle();

    // Sideways over the recorder's chart: back to the map's view.
    const QPoint onChart = pointer.at(*chart, chart->rect().center());
    ASSERT_TRUE(within(road.window->childAt(onChart), chart)) << "the press lands on the chart";
    testing_support::grabWidgetToPng(*road.window, QStringLiteral("live_swipe_recorder_1280"));
    pointer.drag(onChart, {pager->width() * 3 / 5, -4});
    ASSERT_TRUE(waitLong([&] { return road.cubit().getCurrentPage() == 0; }));
    ASSERT_TRUE(waitLong([&] { return !pager->isSettling() && pager->position() == 0.0; }))
        << pager->position() << " settling " << pager->isSettling() << " dragging "
        << pager->isDragging();

    // 480 wide: no previous and next buttons; a tap on the second dot.
    road.window->resize(480, 800);
    testing::settle();
    auto* row = road.mainPage()->currentBarContent()->findChild<ViewRow*>();
    if (!row)
        row = qobject_cast<ViewRow*>(road.mainPage()->currentBarContent());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nextButton(), nullptr);
    auto* dots = road.listView()->dots();
    ASSERT_TRUE(dots->respondsToTaps());
    testing_support::grabWidgetToPng(*road.window, QStringLiteral("live_dots_480"));
    const QPoint secondDot = pointer.at(*dots, dots->dotRect(1).center().toPoint());
    pointer.press(secondDot);
    pointer.release(secondDot);
    ASSERT_TRUE(waitLong([&] { return road.cubit().getCurrentPage() == 1; }));
    const QPoint firstDot = pointer.at(*dots, dots->dotRect(0).center().toPoint());
    pointer.press(firstDot);
    pointer.release(firstDot);
    ASSERT_TRUE(waitLong([&] { return road.cubit().getCurrentPage() == 0; }));
}

// Adding and dropping another instrument rebuilds the view; the recorder's
// trace stays, for it belongs to the instrument.
TEST(LiveTabRoad, ARecordersTraceSurvivesRebuildsOfItsView)
{
    LiveRoad road;
    ASSERT_TRUE(road.connect(QStringLiteral("daq.nd://127.0.0.1:7420")));
    const auto deps = road.cubit().deps();
    const std::vector<common::SignalInfo> ai0{
        *road.connection->signalsRepository().getSignalById(road.signalEndingWith("/AI0/Sig/AI0"))};
    ASSERT_TRUE(addTracingRecorder(road, ai0));
    const auto before = recorderPoints(road.layoutOf(0));
    auto* first = road.layoutOf(0);
    const int builds = first->buildCount();
    const auto shownBefore = recorderIn(first)->displayedTimeUs();
    ASSERT_GT(shownBefore, 0);
    testing_support::grabWidgetToPng(*road.window, QStringLiteral("live_recorder_before_900"));

    auto meter = newDigitalMeter(deps, 0, ai0);
    ASSERT_TRUE(finish(road.cubit().addWidgetToView(0, meter)));
    testing::settle();
    ASSERT_TRUE(waitLong([&] {
        auto* layout = road.layoutOf(0);
        return layout && layout->buildCount() > builds && layout->boxes().size() == 2u;
    }));
    EXPECT_GE(recorderPoints(road.layoutOf(0)), before) << "the trace goes on after an addition";
    // The new display goes on from the time shown, not from a blank one at 0
    // (the time runs on with the app's clock meanwhile).
    ASSERT_TRUE(recorderIn(road.layoutOf(0)));
    EXPECT_GT(recorderIn(road.layoutOf(0))->displayedTimeUs(), shownBefore - 1000000);
    testing_support::grabWidgetToPng(*road.window, QStringLiteral("live_recorder_rebuilt_900"));

    const int added = road.layoutOf(0)->buildCount();
    ASSERT_TRUE(finish(road.cubit().removeWidget(meter)));
    testing::settle();
    ASSERT_TRUE(waitLong([&] {
        auto* layout = road.layoutOf(0);
        return layout && layout->buildCount() > added && layout->boxes().size() == 1u;
    }));
    EXPECT_GE(recorderPoints(road.layoutOf(0)), before) << "the trace goes on after a removal";
    EXPECT_GT(recorderIn(road.layoutOf(0))->displayedTimeUs(), shownBefore - 1000000);
}

ViewRow* viewRow(LiveRoad& road)
{
    auto* bar = road.mainPage()->currentBarContent();
    if (auto* row = qobject_cast<ViewRow*>(bar))
        return row;
    return bar ? bar->findChild<ViewRow*>() : nullptr;
}

// Whether `button` lies whole in its row and is the widget under its own centre.
bool wholeAndAnswering(LiveRoad& road, ViewRow& row, QToolButton& button)
{
    const QRect inRow(button.mapTo(&row, QPoint(0, 0)), button.size());
    const QRect strip(button.parentWidget()->mapTo(&row, QPoint(0, 0)),
                      button.parentWidget()->size());
    const QPoint centre = button.mapTo(road.window.get(), button.rect().center());
    return row.rect().contains(inRow) && strip.contains(inRow) &&
           within(road.window->childAt(centre), &button);
}

// Going to the signal picker and back changes nothing for the views: the recorder's
// display and trace go on, and the row's buttons are whole and answer.
TEST(LiveTabRoad, ThePickerRoundTripLeavesTheTraceAndTheRowWhole)
{
    LiveRoad road(false, true);
    road.window->resize(1280, 800);
    ASSERT_TRUE(road.connect(QStringLiteral("daq.nd://127.0.0.1:7420")));
    const std::vector<common::SignalInfo> ai0{
        *road.connection->signalsRepository().getSignalById(road.signalEndingWith("/AI0/Sig/AI0"))};
    ASSERT_TRUE(addTracingRecorder(road, ai0));
    ViewRow* row = nullptr;
    ASSERT_TRUE(waitLong([&] {
        row = viewRow(road);
        return row && row->saveSetupButton() && row->saveSetupButton()->width() > 0 &&
               row->nextButton();
    }));
    testing::settle();
    auto* layout = road.layoutOf(0);
    auto* display = recorderIn(layout);
    const auto before = recorderPoints(layout);
    const auto start = recorderStart(layout);
    ASSERT_TRUE(start);
    testing_support::grabWidgetToPng(*road.window, QStringLiteral("live_picker_before_1280"));

    chooseRow(road, AddWidgetRow::recorder);
    auto* picker = signalsPage(road);
    ASSERT_TRUE(picker);
    click(picker->findChild<QWidget*>(QStringLiteral("backButton")));
    ASSERT_TRUE(waitLong([&] { return !road.top<signals_page::SignalsPage>(); }));
    testing::settle();
    ASSERT_TRUE(waitLong([&] {
        bridge_test::advanceBenchClock(130ms);
        QTest::qWait(20);
        return recorderPoints(road.layoutOf(0)) > before;
    })) << "the trace went on";
    EXPECT_EQ(recorderStart(road.layoutOf(0)), start) << "the trace kept its start";
    EXPECT_EQ(road.layoutOf(0), layout) << "the view was not built again";
    EXPECT_EQ(recorderIn(road.layoutOf(0)), display);
    testing_support::grabWidgetToPng(*road.window, QStringLiteral("live_picker_after_1280"));

    row = viewRow(road);
    ASSERT_TRUE(row && row->nextButton() && row->previousButton());
    EXPECT_TRUE(wholeAndAnswering(road, *row, *row->previousButton()));
    ASSERT_TRUE(wholeAndAnswering(road, *row, *row->nextButton()));
    const WindowPointer pointer{*road.window};
    auto* next = row->nextButton();
    pointer.tap(pointer.at(*next, next->rect().center()));
    ASSERT_TRUE(waitLong([&] { return road.cubit().getCurrentPage() == 1; }));
}

TEST(LiveTabRoad, BoxesMoveDividersResizeASwipeAddsAViewAndLockingFixesItAll)
{
    LiveRoad road;
    ASSERT_TRUE(road.connect(QStringLiteral("daq.nd://127.0.0.1:7420")));
    const auto deps = road.cubit().deps();
    const std::vector<common::SignalInfo> ai0{
        *road.connection->signalsRepository().getSignalById(road.signalEndingWith("/AI0/Sig/AI0"))};
    auto meter = newDigitalMeter(deps, 0, ai0);
    auto recorder = newRecorder(deps, 0, ai0, road.connection->signalsRepository().signalList());
    ASSERT_TRUE(finish(road.cubit().addWidgetToView(0, meter)));
    ASSERT_TRUE(finish(road.cubit().addWidgetToView(0, recorder)));
    testing::settle();
    MultiSplitViewLayout* layout = nullptr;
    ASSERT_TRUE(
        waitLong([&] { return (layout = road.layoutOf(0)) && layout->boxes().size() == 2; }));

    // The recorder dropped on the meter's left third: side by side, recorder first.
    auto* target = layout->boxOf(meter->id());
    auto* dragged = layout->boxOf(recorder->id());
    ASSERT_TRUE(target && dragged);
    std::unique_ptr<QMimeData> data(dragged->createMimeData());
    const QPoint left(5, target->height() / 2);
    QDragEnterEvent enter(left, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_EQ(target->hoveredZone(), MoveDirection::left);
    QDropEvent drop(left, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_TRUE(waitLong(
        [&] { return road.stored().find(R"("axis":"Axis.horizontal")") != std::string::npos; }));
    const auto stored = road.stored();
    EXPECT_LT(stored.find(recorder->id()), stored.find(meter->id()));
    testing::settle();
    ASSERT_TRUE(waitLong([&] { return (layout = road.layoutOf(0)) && layout->buildCount() >= 2; }));

    // A divider drag: its flexes stored, no rebuild.
    const int builds = layout->buildCount();
    auto* panel = layout->rootNode();
    const QRect divider = panel->dividerRect(0);
    ASSERT_FALSE(divider.isEmpty());
    mouse(*panel, QEvent::MouseButtonPress, divider.center());
    mouse(*panel, QEvent::MouseMove, divider.center() + QPoint(100, 0));
    mouse(*panel, QEvent::MouseButtonRelease, divider.center() + QPoint(100, 0));
    testing::settle();
    EXPECT_EQ(layout->buildCount(), builds);
    const auto flexes = road.cubit().getViewsFromRepo()[0].controller()->areas();
    ASSERT_EQ(flexes.size(), 2u);
    EXPECT_GT(*flexes[0].flex, *flexes[1].flex);
    EXPECT_NE(road.stored(), stored);

    // A swipe onto the new view's page adds exactly one view.
    auto* list = road.listView();
    ASSERT_TRUE(list->hasExtraPage());
    auto* pager = list->pager();
    const int width = pager->width();
    mouse(*pager, QEvent::MouseButtonPress, {width - 20, 40});
    mouse(*pager, QEvent::MouseMove, {width / 2, 40});
    mouse(*pager, QEvent::MouseMove, {40, 40});
    QTest::qWait(120);
    mouse(*pager, QEvent::MouseButtonRelease, {40, 40});
    ASSERT_TRUE(waitLong([&] { return road.cubit().getViewsFromRepo().size() == 2u; }));
    QTest::qWait(400);
    testing::settle();
    EXPECT_EQ(road.cubit().getViewsFromRepo().size(), 2u);
    EXPECT_EQ(road.cubit().getCurrentPage(), 1);
    auto* row = road.mainPage()->currentBarContent()->findChild<ViewRow*>();
    if (!row)
        row = qobject_cast<ViewRow*>(road.mainPage()->currentBarContent());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title()->toolTip(), QStringLiteral("View2"));

    // Back on the first view, the lock: no new view's page, no add button, no menu.
    row->previousButton()->click();
    ASSERT_TRUE(waitLong([&] { return road.cubit().getCurrentPage() == 0; }));
    ASSERT_TRUE(finish(road.cubit().addWidgetToView(1, newDigitalMeter(deps, 1, ai0))));
    testing::settle();
    ASSERT_TRUE(list->hasExtraPage());
    ASSERT_TRUE(waitLong([&] { return row->lockButton() != nullptr; }));
    row->lockButton()->click();
    ASSERT_TRUE(waitLong([&] { return road.app->appSettingsRepository().appSettings.locked; }));
    testing::settle();
    EXPECT_FALSE(list->hasExtraPage());
    EXPECT_FALSE(list->addButton()->isVisible());
    auto* menu = qobject_cast<LiveMenuItems*>(road.mainPage()->currentDrawerSection());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isEmpty());
    ASSERT_TRUE(waitLong([&] { return (layout = road.layoutOf(0)) && layout->isLocked(); }));
    EXPECT_FALSE(layout->rootNode()->isResizable());
    for (auto* box : layout->boxes())
        EXPECT_EQ(box->widget()->state(), instruments::ControlWidgetState::viewing);
    const auto record =
        road.app->localStorageRepository().readAppSettings(QStringLiteral("QV-1001"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->locked);
}

TEST(LiveTabRoad, TheMenusTilesFollowTheRightsAndMoveViewsThroughFiles)
{
    LiveRoad road;
    ASSERT_TRUE(road.connect(QStringLiteral("daq.nd://127.0.0.1:7420")));
    auto* menu = qobject_cast<LiveMenuItems*>(road.mainPage()->currentDrawerSection());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->tileLabels(), (QStringList{"System monitor rows", "Rename", "Reorder", "Import",
                                               "Export", "Import from QMS"}))
        << "one view: no delete";
    ASSERT_TRUE(finish(road.cubit().addView()));
    EXPECT_EQ(menu->tileLabels().last(), QStringLiteral("Delete"));

    // A user with some rights sees their tiles only.
    shell::AppUser user;
    user.permissions = {shell::AppPermission::canRenameLiveView,
                        shell::AppPermission::canRemoveLiveView,
                        shell::AppPermission::canExportLiveView};
    road.app->userRepository().setCurrentUser(user);
    finish(road.app->settingsCubit().readAppSettings());
    EXPECT_EQ(menu->tileLabels(), (QStringList{"Rename", "Export", "Delete"}));
    road.app->userRepository().setCurrentUser(std::nullopt);
    finish(road.app->settingsCubit().readAppSettings());

    // Rename through the tile's dialog.
    menu->tile(QStringLiteral("Rename"))->trigger();
    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitLong([&] {
        return (field = road.window->findChild<QLineEdit*>(
                    QString::fromLatin1(ui_kit::kTextInputFieldKey)));
    }));
    field->setText(QStringLiteral("Schaltschrank ü"));
    click(road.window->findChild<QPushButton*>(QStringLiteral("CONFIRM")));
    ASSERT_TRUE(waitLong([&] {
        return road.cubit().getViewsFromRepo()[0].name() == QStringLiteral("Schaltschrank ü");
    }));

    // Exported, then imported twice: two more views with distinct instrument ids.
    const auto deps = road.cubit().deps();
    const std::vector<common::SignalInfo> ai0{
        *road.connection->signalsRepository().getSignalById(road.signalEndingWith("/AI0/Sig/AI0"))};
    ASSERT_TRUE(finish(road.cubit().addWidgetToView(0, newDigitalMeter(deps, 0, ai0))));
    const QString file = road.folder.filePath(QStringLiteral("export.json"));
    road.dialogs.answer(file);
    menu->tile(QStringLiteral("Export"))->trigger();
    ASSERT_TRUE(waitLong([&] { return QFile::exists(file); }));
    for (int i = 0; i < 2; ++i) {
        road.dialogs.answer(file);
        menu->tile(QStringLiteral("Import"))->trigger();
        ASSERT_TRUE(waitLong([&] { return road.cubit().getViewsFromRepo().size() == 2u + i; }));
    }
    std::set<std::string> ids;
    for (const auto& view : road.cubit().getViewsFromRepo())
        for (const auto& widget : collectWidgets(*view.controller()))
            ids.insert(widget->id());
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(road.cubit().getViewsFromRepo()[2].name(), QStringLiteral("Schaltschrank ü"));

    // A setup archive of this device: confirmed, its views replace all.
    setups::QuorvaneMSetup setup;
    setup.name = QStringLiteral("bench");
    setup.configJson = QStringLiteral(R"({"serialNumber":"QV-1001"})");
    setup.views = {road.cubit().getViewsFromRepo()[0].toJson()};
    setup.origin = setups::QmsOrigin::fromDevice(*road.connection->devices().device());
    const QString archive = road.folder.filePath(QStringLiteral("bench.qms"));
    QFile out(archive);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(setups::encodeQms(setup, QStringLiteral("none")));
    out.close();
    // The rename dialog's card goes first.
    testing::settle();
    road.dialogs.answer(archive);
    menu->tile(QStringLiteral("Import from QMS"))->trigger();
    // The question of this import: the one CONFIRM on screen.
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(waitLong([&] {
        confirm = nullptr;
        for (auto* button : road.window->findChildren<QPushButton*>(QStringLiteral("CONFIRM")))
            if (button->isVisible())
                confirm = button;
        return confirm != nullptr;
    }));
    confirm->click();
    ASSERT_TRUE(waitLong([&] { return road.cubit().getViewsFromRepo().size() == 1u; }));
    EXPECT_EQ(road.cubit().getCurrentPage(), 0);
}

// A stored record an earlier run left that cannot be read whole (a view past
// the split bound, one whose name is a megabyte): the device's LIVE opens
// with the view that reads and its "+", says once that the record was kept
// aside, and the next connect reads the record that went over it.
TEST(LiveTabRoad, ARecordThatCannotBeReadWholeOpensLiveWithWhatReadsAndItsPlus)
{
    LiveRoad road;
    const QString device = QStringLiteral("daq.nd://127.0.0.1:7420");
    ASSERT_TRUE(road.connect(device));
    const QString key = *road.connection->devices().device()->controlLayoutId;
    const std::string meter = common::writeJson(
        testing::digitalMeterMap("digital_meter_kept", road.signalEndingWith("/AI0/Sig/AI0")));
    const std::string kept = R"({"version":"1","index":0,"name":"Kept","locked":false,)"
                             R"("axis":"Axis.vertical","areas":[{"data":)" +
                             meter + R"(,"flex":100.0}]})";
    const std::string longName = R"({"name":")" + std::string(1 << 20, 'n') + R"(","areas":[]})";
    const std::string record =
        R"({"id":")" + key.toStdString() + R"(","currentPage":0,"controlLayouts":[)" +
        testing::deepViewText(kMaxSplitDepth + 1) + "," + kept + "," + longName + "]}";
    ASSERT_TRUE(finish(road.connection->connectBloc().add(connection::DisconnectEvent{})));
    road.app->localStorageRepository().preferences().setString(key, QString::fromStdString(record));

    ASSERT_TRUE(road.connect(device));
    ASSERT_EQ(road.cubit().getViewsFromRepo().size(), 1u);
    EXPECT_EQ(road.cubit().getViewsFromRepo()[0].name(), QStringLiteral("Kept"));
    auto* notices = ui_kit::NoticeHost::of(road.window.get());
    ASSERT_TRUE(waitLong([&] { return notices->isShowing(); }));
    EXPECT_EQ(notices->text(), QStringLiteral("The stored screens could not all be read; a copy "
                                              "of them was kept aside"));
    EXPECT_EQ(notices->color(), ui_kit::NoticeColor::orange);
    QFile aside(road.app->localStorageRepository().unreadableControlLayoutsFile(key));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_TRUE(aside.readAll().toStdString() == record);
    testing::settle();
    auto* row = road.window->findChild<ViewRow*>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title()->text(), QStringLiteral("Kept"));
    auto* layout = road.layoutOf(0);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->boxes().size(), 1u);
    auto* list = road.listView();
    ASSERT_TRUE(list->addButton()->isVisible());
    for (int i = 0; i < 4; ++i)
        road.step(130ms);
    testing_support::grabWidgetToPng(*road.window, QStringLiteral("live_kept_aside_900"));

    ASSERT_TRUE(finish(road.connection->connectBloc().add(connection::DisconnectEvent{})));
    testing::settle();
    notices->hide();
    ASSERT_TRUE(road.connect(device));
    EXPECT_EQ(road.cubit().getViewsFromRepo()[0].name(), QStringLiteral("Kept"));
    testing::settle();
    EXPECT_FALSE(notices->isShowing()) << "said once";
    // The view takes instruments again.
    list = road.listView();
    ASSERT_TRUE(list && list->addButton()->isVisible());
    list->addButton()->click();
    ASSERT_TRUE(waitLong([&] { return road.window->findChild<AddWidgetSheet*>() != nullptr; }));
}

TEST(LiveTabRoad, TheReferenceDeviceShowsTheWalkthroughViewAndItsHint)
{
    LiveRoad road(true);
    ASSERT_TRUE(road.connect(QStringLiteral("daqref://device0")));
    ASSERT_EQ(road.cubit().getViewsFromRepo().size(), 1u);
    EXPECT_EQ(road.cubit().getViewsFromRepo()[0].name(), QStringLiteral("Walkthrough"));
    auto* list = road.listView();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isHintShown());
    ASSERT_TRUE(list->hintBubble());
    EXPECT_EQ(list->hintBubble()->titleLabel()->text(), QStringLiteral("Adding new Widgets"));
    testing::settle();
    auto* layout = road.layoutOf(0);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->boxes().size(), 3u);
}

} // namespace
} // namespace live_views
