// A recorder's repository fed by the real live data hub over the bridge,
// plug-in and bench device QV-1001 on its manual clock, subscribed as the
// settings' subscription routine does it.

#include "live_road.h"
#include "quorvane/recorder/recorder_repository.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using bridge_test::advanceBenchClock;
using live_road::Road;
using live_road::run;
using live_road::waitFor;
using namespace std::chrono_literals;

constexpr std::int64_t kWindowUs = 1'000'000;
constexpr double kPlotWidth = 100;
// 1 s over 100 px: 10 ms buckets, ten samples each at 1 kS/s.
constexpr double kBucketUs = 10'000;

// Each batch on its own, per bucket of the 10 ms grid: the extremes in time order.
std::vector<double> bruteForceBatch(const common::SignalBatch& batch)
{
    std::vector<double> points;
    std::size_t i = 0;
    while (i < batch.sampleCount()) {
        const double bucket = std::floor(batch.timeAt(i) / kBucketUs);
        std::size_t low = i;
        std::size_t high = i;
        std::size_t j = i;
        for (; j < batch.sampleCount() && std::floor(batch.timeAt(j) / kBucketUs) == bucket; ++j) {
            if (batch.valueAt(j) < batch.valueAt(low))
                low = j;
            if (batch.valueAt(j) > batch.valueAt(high))
                high = j;
        }
        const std::size_t first = std::min(low, high);
        const std::size_t second = std::max(low, high);
        points.insert(points.end(), {batch.timeAt(first), batch.valueAt(first),
                                     batch.timeAt(second), batch.valueAt(second)});
        i = j;
    }
    return points;
}

// What the window keeps: from the point before the first at or after newest − window.
std::vector<double> windowed(const std::vector<double>& points)
{
    const double from = std::trunc(points[points.size() - 2] - kWindowUs);
    std::size_t first = 0;
    while (first < points.size() && points[first] < from)
        first += 2;
    if (first > 0)
        first -= 2;
    return {points.begin() + static_cast<std::ptrdiff_t>(first), points.end()};
}

std::pair<double, double> bruteForceLimits(const std::vector<double>& points)
{
    double low = points[1];
    double high = points[1];
    for (std::size_t i = 1; i < points.size(); i += 2) {
        low = std::min(low, points[i]);
        high = std::max(high, points[i]);
    }
    return {low, high};
}

TEST(RecorderRoad, TheRepositoryDecimatesWhatTheHubDelivers)
{
    Road road;
    ASSERT_TRUE(road.connected);
    const std::string ai0 = road.signalEndingWith("/AI0/Sig/AI0");
    const std::string ai1 = road.signalEndingWith("/AI1/Sig/AI1");
    ASSERT_FALSE(ai0.empty());
    ASSERT_FALSE(ai1.empty());

    instruments::RecorderRepository repository(kWindowUs, road.catalogue().signalList());
    repository.chartWidthPx = kPlotWidth;
    for (const auto& id : {ai0, ai1})
        repository.yAxisProperties[id] = instruments::YAxisProperties::empty(0xFFFFFFFF, 1, id);
    chart::ChartDataController chart;
    int published = 0;
    QObject::connect(&chart, &chart::ChartDataController::dataAdded, [&] { ++published; });

    common::InstrumentDataController controller;
    std::map<std::string, std::vector<double>> expected;
    int deliveries = 0;
    QObject::connect(&controller, &common::InstrumentDataController::delivered,
                     [&](const common::InstrumentData& data) {
                         instruments::SignalBatches batches;
                         for (const auto& [id, value] : std::get<common::LiveData>(data)) {
                             const auto& batch = std::get<common::SignalBatch>(value);
                             batches.insert({id, batch});
                             const auto points = bruteForceBatch(batch);
                             expected[id].insert(expected[id].end(), points.begin(), points.end());
                         }
                         repository.addData(batches, &chart);
                         ++deliveries;
                     });

    auto& hub = road.hub();
    const std::string widget = "recorder_road";
    hub.sendController(widget, &controller);
    hub.addWidgetSignals({ai0, ai1}, widget);
    for (const auto& id : {ai0, ai1})
        ASSERT_TRUE(run(hub.subscribeToSignal(id, widget, common::DataType::recorder, kWindowUs)));
    ASSERT_TRUE(road.waitForTheConnectsRefresh());

    // The feature's one channel carries what the catalogue's holder says.
    std::vector<std::string> kinds;
    QObject::connect(road.signalsLayer->signalEvents().get(), &common::SignalEventChannel::message,
                     [&](const common::SignalEventMessage& message) {
                         kinds.push_back(common::messageKind(message));
                     });
    road.bloc().add(signals_feature::CheckSignalExistenceEvent{ai0});
    ASSERT_TRUE(waitFor([&] { return !kinds.empty(); }));
    EXPECT_EQ(kinds, std::vector<std::string>{"existence"});

    auto poll = [&] {
        QSignalSpy fetched(&road.facade(), &bridge::OpenDAQFlutter::fetchDataStream);
        const int before = deliveries;
        road.signalsLayer->pollMerger().request(signals_feature::PollMerger::kLiveDataPoller,
                                                road.catalogue().signalList(),
                                                road.hub().polledSignals());
        EXPECT_TRUE(waitFor([&] { return fetched.count() > 0; }));
        const auto fetch = fetched.at(0).at(0).value<bridge::FetchData>();
        if (!fetch.data.isEmpty())
            EXPECT_TRUE(waitFor([&] { return deliveries > before; }));
    };
    poll();
    // 1.5 s of samples: the window is full and older buckets have left it.
    for (int step = 0; step < 15; ++step) {
        ASSERT_TRUE(advanceBenchClock(100ms));
        poll();
    }
    ASSERT_GE(deliveries, 15);
    EXPECT_EQ(published, deliveries);

    for (const auto& id : {ai0, ai1}) {
        const auto found = repository.chartData->find(QString::fromStdString(id));
        ASSERT_NE(found, repository.chartData->end()) << id;
        const auto& list = *found->second;
        const auto wanted = windowed(expected[id]);
        EXPECT_EQ(list, wanted) << id;
        // A full window: 100 buckets of two points.
        ASSERT_GE(list.size(), 400u) << id;
        EXPECT_LE(list[list.size() - 2] - list[2], static_cast<double>(kWindowUs)) << id;
        EXPECT_EQ(repository.yAxisProperties.at(id)->limits, bruteForceLimits(wanted)) << id;
    }
    const double newest =
        std::max(expected[ai0][expected[ai0].size() - 2], expected[ai1][expected[ai1].size() - 2]);
    EXPECT_EQ(repository.visibleEndUs, static_cast<std::int64_t>(newest));
    EXPECT_EQ(repository.visibleStartUs, repository.visibleEndUs - kWindowUs);
    hub.removeWidget(widget);
    EXPECT_TRUE(controller.isClosed());
}

} // namespace
