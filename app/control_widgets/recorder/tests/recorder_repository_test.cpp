#include "quorvane/instruments/signal_utilities.h"
#include "quorvane/recorder/recorder_repository.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace instruments;
using common::PausedDataType;
using common::SignalBatch;

common::SignalInfo signal(const std::string& id, std::int64_t delta = 1)
{
    common::SignalInfo info;
    info.id = id;
    info.delta = delta;
    return info;
}

// `count` samples from `start` every `step` µs with the given values (cycled).
SignalBatch linear(double start, double step, std::size_t count, std::vector<double> values)
{
    std::vector<double> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = values[i % values.size()];
    return SignalBatch::linear(std::move(samples), start, step);
}

SignalBatch pairs(std::vector<double> interleaved)
{
    return SignalBatch::interleavedPairs(std::move(interleaved));
}

struct Fixture
{
    Fixture(std::int64_t window = 10000000,
            std::vector<common::SignalInfo> known = {signal("a"), signal("b")})
        : repository(window, std::move(known))
    {
        QObject::connect(&sink, &chart::ChartDataController::dataAdded,
                         [this](const chart::ChartData& data) { published.push_back(data); });
    }

    void add(const std::string& id, SignalBatch batch,
             std::optional<PausedDataType> type = std::nullopt)
    {
        SignalBatches batches;
        batches.insert({id, std::move(batch)});
        repository.addData(batches, &sink, type);
    }
    std::vector<double> list(const std::string& id) const
    {
        const auto found = repository.chartData->find(QString::fromStdString(id));
        return found == repository.chartData->end() ? std::vector<double>{}
                                                    : found->second->toVector();
    }
    bool has(const std::string& id) const
    {
        return repository.chartData->contains(QString::fromStdString(id));
    }

    RecorderRepository repository;
    chart::ChartDataController sink;
    std::vector<chart::ChartData> published;
};

TEST(RecorderRepository, BucketWidthsAndBuffer)
{
    struct Case
    {
        double window;
        double width;
        double bucket;
    };
    for (const auto& c : std::vector<Case>{
             {10e6, 1000, 10000}, {1e6, 1000, 1000}, {60e6, 1000, 10000}, {2e6, 700, 2500}})
        EXPECT_DOUBLE_EQ(RecorderRepository::bucketWidthUs(c.window, c.width), c.bucket)
            << c.window << " on " << c.width;
    EXPECT_EQ(RecorderRepository::bufferValues(1000), 48016u);
}

TEST(RecorderRepository, BucketsOnTheGridWithBothExtremes)
{
    Fixture f;
    // 12 295 678 to 12 345 678: buckets from 12 290 000 on.
    f.add("a", linear(12295678, 1000, 51, {3, 1, 2}));
    const auto list = f.list("a");
    ASSERT_EQ(list.size(), 6u * 4u);
    for (std::size_t bucket = 0; bucket < 6; ++bucket) {
        const double begin = 12290000.0 + 10000.0 * static_cast<double>(bucket);
        for (std::size_t point = 0; point < 2; ++point) {
            const double time = list[bucket * 4 + point * 2];
            EXPECT_GE(time, begin);
            EXPECT_LT(time, begin + 10000);
        }
    }
    EXPECT_EQ(f.published.size(), 1u);
    EXPECT_EQ(f.published.back(), f.repository.chartData);

    Fixture g;
    g.add("a", pairs({100, 5, 200, 1}));
    EXPECT_EQ(g.list("a"), (std::vector<double>{100, 5, 200, 1}));
    g.repository.reset();
    g.add("b", pairs({100, 5}));
    EXPECT_EQ(g.list("b"), (std::vector<double>{100, 5, 100, 5}));
    // Autoscaled without margin: one value widens by half its size.
    EXPECT_EQ(g.repository.yAxisProperties.size(), 0u);
}

TEST(RecorderRepository, AGapCutsTheLineAndLongBatchesReplaceHistory)
{
    Fixture f;
    f.add("a", linear(0, 10000, 501, {1, 2}));
    ASSERT_EQ(f.list("a").front(), 0.0);
    f.add("a", linear(7200000, 10000, 10, {1, 2}));
    EXPECT_EQ(f.list("a").front(), 7200000.0);

    // A batch longer than the window keeps no stored point.
    Fixture g(1000000);
    g.add("a", linear(0, 10000, 50, {1}));
    g.add("a", linear(600000, 10000, 200, {2}));
    const auto list = g.list("a");
    EXPECT_GE(list.front(), 600000.0);
    for (std::size_t i = 3; i < list.size(); i += 2)
        EXPECT_GT(list[i - 1], list[i - 3] - 1);
}

TEST(RecorderRepository, SlowSampledSignalsStillDrawALine)
{
    // 0.5 Hz: one sample every 2 s.
    Fixture f;
    for (int i = 0; i < 4; ++i)
        f.add("a", linear(2000000.0 * i, 2000000, 1, {static_cast<double>(i)}));
    const auto list = f.list("a");
    EXPECT_EQ(list.size(), 4u * 4u);
    EXPECT_EQ(f.repository.gapThresholdUs("a"), 3000000.0);
    EXPECT_EQ(f.repository.gapThresholdUs("b"), 1000000.0);
}

TEST(RecorderRepository, ALongBatchOnANarrowPlotKeepsItsNewestBuckets)
{
    Fixture f(60000000);
    f.repository.chartWidthPx = 100;
    f.add("a", linear(0, 1000, 60001, {1, 3}));
    const auto list = f.list("a");
    ASSERT_FALSE(list.empty());
    EXPECT_LT(list.front(), 10000.0);
    EXPECT_GE(list[list.size() - 2], 59990000.0);
}

TEST(RecorderRepository, AsynchronousSignalsAppend)
{
    Fixture f(10000000, {signal("a", 0)});
    f.add("a", pairs({1000000, 1, 5000000, 2, 9000000, 3}));
    EXPECT_EQ(f.list("a"), (std::vector<double>{1000000, 1, 5000000, 2, 9000000, 3}));
    // Ends 0.5 s before the newest point: nothing later, nothing changes.
    f.add("a", pairs({8500000, 4}));
    EXPECT_EQ(f.list("a").size(), 6u);
    // Ends 2 s before it: the list starts again.
    f.add("a", pairs({6000000, 5, 7000000, 6}));
    EXPECT_EQ(f.list("a"), (std::vector<double>{6000000, 5, 7000000, 6}));
    // Older than the window: one point before its start stays.
    f.add("a", pairs({20000000, 7}));
    EXPECT_EQ(f.list("a"), (std::vector<double>{7000000, 6, 20000000, 7}));
    EXPECT_EQ(f.repository.visibleEndUs, 20000000);
    EXPECT_EQ(f.repository.visibleStartUs, 10000000);
}

TEST(RecorderRepository, SignalsMissingFromTheKnownListShowOnlyTheirNewestBatch)
{
    Fixture f(10000000, {signal("a")});
    f.add("x", linear(0, 10000, 10, {1}));
    f.add("x", linear(100000, 10000, 10, {1}));
    EXPECT_EQ(f.list("x").front(), 100000.0);

    Fixture none(10000000, {});
    none.add("a", linear(0, 10000, 10, {1}));
    EXPECT_FALSE(none.has("a"));
    EXPECT_EQ(none.published.size(), 1u);
}

TEST(RecorderRepository, SharedAxisLimits)
{
    struct Case
    {
        std::vector<std::vector<double>> values;
        std::pair<double, double> limits;
    };
    for (const auto& c : std::vector<Case>{
             {{{1, 2, 3}, {-2, -1, 0}}, {-2, 3}}, {{{4, 4}}, {2, 6}}, {{{0}}, {-1, 1}}}) {
        Fixture f;
        f.repository.singleYAxis = true;
        SignalBatches batches;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            batches.insert({i == 0 ? "a" : "b", linear(0, 10000, c.values[i].size(), c.values[i])});
        f.repository.addData(batches, &f.sink);
        EXPECT_EQ(f.repository.singleYAxisProperties->limits, c.limits);
    }
}

TEST(RecorderRepository, PerSignalAutoscaleKeepsLimitsWithoutFiniteValues)
{
    Fixture f;
    auto axis = YAxisProperties::empty(0, 1, "a");
    f.repository.yAxisProperties["a"] = axis;
    f.add("a", linear(0, 10000, 3, {1, 5, 3}));
    EXPECT_EQ(axis->limits, std::make_pair(1.0, 5.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    f.add("a", linear(5000000, 10000, 3, {nan}));
    EXPECT_EQ(axis->limits, std::make_pair(1.0, 5.0));
    // Non-finite times never reach an integer.
    const double inf = std::numeric_limits<double>::infinity();
    f.add("a", pairs({nan, 1, inf, 2}));
    f.add("b", linear(nan, 10000, 3, {1}));
    f.add("b", linear(inf, 10000, 3, {1}));
    EXPECT_EQ(axis->limits, std::make_pair(1.0, 5.0));
}

TEST(RecorderRepository, PausedMergesHistoryOnly)
{
    Fixture f;
    f.add("a", linear(0, 10000, 10, {1}));
    f.add("b", linear(0, 10000, 10, {2}));
    f.repository.pause();
    EXPECT_TRUE(f.repository.chartData->empty());
    const auto publishedBefore = f.published.size();
    f.add("a", linear(200000, 10000, 10, {1}));
    EXPECT_EQ(f.published.size(), publishedBefore);
    EXPECT_TRUE(f.repository.chartData->empty());

    SignalBatches both;
    both.insert({"a", pairs({0, 1, 10, 2})});
    both.insert({"b", pairs({0, 3})});
    f.repository.addData(both, &f.sink, PausedDataType::zoom);
    f.add("a", pairs({20, 5}), PausedDataType::zoom);
    EXPECT_EQ(f.list("a"), (std::vector<double>{20, 5}));
    EXPECT_EQ(f.list("b"), (std::vector<double>{0, 3}));

    f.repository.loadedStartUs = 0;
    f.repository.loadedEndUs = 20;
    f.add("a", pairs({30, 6, 40, 7}), PausedDataType::panRight);
    EXPECT_EQ(f.list("a"), (std::vector<double>{20, 5, 30, 6, 40, 7}));
    f.repository.loadedEndUs = 30;
    f.add("a", pairs({5, 8, 10, 9}), PausedDataType::panLeft);
    EXPECT_EQ(f.list("a"), (std::vector<double>{5, 8, 10, 9, 20, 5}));
}

TEST(RecorderRepository, PausedPanPlans)
{
    RecorderRepository repository(10000000, {});
    repository.loadedStartUs = 2000000;
    repository.loadedEndUs = 10000000;
    EXPECT_TRUE(repository.planPausedPan(4000000, 7000000).empty());
    EXPECT_EQ(repository.planPausedPan(8000000, 11000000),
              (std::vector<PausedRequest>{{10000000, 12000000, PausedDataType::panRight}}));
    EXPECT_EQ(repository.loadedStartUs, 7000000);
    EXPECT_EQ(repository.loadedEndUs, 12000000);
    EXPECT_EQ(repository.planPausedPan(0, 3000000),
              (std::vector<PausedRequest>{{-1000000, 4000000, PausedDataType::zoom}}));

    RecorderRepository fresh(10000000, {});
    const auto requests = fresh.planPausedPan(3000000, 6000000);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type, PausedDataType::zoom);
}

TEST(RecorderRepository, RestoreAutoscaleOnce)
{
    RecorderRepository repository(10000000, {});
    auto a = YAxisProperties::empty(0, 1, "a");
    auto b = YAxisProperties::empty(0, 1, "b");
    b->autoscale = false;
    repository.yAxisProperties["a"] = a;
    repository.yAxisProperties["b"] = b;
    repository.pause();
    a->autoscale = false;
    EXPECT_TRUE(repository.restoreAutoscale());
    EXPECT_TRUE(a->autoscale);
    EXPECT_FALSE(b->autoscale);
    EXPECT_FALSE(repository.restoreAutoscale());
}

TEST(RecorderRepository, CopiesShareListsAndAxesButNotTheMap)
{
    Fixture f;
    f.repository.yAxisProperties["a"] = YAxisProperties::empty(0, 1, "a");
    f.add("a", linear(0, 10000, 10, {1, 2}));
    f.repository.isPaused = true;
    f.repository.autoscaledAtPause = {"a"};
    const auto copy = f.repository.copyWith();
    EXPECT_NE(copy->chartData, f.repository.chartData);
    EXPECT_EQ(copy->chartData->at("a"), f.repository.chartData->at("a"));
    EXPECT_EQ(copy->yAxisProperties.at("a"), f.repository.yAxisProperties.at("a"));
    EXPECT_EQ(copy->singleYAxisProperties, f.repository.singleYAxisProperties);
    EXPECT_TRUE(copy->isPaused);
    EXPECT_EQ(copy->autoscaledAtPause, f.repository.autoscaledAtPause);
    EXPECT_EQ(copy->knownSignals.size(), 2u);

    // A merge leaves the lists it did not touch shared.
    const auto before = f.repository.chartData->at("a");
    f.repository.isPaused = false;
    f.add("b", linear(0, 10000, 10, {1}));
    EXPECT_EQ(f.repository.chartData->at("a"), before);
}

} // namespace

namespace {

// One delivery of the long run below: `count` samples of the sampled signal "a" from
// `start`, every `step` µs, values from a wave with NaN holes now and then; async signal
// "s" gets a pair per delivery.
struct Delivery
{
    double start;
    double step;
    std::size_t count;
};

SignalBatch wave(const Delivery& d, int seed)
{
    std::vector<double> values(d.count);
    for (std::size_t i = 0; i < d.count; ++i) {
        const double t = d.start + static_cast<double>(i) * d.step;
        values[i] = (i + static_cast<std::size_t>(seed)) % 97 == 0
                        ? std::numeric_limits<double>::quiet_NaN()
                        : std::sin(t * 1e-6 * (1 + seed % 5)) * (1 + seed % 3);
    }
    return SignalBatch::linear(std::move(values), d.start, d.step);
}

// The deliveries: steady blocks long enough to move the held points through several
// buffers, jumps forward past the gap, blocks that reach back over what is held, a block
// longer than the window and a slower sample rate.
std::vector<Delivery> longRun()
{
    std::vector<Delivery> run;
    double t = 1.7e12;
    const auto steady = [&](int blocks, double step, std::size_t count) {
        for (int i = 0; i < blocks; ++i) {
            run.push_back({t, step, count});
            t += step * static_cast<double>(count);
        }
    };
    steady(400, 100, 500);
    t += 1.5e6; // past the gap
    steady(50, 100, 500);
    t -= 120000; // back over the newest buckets
    steady(50, 100, 500);
    run.push_back({t, 1000, 12000}); // longer than the window
    t += 12e6;
    steady(50, 800000, 2); // a slow rate, whose gap is wider
    steady(200, 100, 500);
    return run;
}

} // namespace

// Deliveries append to the lists they published: every list published stays as it was, the
// autoscale follows a full rescan, and the lists equal those of a repository that starts
// each delivery from a copy of the held points.
TEST(RecorderRepository, ALongRunOfDeliveriesKeepsEveryPublishedListAndMatchesAFreshStart)
{
    Fixture f(10000000, {signal("a"), signal("s", 0)});
    f.repository.chartWidthPx = 2400; // buckets of 10 ms / 3
    auto axis = YAxisProperties::empty(0, 1, "a");
    f.repository.yAxisProperties["a"] = axis;
    std::vector<std::pair<chart::SeriesData, std::vector<double>>> kept;
    int seed = 0;
    for (const Delivery& d : longRun()) {
        ++seed;
        // A repository that holds the same points, copied, and so scans all of them.
        RecorderRepository fresh(f.repository.displayWindow, f.repository.knownSignals);
        fresh.chartWidthPx = f.repository.chartWidthPx;
        auto copied = std::make_shared<chart::ChartDataMap>();
        for (const auto& [key, list] : *f.repository.chartData)
            copied->insert({key, chart::makeSeriesData(list->toVector())});
        fresh.chartData = copied;

        SignalBatches batches;
        batches.insert({"a", wave(d, seed)});
        batches.insert({"s", pairs({d.start, static_cast<double>(seed)})});
        f.repository.addData(batches, &f.sink);
        fresh.addData(batches, nullptr);

        const auto a = f.repository.chartData->at("a");
        ASSERT_EQ(a->toVector(), fresh.chartData->at("a")->toVector()) << "delivery " << seed;
        ASSERT_EQ(f.list("s"), fresh.chartData->at("s")->toVector()) << "delivery " << seed;
        const auto rescan = signal_utilities::findMinMaxFromSet(*a);
        ASSERT_EQ(axis->limits, rescan) << "delivery " << seed;

        kept.emplace_back(a, a->toVector());
        if (kept.size() > 8)
            kept.erase(kept.begin());
        for (const auto& [list, contents] : kept)
            ASSERT_EQ(list->toVector(), contents) << "a published list changed at " << seed;
    }
}
