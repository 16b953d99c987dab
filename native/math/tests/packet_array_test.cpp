/*
 * Tests the packet array through its C functions: blocks go in with packet_array_add_packet, then
 * the list, the ring counters and the window statistics are read back. With a positive width,
 * packets stay as long as the widest window needs them; with none, only the newest block stays and
 * its own record becomes stats[0]. PacketArrayTest uses small rings whose slot counts can be
 * worked out by hand. WideWindowTest feeds eight seconds of samples to compare rings shorter and
 * longer than the window, and the last test checks the capacity calculation.
 */
#include "quorvanem/math/quorvanem_math.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using Widths = std::array<int32_t, QUORVANEM_MATH_WINDOW_COUNT>;

// Without a positive width the array works in the single-packet mode.
constexpr Widths allOff{-1, -1, -1, -1, -1, -1, -1};

// Interleaved samples at times first, first + step, ... with the value of each equal to its time.
std::vector<double> ramp(double first, double step, int samples)
{
    std::vector<double> block;
    for (int i = 0; i < samples; ++i) {
        // Time first, then value: a block holds two doubles per sample, so ramp(0, 1, 4) takes 8
        // ring slots.
        block.push_back(first + i * step);
        block.push_back(first + i * step);
    }
    return block;
}

void add(Packet_Array& array, const std::vector<double>& block)
{
    packet_array_add_packet(&array, block.data(), block.size());
}

bool equalStats(const Stat& a, const Stat& b)
{
    // Exact comparison is intended: the tests use it for records that must be copied or left
    // alone, not recomputed. A NaN field would make a record unequal to itself.
    return a.valid == b.valid && a.last == b.last && a.min == b.min && a.max == b.max &&
           a.sum == b.sum && a.sum_squares == b.sum_squares && a.count == b.count &&
           a.window == b.window;
}

// The window is a parameter because an empty record still carries a width: the configured one
// after an addition, or -1 from stat_init.
void expectEmpty(const Stat& s, int64_t window)
{
    EXPECT_EQ(s.valid, 0);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.window, window);
}

class PacketArrayTest : public ::testing::Test
{
protected:
    // Also runs after tests that never call init or have already freed the array, so
    // packet_array_free has to accept a zeroed array and a second call.
    void TearDown() override { packet_array_free(&m_array); }

    void init(const Widths& widths, uint64_t capacity)
    {
        m_array = packet_array_init_with_capacity(widths.data(), capacity);
    }

    Packet_Array m_array{};
};

TEST_F(PacketArrayTest, InitCopiesTheWidthsAndAllocatesTheDefaultRing)
{
    // Zero and negative widths are stored as given, not normalized to -1.
    const Widths widths{5, -1, 7, 0, -2, 1, 9};
    m_array = packet_array_init(widths.data());
    EXPECT_EQ(m_array.packets, nullptr);
    EXPECT_EQ(m_array.count, 0u);
    EXPECT_EQ(packet_array_length(&m_array), 0u);
    EXPECT_EQ(m_array.ring.capacity, 1048576u);
    EXPECT_NE(m_array.ring.data, nullptr);
    for (int k = 0; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
        EXPECT_EQ(m_array.windows[k], widths[k]);
        EXPECT_TRUE(equalStats(m_array.stats[k], stat_init()));
    }
}

TEST_F(PacketArrayTest, WindowedModeTrimsAndCoversTheNewestWidth)
{
    init({1000, -1, -1, -1, -1, -1, -1}, 1024);
    add(m_array, ramp(0, 100, 10));
    add(m_array, ramp(1000, 100, 10));
    add(m_array, ramp(2000, 100, 10));
    // The newest time is 2900, so the window starts at 1900. The first block ends at 900 and is
    // dropped; the second ends exactly at 1900 and stays for that one sample.
    ASSERT_EQ(packet_array_length(&m_array), 2u);
    EXPECT_EQ(m_array.packets[0].first_time, 1000);
    const Stat& s = m_array.stats[0];
    EXPECT_EQ(s.valid, 1);
    // One sample from the second block plus ten from the third, as both window ends are inclusive.
    EXPECT_EQ(s.count, 11);
    EXPECT_EQ(s.min, 1900);
    EXPECT_EQ(s.max, 2900);
    EXPECT_EQ(s.last, 2900);
    EXPECT_EQ(s.window, 1000);
    for (int k = 1; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
        expectEmpty(m_array.stats[k], -1);
    }
    // Two packets of 10 samples, 2 doubles each; the slots of the dropped packet have been given
    // back.
    EXPECT_EQ(m_array.ring.used, 40u);
}

TEST_F(PacketArrayTest, SinglePacketModeKeepsOnlyTheNewestBlock)
{
    init(allOff, 64);
    for (int i = 0; i < 5; ++i) {
        // The size grows from 4 to 8 samples, so a slot count left over from the previous block
        // would show up in ring.used.
        add(m_array, ramp(i * 10, 1, 4 + i));
        ASSERT_EQ(packet_array_length(&m_array), 1u);
        EXPECT_TRUE(equalStats(m_array.stats[0], m_array.packets[0].stat));
        EXPECT_EQ(m_array.stats[0].window, -1);
        EXPECT_EQ(m_array.stats[0].count, 4 + i);
        for (int k = 1; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
            expectEmpty(m_array.stats[k], -1);
        }
        EXPECT_EQ(m_array.ring.used, uint64_t(2 * (4 + i)));
    }
}

TEST_F(PacketArrayTest, NewWidthsApplyAtTheNextAddition)
{
    init({1000, -1, -1, -1, -1, -1, -1}, 1024);
    add(m_array, ramp(0, 100, 10));
    const Stat before = m_array.stats[0];
    const Widths widths{300, 50, -2, -1, -1, -1, -1};
    packet_array_set_windows(&m_array, widths.data());
    // Setting widths recalculates nothing; the old record stays until a block arrives.
    EXPECT_TRUE(equalStats(m_array.stats[0], before));
    expectEmpty(m_array.stats[1], -1);

    add(m_array, ramp(1000, 100, 10));
    EXPECT_EQ(m_array.stats[0].window, 300);
    EXPECT_EQ(m_array.stats[0].count, 4); // 1600 to 1900
    EXPECT_EQ(m_array.stats[1].window, 50);
    // The window from 1850 to 1900 holds only the sample at 1900.
    EXPECT_EQ(m_array.stats[1].count, 1);
    // A width that is off is reported unchanged in the empty record, here -2.
    expectEmpty(m_array.stats[2], -2);
}

TEST_F(PacketArrayTest, OversizeWindowedBlockEmptiesTheListAndKeepsTheStatistics)
{
    init({1000, -1, -1, -1, -1, -1, -1}, 40);
    add(m_array, ramp(0, 1, 5));
    add(m_array, ramp(5, 1, 5));
    const Stat before = m_array.stats[0];
    // 21 samples need 42 doubles, more than the whole ring of 40. No amount of trimming makes
    // room, so the list ends up empty while the statistics still describe the earlier blocks.
    add(m_array, ramp(10, 1, 21));
    EXPECT_EQ(packet_array_length(&m_array), 0u);
    EXPECT_EQ(m_array.ring.used, 0u);
    EXPECT_TRUE(equalStats(m_array.stats[0], before));

    add(m_array, ramp(40, 1, 3));
    EXPECT_EQ(packet_array_length(&m_array), 1u);
    EXPECT_EQ(m_array.stats[0].count, 3);
    // 40 + 41 + 42: nothing from before the refused block is counted.
    EXPECT_EQ(m_array.stats[0].sum, 123);
}

TEST_F(PacketArrayTest, BlockThatFitsIsAcceptedAfterEveryPacketWasDropped)
{
    // Ten slots with six in use: eight do not fit behind the tail, and once the six are given
    // back they would not fit across the end either unless the ring starts over.
    init({1000, -1, -1, -1, -1, -1, -1}, 10);
    add(m_array, ramp(0, 1, 3));
    add(m_array, ramp(3, 1, 4));
    ASSERT_EQ(packet_array_length(&m_array), 1u);
    // Slot 0 proves the restart. From tail 6, a wrap would cost 4 skipped slots plus 8, which is
    // 12 of 10.
    EXPECT_EQ(m_array.packets[0].data, m_array.ring.data);
    EXPECT_EQ(m_array.ring.used, 8u);
    EXPECT_EQ(m_array.stats[0].count, 4);
    // 3 + 4 + 5 + 6, the second block alone.
    EXPECT_EQ(m_array.stats[0].sum, 18);
}

TEST_F(PacketArrayTest, OversizeSingleBlockLeavesNoPacketOnFreedSlots)
{
    init(allOff, 20);
    add(m_array, ramp(0, 1, 4));
    const Stat before = m_array.stats[0];
    // 22 doubles do not fit into 20 slots, so the old packet is gone although nothing replaces it.
    add(m_array, ramp(4, 1, 11));
    EXPECT_EQ(packet_array_length(&m_array), 0u);
    EXPECT_TRUE(equalStats(m_array.stats[0], before));

    // Had the old packet stayed, these samples would overwrite its slots.
    const Widths widths{100, -1, -1, -1, -1, -1, -1};
    packet_array_set_windows(&m_array, widths.data());
    add(m_array, ramp(20, 1, 5));
    // Switching to a window of 100 would bring the samples at 0 to 3 back into the count if their
    // packet were still listed.
    EXPECT_EQ(m_array.stats[0].count, 5);
    EXPECT_EQ(m_array.stats[0].min, 20);
}

TEST_F(PacketArrayTest, OddCountIsKeptAsAPacketWithoutSamples)
{
    init({1000, -1, -1, -1, -1, -1, -1}, 64);
    // Three doubles cannot form time and value pairs. The block still takes ring slots, and
    // ring_slots records them so that they can be given back later, while length 0 keeps the
    // samples out of the statistics.
    const std::vector<double> odd{1, 2, 3};
    add(m_array, odd);
    ASSERT_EQ(packet_array_length(&m_array), 1u);
    const Packet& p = m_array.packets[0];
    EXPECT_EQ(p.length, 0u);
    EXPECT_EQ(p.first_time, 0);
    EXPECT_EQ(p.last_time, 0);
    EXPECT_EQ(p.ring_slots, 3u);
    EXPECT_EQ(p.stat.valid, 0);
    // The doubles are copied into the ring even though the packet exposes none of them.
    EXPECT_EQ(m_array.ring.data[2], 3);
    expectEmpty(m_array.stats[0], 1000);
}

TEST_F(PacketArrayTest, IgnoresNullAndEmptyInput)
{
    init({1000, -1, -1, -1, -1, -1, -1}, 64);
    const std::vector<double> block = ramp(0, 1, 2);
    packet_array_add_packet(nullptr, block.data(), block.size());
    packet_array_add_packet(&m_array, nullptr, 4);
    packet_array_add_packet(&m_array, block.data(), 0);
    // The list is still unallocated, so the ignored calls returned before touching it.
    EXPECT_EQ(m_array.packets, nullptr);
    EXPECT_EQ(packet_array_length(&m_array), 0u);
    EXPECT_TRUE(equalStats(m_array.stats[0], stat_init()));
}

TEST_F(PacketArrayTest, RingThatCouldNotBeAllocatedDropsEveryBlock)
{
    // Both modes are tried, single-packet and windowed. UINT64_MAX / 2 doubles exceed any possible
    // allocation in bytes, so the ring has capacity 0.
    for (const Widths& widths : {allOff, Widths{10, -1, -1, -1, -1, -1, -1}}) {
        Packet_Array array = packet_array_init_with_capacity(widths.data(), UINT64_MAX / 2);
        EXPECT_EQ(array.ring.capacity, 0u);
        add(array, ramp(0, 1, 4));
        EXPECT_EQ(packet_array_length(&array), 0u);
        EXPECT_EQ(array.stats[0].valid, 0);
        packet_array_free(&array);
    }
}

TEST_F(PacketArrayTest, FreeReleasesTheListAndRingButKeepsWidthsAndStatistics)
{
    init({1000, -1, -1, -1, -1, -1, -1}, 64);
    add(m_array, ramp(0, 1, 4));
    const Stat before = m_array.stats[0];
    packet_array_free(&m_array);
    EXPECT_EQ(m_array.packets, nullptr);
    EXPECT_EQ(m_array.count, 0u);
    EXPECT_EQ(m_array.ring.data, nullptr);
    EXPECT_EQ(m_array.ring.capacity, 0u);
    // Widths and statistics are stored in the struct itself and stay readable after the free.
    EXPECT_EQ(m_array.windows[0], 1000);
    EXPECT_TRUE(equalStats(m_array.stats[0], before));
}

TEST_F(PacketArrayTest, ListGrowsAndReusesDroppedSlots)
{
    // Many small packets: the list grows past its first four entries, then settles while the
    // oldest are trimmed away, with every window still exact.
    init({50, 10, -1, -1, -1, -1, -1}, 4096);
    // Each block adds times 2i and 2i + 1. All 400 blocks take 1600 doubles, so the ring of 4096
    // never fills and only trimming shortens the list.
    for (int i = 0; i < 400; ++i) {
        add(m_array, ramp(i * 2, 1, 2));
        const double newest = i * 2 + 1;
        // A window of 50 with both ends inclusive holds 51 samples at a spacing of 1; before that,
        // all 2i + 2 samples so far are inside.
        const int64_t inWide = std::min<int64_t>(51, i * 2 + 2);
        ASSERT_EQ(m_array.stats[0].count, inWide) << i;
        ASSERT_EQ(m_array.stats[0].min, newest - double(inWide - 1));
        ASSERT_EQ(m_array.stats[1].count, std::min<int64_t>(11, i * 2 + 2));
        ASSERT_EQ(m_array.stats[1].last, newest);
    }
    // The window starts on the second sample of packet i - 25, so 26 packets are needed; the bound
    // allows one more.
    EXPECT_LE(packet_array_length(&m_array), 27u);
}

} // namespace

// 100 kS/s with times in microseconds, fetched in blocks of 50 ms.
class WideWindowTest : public ::testing::Test
{
protected:
    // 100,000 samples per second divided by 1,000,000 microseconds; widths and times below are in
    // microseconds.
    static constexpr double kSamplesPerMicrosecond = 0.1;
    static constexpr int kBlockSamples = 5000;
    static constexpr int32_t kTenSeconds = 10'000'000;

    void TearDown() override { packet_array_free(&m_array); }

    // Eight seconds of zeros with a spike of 5 at 1 s, so 7 s old at the end.
    void feedEightSeconds()
    {
        // One buffer is refilled for every block, which works because an addition copies the
        // doubles into the ring.
        std::vector<double> block(2 * kBlockSamples);
        // 160 blocks of 5000 samples make 800,000 samples, the last at 7,999,990 us.
        for (int b = 0; b < 160; ++b) {
            for (int i = 0; i < kBlockSamples; ++i) {
                const int64_t n = int64_t(b) * kBlockSamples + i;
                block[2 * i] = double(n) * 10; // 10 us apart
                block[2 * i + 1] = n == 100'000 ? 5 : 0;
            }
            packet_array_add_packet(&m_array, block.data(), block.size());
        }
    }

    Packet_Array m_array{};
};

TEST_F(WideWindowTest, TheDefaultRingReportsTheShorterWidthItCovers)
{
    const Widths widths{kTenSeconds, 1'000'000, -1, -1, -1, -1, -1};
    m_array = packet_array_init(widths.data());
    feedEightSeconds();
    const Stat& tenSeconds = m_array.stats[0];
    // The spike lies inside the ten seconds asked for, so a maximum of 0 shows that its packet was
    // dropped for lack of room.
    EXPECT_EQ(tenSeconds.max, 0); // the spike is gone
    // 1,048,576 doubles keep about 5 s at 100 kS/s, and the statistic says so.
    EXPECT_GT(tenSeconds.window, 4'800'000);
    // 524,288 samples at 10 us would span 5,242,880 us; whole-block trimming and run aggregates
    // reduce that.
    EXPECT_LT(tenSeconds.window, 5'300'000);
    // Samples at both ends count, hence one more than the number of 10 us steps.
    EXPECT_EQ(tenSeconds.count, tenSeconds.window / 10 + 1);
    EXPECT_EQ(m_array.stats[1].window, 1'000'000); // fully covered
}

TEST_F(WideWindowTest, ARingSizedFromTheWidestWindowKeepsItWhole)
{
    // The widest width is deliberately not the first, so a capacity taken from widths[0] would
    // lose the spike.
    const Widths widths{1'000'000, kTenSeconds, -1, -1, -1, -1, -1};
    const uint64_t capacity =
        packet_array_ring_capacity(widths.data(), kSamplesPerMicrosecond, 2 * kBlockSamples, 0);
    // Samples and blocks, and 6 doubles of run aggregates per 64 samples.
    const uint64_t samples = 2 * (1'000'000u + 1) + 3 * 2 * kBlockSamples;
    // 2,030,002 doubles for samples and blocks plus 95,157 for aggregates, rounded up, give
    // 2,125,159.
    EXPECT_EQ(capacity, samples + (samples * 6 + 127) / 128);
    m_array = packet_array_init_with_capacity(widths.data(), capacity);
    feedEightSeconds();
    EXPECT_EQ(m_array.stats[1].max, 5);
    // Only eight seconds were fed, yet the full width is reported: the window shrinks only when
    // samples inside it have been dropped.
    EXPECT_EQ(m_array.stats[1].window, kTenSeconds);
    EXPECT_EQ(m_array.stats[1].count, 800'000);
}

TEST_F(WideWindowTest, WhereTheCapBindsTheWindowIsTheWidthCovered)
{
    const Widths widths{kTenSeconds, -1, -1, -1, -1, -1, -1};
    // A cap of 4 MiB: 524,288 doubles, 2.6 s.
    const uint64_t capacity = packet_array_ring_capacity(widths.data(), kSamplesPerMicrosecond,
                                                         2 * kBlockSamples, 524'288);
    EXPECT_EQ(capacity, 524'288u);
    m_array = packet_array_init_with_capacity(widths.data(), capacity);
    feedEightSeconds();
    const Stat& s = m_array.stats[0];
    const double oldest = m_array.packets[0].first_time;
    // The covered width runs from the first time of the oldest kept packet to the newest time.
    EXPECT_EQ(s.window, int64_t(m_array.packets[m_array.count - 1].last_time - oldest));
    EXPECT_LT(s.window, 2'700'000);
    EXPECT_EQ(s.count, s.window / 10 + 1);
}

TEST(RingCapacity, FromTheWidestWindowWithinTheCap)
{
    struct Case
    {
        Widths widths;
        double samplesPerUnit;
        uint64_t block;
        uint64_t cap;
        uint64_t capacity;
    };
    // Every ordered comparison with NaN is false, so a check such as rate <= 0 alone would let it
    // through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected value is 2 * (widest * rate + 1) + 3 * block: 400 at rate 1 with blocks of 10
    // gives 802 + 30. An unknown rate leaves the three blocks, and no positive width leaves one. A
    // cap of 0 selects the default cap. In the last case 202 + 3072 = 3274 doubles need 3274 * 6 /
    // 128, rounded up to 154, for aggregates.
    const Case cases[] = {
        {{100, 400, -1, 0, -1, -1, -1}, 1, 10, 0, 2 * 401 + 30}, // the widest counts
        {{100, -1, -1, -1, -1, -1, -1}, 0.5, 10, 0, 2 * 51 + 30},
        {allOff, 1, 10, 0, 10},                        // only the newest block
        {{100, -1, -1, -1, -1, -1, -1}, 0, 10, 0, 30}, // rate unknown
        {{100, -1, -1, -1, -1, -1, -1}, nan, 10, 0, 30},
        {{2'000'000'000, -1, -1, -1, -1, -1, -1}, 1, 10, 0, QUORVANEM_MATH_RING_CAP_DOUBLES},
        {{1000, -1, -1, -1, -1, -1, -1}, 1, 10, 500, 500},  // the cap binds
        {{1000, -1, -1, -1, -1, -1, -1}, 1, 800, 500, 800}, // but one block always fits
        // blocks of 512 samples and more carry 6 doubles of run aggregates per 64 samples
        {{100, -1, -1, -1, -1, -1, -1}, 1, 1024, 0, 3274 + 154},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(packet_array_ring_capacity(c.widths.data(), c.samplesPerUnit, c.block, c.cap),
                  c.capacity)
            << c.widths[0] << " " << c.samplesPerUnit;
    }
}
