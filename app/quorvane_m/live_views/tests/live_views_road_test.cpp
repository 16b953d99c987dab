// The live views over the real bridge, plug-in and simulated bench on its
// manual clock: the first connection stores "View1", instruments of a view
// get data and get it again after a reconnect, the reference device shows the
// walkthrough view, and a setup archive's views replace the stored ones.

#include "quorvane/meters/meter_views.h"
#include "quorvane/recorder/recorder_view.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/wait_for.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/live_views/walkthrough_control_layout.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_parse_exception.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"
#include "quorvanem/bridge/testing/sim_module.h"
#include "quorvanem/ui_kit/theme.h"
#include "views_bench.h"
#include "views_road.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace live_views {
namespace {

using namespace std::chrono_literals;

using testing_support::waitFor;

bool run(QCoro::Task<> task)
{
    return testing_support::runToEnd(std::move(task), 30s);
}

// The running app's layers below the views, and the views feature over the
// real data wiring. One per process: the bench is read once.
struct Road : testing::ViewsRoad
{
    Road()
        : ViewsRoad({signals_feature::testing::quenbyBench(signals_feature::testing::kTwoSines),
                     true,
                     {}})
    {}

    // Connects and waits for the views the catalogue's read loads.
    bool connect(const QString& connectionString)
    {
        return AppRoad::connect(connectionString) && waitFor([this] {
                   return !cubit().getViewsFromRepo().empty() &&
                          cubit().holds<ViewsGetSuccessState>();
               });
    }
    bool disconnect() { return run(connection->connectBloc().add(connection::DisconnectEvent{})); }
    QString viewsKey() const { return *connection->devices().device()->controlLayoutId; }
    std::string stored(const QString& key)
    {
        return app->localStorageRepository().readText(key).toStdString();
    }
};

// The instruments of the current view, drawn: each asks for its data on creation.
struct DrawnView
{
    std::vector<std::unique_ptr<instruments::ControlWidgetLiveState>> states;
    std::map<std::string, int> deliveries;

    explicit DrawnView(ViewsCubit& cubit)
    {
        for (const auto& widget : collectWidgets(*cubit.currentView()->controller())) {
            std::unique_ptr<instruments::ControlWidgetLiveState> state(
                instruments::createMeterView(widget));
            if (auto recorder = std::dynamic_pointer_cast<const instruments::Recorder>(widget))
                state = std::make_unique<instruments::detail::RecorderState>(
                    recorder, instruments::recorder::RecorderPlatform::system());
            if (!state)
                continue;
            // Counted when a value came: a meter's statistic or a recorder's samples.
            QObject::connect(&state->dataChannel(), &common::InstrumentDataController::delivered,
                             [this, id = widget->id()](const common::InstrumentData& data) {
                                 const auto* live = std::get_if<common::LiveData>(&data);
                                 if (!live)
                                     return;
                                 for (const auto& [signal, value] : *live) {
                                     const auto* number =
                                         std::get_if<std::optional<double>>(&value);
                                     const auto* batch = std::get_if<common::SignalBatch>(&value);
                                     if ((number && *number) || (batch && batch->isNotEmpty()))
                                         ++deliveries[id];
                                 }
                             });
            state->resize(400, 300);
            state->show();
            states.push_back(std::move(state));
        }
    }
};

// Polls the live data until every drawn instrument got data after clock steps.
bool dataReachesEveryInstrument(Road& road, DrawnView& drawn)
{
    return waitFor(
        [&] {
            // Not a whole number of the sines' periods, so the newest values are not all 0.
            bridge_test::advanceBenchClock(130ms);
            road.signalsLayer->pollMerger().request(
                signals_feature::PollMerger::kLiveDataPoller,
                road.connection->signalsRepository().signalList(), road.hub().polledSignals());
            QTest::qWait(20);
            return drawn.deliveries.size() == drawn.states.size() && !drawn.states.empty();
        },
        30s);
}

std::string meterArea(const std::string& id, const std::string& signal)
{
    return R"({"data":)" + common::writeJson(testing::digitalMeterMap(id, signal)) +
           R"(,"flex":100.0})";
}

TEST(LiveViewsRoad, FirstConnectionStoresView1AndInstrumentsGetDataAgainAfterAReconnect)
{
    Road road;
    ASSERT_TRUE(road.connect(QStringLiteral("daq.nd://127.0.0.1:7420")));
    const auto key = road.viewsKey();
    EXPECT_EQ(road.stored(key),
              R"({"id":")" + key.toStdString() +
                  R"(","currentPage":0,"controlLayouts":[{"version":"1","index":0,"areas":[],)"
                  R"("name":"View1","locked":false,"axis":"Axis.vertical"}]})");

    const auto ai0 = road.signalEndingWith("/AI0/Sig/AI0");
    const auto ai1 = road.signalEndingWith("/AI1/Sig/AI1");
    ASSERT_FALSE(ai0.empty());
    instruments::Recorder::Fields recorderFields;
    recorderFields.id = "recorder_road";
    recorderFields.signalIds = {ai0, ai1};
    instruments::Recorder recorder(
        recorderFields,
        std::make_shared<instruments::RecorderRepository>(
            recorderFields.displayWindowInMicroseconds, std::vector<common::SignalInfo>{}),
        {}, {});
    // As the add-instrument sheet makes them: read with the views' deps.
    const auto added =
        ControlLayout::fromJson(common::parseJson(R"({"name":"x","areas":[{"data":)" +
                                                  common::writeJson(recorder.toJson()) + "}," +
                                                  meterArea("digital_meter_road", ai1) + "]}"),
                                road.cubit().deps());
    for (const auto& widget : collectWidgets(*added.controller()))
        ASSERT_TRUE(run(road.cubit().addWidgetToView(0, widget)));
    {
        DrawnView drawn(road.cubit());
        ASSERT_EQ(drawn.states.size(), 2u);
        EXPECT_TRUE(dataReachesEveryInstrument(road, drawn));
        EXPECT_EQ(road.hub().widgetPageIndex("recorder_road"), 0);
        EXPECT_EQ(road.hub().widgetPageIndex("digital_meter_road"), 0);
    }

    ASSERT_TRUE(road.disconnect());
    EXPECT_TRUE(road.cubit().getViewsFromRepo().empty()) << "cleared at the disconnect";
    ASSERT_TRUE(road.connect(QStringLiteral("daq.nd://127.0.0.1:7420")));
    ASSERT_EQ(road.cubit().getViewsFromRepo().size(), 1u);
    road.hub().removeWidget("recorder_road");
    road.hub().removeWidget("digital_meter_road");
    EXPECT_FALSE(road.hub().widgetPageIndex("recorder_road"));
    DrawnView again(road.cubit());
    ASSERT_EQ(again.states.size(), 2u);
    EXPECT_TRUE(dataReachesEveryInstrument(road, again));
    EXPECT_EQ(road.hub().widgetPageIndex("recorder_road"), 0);
    EXPECT_EQ(road.hub().widgetPageIndex("digital_meter_road"), 0);
}

TEST(LiveViewsRoad, TheReferenceDeviceShowsTheWalkthroughWithValues)
{
    Road road;
    ASSERT_TRUE(road.connect(QStringLiteral("daqref://device0")));
    ASSERT_EQ(road.cubit().getViewsFromRepo().size(), 1u);
    EXPECT_EQ(road.cubit().getViewsFromRepo()[0].name(), "Walkthrough");
    EXPECT_FALSE(road.signalEndingWith("/RefCh0/Sig/AI0").empty());
    EXPECT_FALSE(road.connection->signalsRepository().signalList().empty());
    EXPECT_EQ(road.signalEndingWith("/RefCh0/Sig/AI0"), kWalkthroughSignal0);
    EXPECT_EQ(road.signalEndingWith("/RefCh1/Sig/AI1"), kWalkthroughSignal1);
    DrawnView drawn(road.cubit());
    ASSERT_EQ(drawn.states.size(), 3u);
    EXPECT_TRUE(dataReachesEveryInstrument(road, drawn));
    EXPECT_EQ(road.stored(road.viewsKey()), "") << "nothing is stored at the reading";

    // The view's page as the split tree lays it out, photographed.
    ui_kit::applyDarkTheme(*qApp);
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* row = new QHBoxLayout;
    column->addWidget(drawn.states[0].get(), 1);
    column->addLayout(row, 1);
    row->addWidget(drawn.states[1].get(), 1);
    row->addWidget(drawn.states[2].get(), 1);
    // Moved into the page, the states were hidden.
    for (auto& state : drawn.states)
        state->show();
    page.resize(1080, 720);
    page.show();
    EXPECT_TRUE(dataReachesEveryInstrument(road, drawn));

    road.cubit().boundaryKeyFor(0)->attach(&page);
    ASSERT_TRUE(run(road.cubit().captureCurrentThumbnail()));
    const auto picture = setups::ViewThumbnailUtils::getThumbnail(road.viewsKey(), 0);
    ASSERT_TRUE(picture);
    const auto grabs = qEnvironmentVariable("QUORVANEM_GRAB_DIR", QStringLiteral("grabs"));
    QDir().mkpath(grabs);
    QFile::remove(grabs + QStringLiteral("/live_views_walkthrough_thumbnail.png"));
    EXPECT_TRUE(
        QFile::copy(*picture, grabs + QStringLiteral("/live_views_walkthrough_thumbnail.png")));
    // The states stay the drawn view's to delete.
    for (auto& state : drawn.states)
        state->setParent(nullptr);
}

QByteArray benchArchive(const std::string& viewMap)
{
    setups::QmsArchive archive;
    archive.addFile(QStringLiteral("config.json"),
                    R"({"serialNumber":"QV-1001","name":"Quenby Q8"})");
    archive.addFile(QStringLiteral("views.json"), QByteArray::fromStdString("[" + viewMap + "]"));
    archive.addFile(QStringLiteral("thumbnails/0.png"), "fromSetup0");
    return setups::encodeZip(archive);
}

TEST(LiveViewsRoad, ViewsFromASetupArchiveReplaceTheStoredOnes)
{
    Road road;
    ASSERT_TRUE(road.connect(QStringLiteral("daq.nd://127.0.0.1:7420")));
    const auto key = road.viewsKey();
    setups::ViewThumbnailUtils::saveThumbnailBytes(key, 0, "mine0");
    const auto before = road.stored(key);
    const auto ai0 = road.signalEndingWith("/AI0/Sig/AI0");
    const auto view =
        R"({"name":"FromSetup","areas":[)" + meterArea("digital_meter_setup", ai0) + "]}";
    setups::ConfigDeviceIdentity destination;
    destination.serialNumber = QStringLiteral("QV-1001");
    destination.names = {QStringLiteral("Quenby Q8")};

    QWidget window;
    window.resize(900, 600);
    window.show();
    const auto offer = [&](const std::string& map) {
        return setups::offerViewsFromQms(&window, benchArchive(map), QStringLiteral("bench"),
                                         road.cubit(), road.views->viewRebuild(),
                                         setups::retargetWithoutPrompt(destination));
    };
    const auto button = [&](const char* text) {
        return window.findChild<QPushButton*>(QString::fromLatin1(text));
    };

    auto kept = offer(view);
    ASSERT_TRUE(waitFor([&] { return button("KEEP CURRENT") != nullptr; }));
    button("KEEP CURRENT")->click();
    EXPECT_FALSE(QCoro::waitFor(std::move(kept)));
    EXPECT_EQ(road.stored(key), before);
    EXPECT_EQ(setups::ViewThumbnailUtils::getThumbnailBytes(key, 0), QByteArray("mine0"));
    testing_support::drainEvents();
    ASSERT_FALSE(button("KEEP CURRENT"));

    auto replaced = offer(view);
    ASSERT_TRUE(waitFor([&] { return button("REPLACE") != nullptr; }));
    button("REPLACE")->click();
    EXPECT_TRUE(QCoro::waitFor(std::move(replaced)));
    ASSERT_TRUE(waitFor([&] { return road.stored(key).find("FromSetup") != std::string::npos; }));
    ASSERT_EQ(road.cubit().getViewsFromRepo().size(), 1u);
    EXPECT_EQ(road.cubit().getViewsFromRepo()[0].name(), "FromSetup");
    EXPECT_EQ(setups::ViewThumbnailUtils::getThumbnailBytes(key, 0), QByteArray("fromSetup0"));

    // A view that cannot be read fails the archive as invalid views.
    try {
        setups::parseQmsBytes(benchArchive(R"({"areas":[]})"), "bad", road.views->viewRebuild());
        ADD_FAILURE() << "no error";
    } catch (const setups::QmsParseException& error) {
        EXPECT_EQ(error.code(), setups::QmsParseErrorCode::invalidViews);
    }
}

} // namespace
} // namespace live_views
