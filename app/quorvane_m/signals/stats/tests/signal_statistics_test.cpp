/*
 * Compares the rolling statistics computed for listeners with values found by scanning every
 * sample again or worked out by hand. A test registers listeners with a data type and a window in
 * microseconds, adds blocks with uniform or explicit times, and reads a reply that maps listener
 * ids to optional values. Other tests cover the limit on distinct windows, a library that cannot
 * be loaded, and a ring that must grow to hold the widest window at a high sample rate.
 */
#include "quorvane_m/signals/signal_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

using common::DataType;
using common::SignalBatch;
using signals_feature::SignalStatistics;
using WorkerReplyOf = signals_feature::WorkerReply;

struct Sample
{
    double time;
    double value;
};

// Every statistic of the samples with newest - window <= time <= newest.
std::optional<double> bruteForce(const std::vector<Sample>& all, DataType type, std::int64_t window)
{
    if (all.empty())
        return std::nullopt;
    // Comes before the window check because act listeners register with a window of 0 and still
    // get the newest value.
    if (type == DataType::act)
        return all.back().value;
    if (window <= 0)
        return std::nullopt;
    const double newest = all.back().time;
    double min = std::numeric_limits<double>::infinity();
    double max = -min;
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (const Sample& s : all) {
        // The lower end is inclusive: with the newest sample at 1000 and a window of 300, a sample
        // at 700 counts. The newest sample itself is always inside, so count is at least 1 when it
        // divides.
        if (s.time < newest - static_cast<double>(window))
            continue;
        min = std::min(min, s.value);
        max = std::max(max, s.value);
        sum += s.value;
        squares += s.value * s.value;
        ++count;
    }
    switch (type) {
    case DataType::min:
        return min;
    case DataType::max:
        return max;
    case DataType::avg:
        return sum / count;
    case DataType::rms:
        return std::sqrt(squares / count);
    default:
        return all.back().value;
    }
}

struct Listener
{
    std::string id;
    DataType type;
    std::int64_t window;
};

TEST(SignalStatistics, RandomBlocksMatchBruteForcePerWindow)
{
    // Eight listeners but only five slots: act, and the windows 1000, 5000, 300 and 3'000'000'000.
    // That stays below the limit of seven, so each one must get a value. The last window exceeds
    // 32 bits signed, yet all the samples span at most 72'000 us, so a clamped width still covers
    // them.
    const std::vector<Listener> listeners{
        {"act", DataType::act, 0},      {"min1", DataType::min, 1000},
        {"max1", DataType::max, 1000},  {"avg5", DataType::avg, 5000},
        {"rms5", DataType::rms, 5000},  {"min5", DataType::min, 5000},
        {"max300", DataType::max, 300}, {"avgWide", DataType::avg, 3'000'000'000},
    };
    SignalStatistics statistics;
    for (const auto& l : listeners)
        statistics.addNewListener(l.id, l.type, l.window);

    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    std::uniform_int_distribution<int> size(1, 120);
    std::vector<Sample> all;
    double next = 1000;
    for (int round = 0; round < 60; ++round) {
        const int n = size(random);
        std::vector<double> values(n);
        std::vector<double> times(n);
        for (int i = 0; i < n; ++i) {
            values[i] = value(random);
            // Times go on 10 us apart across block borders, so windows reach back over several
            // blocks.
            times[i] = next + i * 10;
            all.push_back({times[i], values[i]});
        }
        next += n * 10;
        // Explicit times and a linear domain in turn.
        auto owner = std::make_shared<std::vector<double>>(values);
        // Explicit times are passed as views of the two vectors, together with a shared pair that
        // owns both.
        auto timeOwner = std::make_shared<std::vector<double>>(times);
        const SignalBatch block =
            round % 2 == 0 ? SignalBatch::linear(std::vector<double>(values), times[0], 10.0)
                           : SignalBatch::withTimes(
                                 *owner, *timeOwner,
                                 std::make_shared<std::pair<decltype(owner), decltype(timeOwner)>>(
                                     owner, timeOwner));
        const auto reply = statistics.add(block);
        ASSERT_EQ(reply.size(), listeners.size());
        for (const auto& l : listeners) {
            SCOPED_TRACE(l.id + " round " + std::to_string(round));
            const auto expected = bruteForce(all, l.type, l.window);
            ASSERT_TRUE(reply.at(l.id).has_value());
            EXPECT_NEAR(*reply.at(l.id), *expected, 1e-9);
        }
    }
}

TEST(SignalStatistics, AbsentOrEmptyBlocksGiveNobodyAValue)
{
    SignalStatistics statistics;
    statistics.addNewListener("a", DataType::act, 0);
    statistics.addNewListener("m", DataType::min, 1000);
    // The reply is an empty map, not an entry without a value for each listener, and this holds
    // for act too.
    EXPECT_TRUE(statistics.add(std::nullopt).empty());
    EXPECT_TRUE(statistics.add(SignalBatch::empty()).empty());
}

TEST(SignalStatistics, WindowsOffOrPastTheSeventhAreNullWhileActStillGetsTheNewestValue)
{
    SignalStatistics statistics;
    statistics.addNewListener("act", DataType::act, 0);
    statistics.addNewListener("off", DataType::min, 0);
    // act and the off window take two slots: five more windows fit, the rest do not.
    for (int i = 1; i <= 7; ++i)
        statistics.addNewListener("w" + std::to_string(i), DataType::max, i * 100);
    // Added after the slots ran out, but 300 is already the window of w3, so it needs no slot of
    // its own and gets a value.
    statistics.addNewListener("shares", DataType::min, 300);
    // The samples lie at 0, 10 and 20 us, inside even the narrowest window of 100: the maximum is
    // 5, the minimum 1 and the newest value 2.
    const auto reply = statistics.add(SignalBatch::linear(std::vector<double>{1, 5, 2}, 0, 10));
    ASSERT_EQ(reply.size(), 10u);
    EXPECT_EQ(reply.at("act"), 2.0);
    EXPECT_EQ(reply.at("off"), std::nullopt);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(reply.at("w" + std::to_string(i)), 5.0) << i;
    EXPECT_EQ(reply.at("w6"), std::nullopt);
    EXPECT_EQ(reply.at("w7"), std::nullopt);
    EXPECT_EQ(reply.at("shares"), 1.0);
}

TEST(SignalStatistics, ListenerPushedOutOfTheLibraryGetsNullNotItsOldValue)
{
    SignalStatistics statistics;
    for (int i = 1; i <= 7; ++i)
        statistics.addNewListener("w" + std::to_string(i), DataType::max, i * 100);
    EXPECT_EQ(statistics.add(SignalBatch::linear(std::vector<double>{4}, 0, 1)).at("w7"), 4.0);
    // w7 held the seventh slot. Once it is removed, act takes that slot, and w7 comes back as the
    // eighth. Its answer must then be null, neither the earlier 4 nor the new 9.
    statistics.removeListener("w7");
    statistics.addNewListener("a", DataType::act, 0);
    statistics.addNewListener("w7", DataType::max, 700);
    EXPECT_EQ(statistics.add(SignalBatch::linear(std::vector<double>{9}, 1, 1)).at("w7"),
              std::nullopt);
}

TEST(SignalStatistics, WidthsPastTheLibraryRangeAreClampedNotWrapped)
{
    // Cut to 32 bits, this width would become 5 and leave a window of a few microseconds.
    EXPECT_EQ(SignalStatistics::libraryWindow(DataType::min, 4'294'967'296 + 5),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(SignalStatistics::libraryWindow(DataType::min, 2'147'483'647), 2'147'483'647);
    // For act the width is ignored and a fixed negative marker takes its place.
    EXPECT_EQ(SignalStatistics::libraryWindow(DataType::act, 1000), -2);
}

TEST(SignalStatistics, WithoutTheLibraryActStillGetsTheNewestValue)
{
    SignalStatistics statistics("libquorvanem_no_such_math.so");
    statistics.addNewListener("act", DataType::act, 0);
    statistics.addNewListener("min", DataType::min, 1000);
    // Act comes from the block's last value, 7 and then 8, so it needs no library, while min stays
    // null in both rounds.
    for (int round = 0; round < 2; ++round) {
        const auto reply =
            statistics.add(SignalBatch::linear(std::vector<double>{3, 1, round + 7.0}, 0, 10));
        EXPECT_EQ(reply.at("act"), round + 7.0);
        EXPECT_EQ(reply.at("min"), std::nullopt);
    }
}

// Uniform blocks of 50 ms whose values are their times in seconds, so that a
// window's minimum tells how far back it reaches.
struct Ramp
{
    SignalStatistics& statistics;
    // Carried from one run() to the next, so a later phase continues the time line even at another
    // rate.
    double next = 0; // microseconds
    double delta = 0;
    WorkerReplyOf last;

    void run(double samplesPerSecond, double seconds)
    {
        delta = 1e6 / samplesPerSecond;
        // A block is a twentieth of a second: at 100'000 samples a second it has 5000 samples 10
        // us apart, and 10.5 s make 210 blocks.
        const auto perBlock = static_cast<std::size_t>(samplesPerSecond / 20);
        const auto blocks = static_cast<int>(seconds * 20);
        for (int b = 0; b < blocks; ++b) {
            std::vector<double> values(perBlock);
            for (std::size_t i = 0; i < perBlock; ++i)
                values[i] = (next + static_cast<double>(i) * delta) / 1e6;
            last = statistics.add(SignalBatch::linear(std::move(values), next, delta));
            next += static_cast<double>(perBlock) * delta;
        }
    }
    // next is already one step past the newest sample, so one step of the latest rate is taken
    // off.
    double newestSeconds() const { return (next - delta) / 1e6; }
};

struct RingCase
{
    const char* name;
    // Phases: rate, seconds, a 10 s minimum listener added before this phase.
    std::vector<std::tuple<double, double, bool>> phases;
};

TEST(SignalStatistics, TheRingKeepsTheWidestWindowAtTheSignalsRate)
{
    // The phases that must fill the wide window last 10.5 s, a little longer than the window, so
    // its start has really moved on. In the last case the ring first serves 10 s at a tenth of the
    // final rate and has to grow while in use.
    const std::vector<RingCase> cases{
        {"10 s at 100 kS/s from the start", {{100000, 10.5, true}}},
        {"the wide window comes later", {{100000, 2, false}, {100000, 10.5, true}}},
        {"the rate rises", {{10000, 3, true}, {100000, 10.5, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignalStatistics statistics;
        statistics.addNewListener("narrow", DataType::min, 1'000'000);
        Ramp ramp{statistics, 0, 0, {}};
        for (const auto& [rate, seconds, addWide] : c.phases) {
            if (addWide)
                statistics.addNewListener("wide", DataType::min, 10'000'000);
            ramp.run(rate, seconds);
            // A re-sized ring carries the kept blocks over: the narrow window never restarts.
            ASSERT_TRUE(ramp.last.at("narrow").has_value());
            EXPECT_NEAR(*ramp.last.at("narrow"), ramp.newestSeconds() - 1.0, 1e-3);
        }
        ASSERT_TRUE(ramp.last.at("wide").has_value());
        // Values equal their times in seconds, so the minimum is the oldest time still covered. A
        // ring too short for 10 s would give a later time here.
        EXPECT_NEAR(*ramp.last.at("wide"), ramp.newestSeconds() - 10.0, 1e-3)
            << "the 10 s window covers 10 s";
        // 10 s in steps of 10 us is 1'000'000 steps, or 1'000'001 samples with both ends counted.
        EXPECT_GE(statistics.ringCapacity(), 2u * 1'000'001u);
    }
}

// The rate is in samples per microsecond. A delta of 10 gives 0.1; times from 100 to 140 make two
// steps in 40 us, so 0.05. A single sample has no step, and its rate is 0.
TEST(SignalStatistics, TheRateOfABlockComesFromItsDeltaOrItsTimes)
{
    EXPECT_DOUBLE_EQ(
        SignalStatistics::sampleRate(SignalBatch::linear(std::vector<double>{1, 2}, 0, 10)), 0.1);
    const std::vector<double> values{1, 2, 3};
    const std::vector<double> times{100, 120, 140};
    EXPECT_DOUBLE_EQ(SignalStatistics::sampleRate(SignalBatch::withTimes(values, times, nullptr)),
                     0.05);
    EXPECT_EQ(SignalStatistics::sampleRate(
                  SignalBatch::withTimes(std::span<const double>(values).first(1),
                                         std::span<const double>(times).first(1), nullptr)),
              0.0);
}

TEST(MathStat, TextFormNamesEveryField)
{
    const signals_feature::math::Stat stat{
        .lastValue = 1.5, .min = -1, .max = 2, .avg = 0.5, .rms = {}};
    // Whole numbers keep one decimal, and a field without a value prints as null.
    EXPECT_EQ(stat.toString(), "lastValue: 1.5, min: -1.0, max: 2.0, avg: 0.5, rms: null");
}

} // namespace
