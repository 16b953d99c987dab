/*
 * Checks a ring of time and value pairs, the min/max decimation that reads ranges from it, and the
 * helper that serves live and paused recorders from such a pool. Table cases fix the exact ring
 * contents after small blocks, and a random test compares range reads with a slow reimplementation
 * kept here. The last tests cover the pool's growth and a snapshot that stays fixed while the pool
 * goes on filling.
 */
#include "quorvane_m/signals/memory_pool.h"
#include "quorvane_m/signals/signal_data_helper.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using signals_feature::MemoryPool;

// The raw ring in storage order, times and values alternating. Slots not yet written are included
// and show as zeros in the cases below.
std::vector<double> pairsOf(const MemoryPool& pool)
{
    return {pool.buffer().begin(), pool.buffer().end()};
}

struct PoolCase
{
    std::string name;
    // Counted in doubles, like writeIndex: a capacity of 4 holds two pairs.
    std::size_t capacity;
    // Blocks of (times, values); an empty times list means uniform times start + i.
    std::vector<std::pair<std::vector<double>, std::vector<double>>> blocks;
    std::vector<double> buffer;
    std::size_t writeIndex;
    bool wrapped;
    double lastTime;
};

class MemoryPoolCases : public ::testing::TestWithParam<PoolCase>
{};

TEST_P(MemoryPoolCases, StoresOnlyNewerSamplesInTheRing)
{
    const PoolCase& c = GetParam();
    MemoryPool pool(c.capacity);
    for (const auto& [times, values] : c.blocks) {
        if (times.empty())
            pool.addSamples(values, std::nullopt, 1.0, 1.0);
        else
            pool.addSamples(values, std::span<const double>(times), 1.0, 0.0);
    }
    EXPECT_EQ(pairsOf(pool), c.buffer);
    EXPECT_EQ(pool.writeIndex(), c.writeIndex);
    EXPECT_EQ(pool.wrapped(), c.wrapped);
    EXPECT_EQ(pool.lastTime(), c.lastTime);
}

// With room for two pairs, the third one overwrites the first, which leaves 3, 30, 2, 20 and the
// write index at 2. A time equal to the last one is dropped like an older one. A block starting
// 1'000'001 us before the last time empties the ring, after which 1'000'000 is skipped as older
// than 1'000'001; one starting 999'999 us back is only filtered. One time for two values is too
// short a list, so the times become 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Pool, MemoryPoolCases,
    ::testing::Values(
        PoolCase{"OneAtATimeWraps",
                 4,
                 {{{1}, {10}}, {{2}, {20}}, {{3}, {30}}},
                 {3, 30, 2, 20},
                 2,
                 true,
                 3},
        PoolCase{
            "OneBlockKeepsTheNewest", 4, {{{1, 2, 3}, {10, 20, 30}}}, {2, 20, 3, 30}, 0, true, 3},
        PoolCase{"OlderTimesSkipped",
                 6,
                 {{{5, 6}, {1, 2}}, {{4, 6}, {3, 4}}},
                 {5, 1, 6, 2, 0, 0},
                 4,
                 false,
                 6},
        PoolCase{"RestartMoreThanASecondBack",
                 6,
                 {{{2'000'002}, {1}}, {{1'000'001, 1'000'000}, {2, 3}}},
                 {1'000'001, 2, 0, 0, 0, 0},
                 2,
                 false,
                 1'000'001},
        PoolCase{"LessThanASecondBackOnlyFiltered",
                 6,
                 {{{2'000'000}, {1}}, {{1'000'001, 2'000'001}, {2, 3}}},
                 {2'000'000, 1, 2'000'001, 3, 0, 0},
                 4,
                 false,
                 2'000'001},
        PoolCase{"ShortTimesMeanUniform", 6, {{{9}, {7, 8}}}, {0, 7, 1, 8, 0, 0}, 4, false, 1}),
    [](const ::testing::TestParamInfo<PoolCase>& info) { return info.param.name; });

TEST(MemoryPool, SnapshotHoldsTheSamplesInTimeOrder)
{
    MemoryPool pool(4);
    for (double t : {1.0, 2.0, 3.0})
        pool.addSamples(std::vector<double>{t * 10}, std::vector<double>{t}, 1, 0);
    // The ring itself now holds 3, 30, 2, 20; the snapshot turns it so that the oldest pair comes
    // first and the write index is 0. The sample added afterwards shows that the two share no
    // buffer.
    const MemoryPool copy = pool.snapshot();
    EXPECT_EQ(pairsOf(copy), (std::vector<double>{2, 20, 3, 30}));
    EXPECT_EQ(copy.writeIndex(), 0u);
    EXPECT_TRUE(copy.wrapped());
    EXPECT_EQ(copy.lastTime(), 3);
    pool.addSamples(std::vector<double>{40}, std::vector<double>{4}, 1, 0);
    EXPECT_EQ(pairsOf(copy), (std::vector<double>{2, 20, 3, 30}));
}

TEST(MemoryPool, BucketIsTheLargestTenMillisecondDivisorWithinHalfAPixel)
{
    // 10'000'000 over 1000 px is 10'000 a pixel, and half of that divides 10'000. For 6'000'000
    // the half is 3000 and the next divisor down is 2500. For 100'000'000 the half is 50'000,
    // capped at 10'000. An empty range gives -1.
    EXPECT_EQ(MemoryPool::bucketInterval(10'000'000, 1000), 5000);
    EXPECT_EQ(MemoryPool::bucketInterval(6'000'000, 1000), 2500);
    EXPECT_EQ(MemoryPool::bucketInterval(100'000'000, 1000), 10'000);
    EXPECT_EQ(MemoryPool::bucketInterval(0, 1000), -1);
}

// Min and max of each bucket of kept[a..b], the buckets counted from kept[a]'s time less one
// interval.
void bruteForceSegment(const std::vector<std::pair<double, double>>& kept, std::size_t a,
                       std::size_t b, double interval, std::vector<double>& out)
{
    // Starting one interval early puts the first pair exactly at the start of bucket 1. With a
    // first time of 100 and an interval of 5000, that bucket holds times from 100 up to but not
    // including 5100.
    const double origin = kept[a].first - interval;
    std::size_t i = a;
    while (i <= b) {
        const auto bucket = std::floor((kept[i].first - origin) / interval);
        std::size_t j = i;
        std::size_t lo = i;
        std::size_t hi = i;
        while (j <= b && std::floor((kept[j].first - origin) / interval) == bucket) {
            // The strict comparisons keep the first of equal values, which decides the time that
            // is written.
            if (kept[j].second < kept[lo].second)
                lo = j;
            if (kept[j].second > kept[hi].second)
                hi = j;
            ++j;
        }
        // The two extremes go out in time order, whichever of them is the minimum. A bucket with
        // one pair writes it twice, so every bucket adds four numbers.
        const auto [x, y] =
            kept[lo].first <= kept[hi].first ? std::pair(lo, hi) : std::pair(hi, lo);
        out.insert(out.end(), {kept[x].first, kept[x].second, kept[y].first, kept[y].second});
        i = j;
    }
}

// The decimation of [f, g] over a ring whose older run is kept[0, split) and newer run
// kept[split, end): each run is cut and bucketed on its own; a run's last pair at or after the
// end closes it.
std::vector<double> bruteForce(const std::vector<std::pair<double, double>>& kept,
                               std::size_t split, double f, double g, double interval)
{
    // Returns e when no pair is late enough; callers that need an index clamp it to the last pair.
    const auto firstAtOrAfter = [&](double x, std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            if (kept[i].first >= x)
                return i;
        }
        return e;
    };
    const std::size_t n = kept.size();
    const double newestOfOlder = kept[split - 1].first;
    std::vector<double> out;
    const auto single = [&](std::size_t b, std::size_t e) {
        const std::size_t lo = firstAtOrAfter(f, b, e);
        const std::size_t hi = std::min(firstAtOrAfter(g, b, e), e - 1);
        if (lo < hi)
            bruteForceSegment(kept, lo, hi, interval, out);
    };
    // Three cases: the range ends within the older run, crosses from the older to the newer, or
    // starts after the older. Only the crossing case writes a segment of a single pair, since the
    // lo < hi check applies to ranges inside one run.
    if (f <= newestOfOlder && g <= newestOfOlder) {
        single(0, split);
    } else if (f <= newestOfOlder) {
        bruteForceSegment(kept, firstAtOrAfter(f, 0, split), split - 1, interval, out);
        bruteForceSegment(kept, split, std::min(n - 1, firstAtOrAfter(g, split, n)), interval, out);
    } else {
        single(split, n);
    }
    return out;
}

TEST(MemoryPool, RandomRangesMatchBruteForceDecimation)
{
    // The fixed seed makes a failing range come back on the next run.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-5, 5);
    std::uniform_int_distribution<int> step(1, 3000);
    MemoryPool pool(2 * 500);
    std::vector<std::pair<double, double>> all;
    double t = 100;
    for (int i = 0; i < 1300; ++i) {
        // The step is at least 1, so times strictly increase and the pool drops no sample as too
        // old.
        t += step(random);
        const double v = value(random);
        all.emplace_back(t, v);
        pool.addSamples(std::vector<double>{v}, std::vector<double>{t}, 1, 0);
    }
    // 2 * 500 doubles are 500 pairs. 1300 is two full laps and 300 more, so the slots from 300 on
    // still hold the 200 older pairs.
    const std::vector<std::pair<double, double>> kept(all.end() - 500, all.end());
    std::uniform_int_distribution<std::size_t> pick(0, kept.size() - 1);
    int spanning = 0;
    for (int round = 0; round < 200; ++round) {
        // The small shifts make some ranges start or end just off a stored time.
        double from = kept[pick(random)].first - (round % 3);
        double to = kept[pick(random)].first + (round % 2);
        if (from > to)
            std::swap(from, to);
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        // 1300 samples in a ring of 500: the older run holds the first 200 of those kept.
        const auto expected = bruteForce(kept, 200, std::ceil(from), std::floor(to), 5000);
        // 10'000'000 over 1000 px gives the bucket of 5000 that was passed to bruteForce().
        EXPECT_EQ(pool.getPausedData({from, to}, 10'000'000, 1000), expected);
        spanning += from <= kept[199].first && to > kept[200].first && !expected.empty() ? 1 : 0;
    }
    // Guards the test itself: enough of the random ranges must cross the seam between the two
    // runs.
    EXPECT_GT(spanning, 20);
}

TEST(MemoryPool, AnswerIsNotCutAtTheWidthAndGapsAreJumped)
{
    // 60 s at 1 kS/s on a 100 px chart: 10 ms buckets, 6000 of them, far more than the
    // 32 · 100 + 4 that a width-sized output holds.
    MemoryPool pool(2 * 60'000);
    std::vector<double> values(60'000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>(i % 7);
    pool.addSamples(values, std::nullopt, 1000, 1000);
    // Samples are 1000 us apart, so each 10'000 us bucket holds ten of them, and 60'000 samples
    // fill 6000 buckets of four numbers.
    const auto all = pool.getPausedData({1000, 1000 + 59'999'000}, 60'000'000, 100);
    EXPECT_EQ(all.size(), 6000u * 4);

    // Hours between two samples: the empty buckets are skipped, not walked.
    MemoryPool gap(8);
    gap.addSamples(std::vector<double>{1, 2}, std::vector<double>{1000, 2000}, 1, 0);
    gap.addSamples(std::vector<double>{3, 4}, std::vector<double>{1.0e10, 1.0e10 + 1000}, 1, 0);
    // 1'000'000 over 1000 px gives buckets of 500, so each of the four samples has its own and
    // appears twice.
    const auto result = gap.getPausedData({0, 2.0e10}, 1'000'000, 1000);
    EXPECT_EQ(result, (std::vector<double>{1000, 1, 1000, 1, 2000, 2, 2000, 2, 1.0e10, 3, 1.0e10, 3,
                                           1.0e10 + 1000, 4, 1.0e10 + 1000, 4}));
}

TEST(MemoryPool, RangeOfOnePairOrEmptyPoolIsEmpty)
{
    MemoryPool pool(8);
    EXPECT_TRUE(pool.getPausedData({0, 10}, 1'000'000, 100).empty());
    pool.addSamples(std::vector<double>{1, 2}, std::vector<double>{10, 20}, 1, 0);
    EXPECT_TRUE(pool.getPausedData({10, 10}, 1'000'000, 100).empty());
}

} // namespace

namespace {

using signals_feature::SignalDataHelper;

// Finishes at once with a null worker. The helper tests touch only the pool, the snapshots and the
// recorder sets, so they need no thread.
QCoro::Task<std::unique_ptr<signals_feature::SignalWorker>> noWorker()
{
    co_return std::unique_ptr<signals_feature::SignalWorker>();
}

// The argument counts samples and the capacity counts doubles, hence the factor of two. A request
// for 5 is raised to 10'000 and one for 3'000'000 is cut to 2'000'000. A later, smaller request
// must leave both the size and the stored samples alone, which the last time of 5 shows.
TEST(SignalDataHelper, PoolCapacityIsClampedAndOnlyGrows)
{
    SignalDataHelper helper(noWorker());
    helper.ensurePoolCapacity(5);
    EXPECT_EQ(helper.pool->capacity(), 2u * 10'000);
    helper.ensurePoolCapacity(3'000'000);
    EXPECT_EQ(helper.pool->capacity(), 2u * 2'000'000);
    helper.pool->addSamples(std::vector<double>{1}, std::vector<double>{5}, 1, 0);
    helper.ensurePoolCapacity(10'000);
    EXPECT_EQ(helper.pool->capacity(), 2u * 2'000'000);
    EXPECT_EQ(helper.pool->lastTime(), 5);
}

TEST(SignalDataHelper, PausedRecorderReadsItsSnapshotNotTheFillingPool)
{
    SignalDataHelper helper(noWorker());
    helper.ensurePoolCapacity(10);
    helper.pool->addSamples(std::vector<double>{1, 2, 3}, std::nullopt, 1000, 1000);
    helper.pausedRecorders.insert("r");
    helper.liveRecorders.insert("live");
    helper.freezeForPaused();
    // These samples fall at 4000 and 5000, inside the range read below, so only the snapshot can
    // keep them from the paused recorder.
    helper.pool->addSamples(std::vector<double>{9, 9}, std::nullopt, 1000, 4000);
    EXPECT_EQ(helper.getPausedData("r", {0, 10'000}, 100'000, 100),
              (std::vector<double>{1000, 1, 1000, 1, 2000, 2, 2000, 2, 3000, 3, 3000, 3}));
    // A recorder that is not paused reads the filling pool: five samples, each in its own 500 us
    // bucket.
    EXPECT_EQ(helper.getPausedData("live", {0, 10'000}, 100'000, 100).size(), 5u * 4);
    helper.removeWidget("r");
    helper.removeWidget("live");
    // Removing an id that was never added must be harmless.
    helper.removeWidget("unknown");
    EXPECT_TRUE(helper.hasNoConsumers());
    EXPECT_TRUE(helper.pausedSnapshots.empty());
}

} // namespace
