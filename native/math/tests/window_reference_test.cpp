// Window statistics of randomised block sequences against a brute-force reference.
#include "quorvanem/math/quorvanem_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Widths = std::array<int32_t, QUORVANEM_MATH_WINDOW_COUNT>;
using Block = std::vector<double>;

// One randomised run. The flags have to agree with each other: keepsEverything relies on ascending
// times and on one window always having the widest width, so it is combined only with disorder and
// freeWidths both false.
struct Scenario
{
    std::string name;
    // Sets how early blocks are let go. Time advances about 1.5 per sample and a sample is two
    // doubles, so a width of 500 spans some 333 samples or 667 doubles, more than a capacity of
    // 400 but far less than 65536.
    uint64_t capacity;
    int maxSamples;
    int32_t widest;       // slot 0 always holds this width unless the widths may change freely
    bool freeWidths;      // widths change at random, including all off (single-packet mode)
    bool disorder;        // times sometimes jump back
    bool nanValues;       // values sometimes NaN
    bool keepsEverything; // the ring never drops a block that a window still needs
    unsigned seed;
};

// GoogleTest finds this by argument-dependent lookup; without it, a failing parameter would be
// printed as raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* os)
{
    *os << scenario.name;
}

// Exact comparison works because generated values are whole numbers up to 1000 in size: sums and
// squares stay far below 2^53, so the order of adding cannot change them. NaN has to count as
// equal to NaN, which == alone denies.
bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult sameStat(const Stat& actual, const Stat& expected)
{
    if (actual.valid == expected.valid && same(actual.last, expected.last) &&
        same(actual.min, expected.min) && same(actual.max, expected.max) &&
        same(actual.sum, expected.sum) && same(actual.sum_squares, expected.sum_squares) &&
        actual.count == expected.count && actual.window == expected.window) {
        return ::testing::AssertionSuccess();
    }
    auto text = [](const Stat& s) {
        return "{valid " + std::to_string(s.valid) + ", last " + std::to_string(s.last) + ", min " +
               std::to_string(s.min) + ", max " + std::to_string(s.max) + ", sum " +
               std::to_string(s.sum) + ", squares " + std::to_string(s.sum_squares) + ", count " +
               std::to_string(s.count) + ", window " + std::to_string(s.window) + "}";
    };
    return ::testing::AssertionFailure() << text(actual) << " instead of " << text(expected);
}

// The statistic of every sample with newest - width <= t <= newest, accumulated in order. When
// a block let go ended at or after the window's start, the window reports the width from the
// oldest kept sample to the newest instead, if that is less.
Stat reference(const std::vector<const Block*>& blocks, double newest, int32_t width,
               double droppedLastTime = -INFINITY)
{
    Stat s = stat_init();
    s.window = width;
    if (width <= 0) {
        return s;
    }
    const double start = newest - width;
    // Example: newest 1000 and width 500 give start 500. If a dropped block ended at 600 and the
    // oldest kept sample is at 620, the window reports 380. The default of -INFINITY never reaches
    // start, so the full width stays.
    if (droppedLastTime >= start && !blocks.empty()) {
        const double covered = newest - (*blocks.front())[0];
        if (covered < width) {
            // Times that jumped back can put the oldest kept sample after newest; the negative
            // span is then reported as 0.
            s.window = covered > 0 ? static_cast<int64_t>(covered) : 0;
        }
    }
    for (const Block* block : blocks) {
        for (size_t i = 0; i + 1 < block->size(); i += 2) {
            const double t = (*block)[i];
            const double v = (*block)[i + 1];
            // The upper bound matters when times jump back: older blocks may hold samples later
            // than newest.
            if (!(start <= t && t <= newest)) {
                continue;
            }
            if (!s.valid) {
                s.valid = 1;
                s.min = s.max = s.sum = v;
                s.sum_squares = v * v;
                s.count = 1;
            } else {
                // fmin and fmax pass over NaN while the sums do not: the values NaN, 5 give min 5,
                // max 5 and a NaN sum.
                s.min = std::fmin(s.min, v);
                s.max = std::fmax(s.max, v);
                s.sum += v;
                s.sum_squares += v * v;
                ++s.count;
            }
            s.last = v;
        }
    }
    return s;
}

class Generator
{
public:
    explicit Generator(const Scenario& scenario) : m_scenario(scenario), m_random(scenario.seed) {}

    Widths widths()
    {
        Widths w{};
        const bool allOff = m_scenario.freeWidths && chance(0.15);
        for (int k = 0; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
            const int32_t limit = m_scenario.widest;
            const int kind = pick(0, 4);
            if (allOff || kind == 0) {
                // Each of these means off, so the different non-positive widths are all exercised.
                w[k] = std::array<int32_t, 3>{-1, -2, 0}[pick(0, 2)];
            } else {
                w[k] = pick(1, limit);
            }
        }
        if (!m_scenario.freeWidths) {
            // Overwrites one random slot, so at least one window is on and none is wider than
            // this.
            w[pick(0, QUORVANEM_MATH_WINDOW_COUNT - 1)] = m_scenario.widest;
        }
        return w;
    }

    // Returns time, value pairs in one flat vector, never empty. m_time carries over from block to
    // block, so a jump back also shifts the blocks that follow.
    Block block()
    {
        const int samples = pick(1, m_scenario.maxSamples);
        if (m_scenario.disorder && chance(0.03)) {
            m_time -= pick(0, 300);
        } else {
            m_time += pick(0, 5); // 0: the block starts at the previous block's last time
        }
        Block b;
        for (int i = 0; i < samples; ++i) {
            if (i > 0) {
                // A step of 0 gives neighbouring samples the same time.
                m_time += pick(0, 3);
            }
            b.push_back(m_time);
            b.push_back(m_scenario.nanValues && chance(0.02) ? NAN : pick(-1000, 1000));
        }
        return b;
    }

    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

private:
    // Held by reference, so the scenario must outlive the generator.
    const Scenario& m_scenario;
    // The only source of randomness: the seed and the order of the draws fix the whole sequence,
    // so an extra draw anywhere changes every later block and width.
    std::mt19937 m_random;
    double m_time = 1000;
};

class WindowReferenceTest : public ::testing::TestWithParam<Scenario>
{};

TEST_P(WindowReferenceTest, MatchesBruteForceAfterEveryAddition)
{
    const Scenario& scenario = GetParam();
    Generator generator(scenario);
    Widths widths = generator.widths();
    Packet_Array array = packet_array_init_with_capacity(widths.data(), scenario.capacity);
    // Keeps every block ever added, so a kept packet can be matched to its original by counting
    // back from the end.
    std::vector<Block> added;
    uint64_t keptBefore = 0;
    double droppedLastTime = -INFINITY;

    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (generator.chance(0.05)) {
            widths = generator.widths();
            packet_array_set_windows(&array, widths.data());
        }
        added.push_back(generator.block());
        const Block& block = added.back();
        packet_array_add_packet(&array, block.data(), block.size());

        // The kept packets are the newest blocks, copied unchanged into the ring.
        const uint64_t count = packet_array_length(&array);
        ASSERT_GE(count, 1u);
        // Guards the unsigned subtraction below, which would wrap if more packets were kept than
        // added.
        ASSERT_LE(count, added.size());
        std::vector<const Block*> kept;
        uint64_t slots = 0;
        for (uint64_t i = 0; i < count; ++i) {
            // With 10 blocks added and 4 kept, packet 0 must equal added[6].
            const Block& original = added[added.size() - count + i];
            const Packet& p = array.packets[i];
            // Must come before the comparison of the data, which reads original.size() doubles
            // from the packet.
            ASSERT_EQ(p.length, original.size());
            ASSERT_TRUE(std::equal(original.begin(), original.end(), p.data,
                                   [](double a, double b) { return same(a, b); }));
            ASSERT_TRUE(sameStat(p.stat, packet_calculate_statistic(&p, -1)));
            kept.push_back(&original);
            slots += p.ring_slots;
        }
        ASSERT_EQ(array.ring.used, slots);
        // Blocks kept before this addition and no longer kept were let go.
        const uint64_t firstKept = added.size() - count;
        // Example: 10 blocks added, 6 kept before and 5 now. The old range began at 10 - 1 - 6 = 3
        // and the new one begins at 5, so blocks 3 and 4 were dropped. This runs before the
        // single-packet branch so that drops made there still count once windows return.
        for (uint64_t i = added.size() - 1 - keptBefore; i < firstKept; ++i) {
            const Block& b = added[i];
            if (b.size() >= 2) {
                // The maximum is needed because, with disorder, a block dropped later can end
                // earlier.
                droppedLastTime = std::max(droppedLastTime, b[b.size() - 2]);
            }
        }
        keptBefore = count;

        const bool windowed =
            std::any_of(widths.begin(), widths.end(), [](int32_t w) { return w > 0; });
        // With every window off, only the newest packet stays: slot 0 repeats its statistic and
        // the other slots equal stat_init().
        if (!windowed) {
            ASSERT_EQ(count, 1u);
            ASSERT_TRUE(sameStat(array.stats[0], array.packets[0].stat));
            for (int k = 1; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
                ASSERT_TRUE(sameStat(array.stats[k], stat_init()));
            }
            continue;
        }
        // The last time of the block just added, even if older blocks reach further; every window
        // ends here.
        const double newest = block[block.size() - 2];
        std::vector<const Block*> everything;
        for (const Block& b : added) {
            // Times ascend where everything is kept: older blocks lie before every window.
            if (scenario.keepsEverything && b[b.size() - 2] >= newest - scenario.widest) {
                everything.push_back(&b);
            }
        }
        for (int k = 0; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
            SCOPED_TRACE("window " + std::to_string(k) + " of " + std::to_string(widths[k]));
            ASSERT_TRUE(
                sameStat(array.stats[k], reference(kept, newest, widths[k], droppedLastTime)));
            if (scenario.keepsEverything) {
                // Checks against all added blocks, not just the kept ones, so a block dropped too
                // early shows up. No dropped time is passed, so the window must also report its
                // full width.
                ASSERT_TRUE(sameStat(array.stats[k], reference(everything, newest, widths[k])));
            }
        }
    }
    packet_array_free(&array);
}

// The scenario names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, WindowReferenceTest,
    ::testing::Values(Scenario{"SmallBlocks", 1u << 16, 6, 200, false, false, false, true, 1},
                      Scenario{"LargeBlocks", 1u << 16, 300, 2000, false, false, false, true, 2},
                      Scenario{"RingDropsBlocks", 400, 60, 500, false, false, false, false, 3},
                      Scenario{"ModesDisorderAndNaN", 3000, 40, 400, true, true, true, false, 4},
                      Scenario{"TinyRingWraps", 37, 9, 300, false, false, false, false, 5},
                      // Blocks of up to 1500 samples, many of them with run aggregates.
                      Scenario{"ChunkedBlocks", 1u << 16, 1500, 6000, false, false, true, true, 6},
                      Scenario{"ChunkedBlocksDropped", 7000, 1500, 6000, true, true, true, false,
                               7}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

} // namespace
