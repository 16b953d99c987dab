/*
 * Tests a single packet: packet_add_data attaches a block of time and value pairs and fills in its
 * time range and statistics, and the queries then read that block. Indexes and lengths count
 * doubles, not samples, so three samples have length 6. A nonzero ring_slots marks a block that
 * belongs to a ring, which decides whether packet_free releases the memory.
 */
#include "quorvanem/math/quorvanem_math.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// (0, 5), (1, -2), (2, 7)
std::vector<double> threeSamples()
{
    return {0, 5, 1, -2, 2, 7};
}

TEST(PacketTest, InitHasNoData)
{
    const Packet p = packet_init();
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.length, 0u);
    EXPECT_EQ(p.first_time, 0.0);
    EXPECT_EQ(p.last_time, 0.0);
    EXPECT_EQ(p.ring_slots, 0u);
    EXPECT_EQ(p.stat.valid, 0);
    EXPECT_EQ(p.stat.window, -1);
}

TEST(PacketTest, AddDataIgnoresUnusableBlocks)
{
    std::vector<double> block = threeSamples();
    struct Case
    {
        double* data;
        uint64_t length;
    };
    // An odd length, a null block and a zero length. The preset ring_slots of 7 shows that a
    // refused call leaves the packet as it was.
    for (const Case& c : {Case{block.data(), 3}, Case{nullptr, 6}, Case{block.data(), 0}}) {
        Packet p = packet_init();
        p.ring_slots = 7;
        packet_add_data(&p, c.data, c.length);
        EXPECT_EQ(p.data, nullptr);
        EXPECT_EQ(p.length, 0u);
        EXPECT_EQ(p.ring_slots, 7u);
        EXPECT_EQ(p.stat.valid, 0);
    }
}

TEST(PacketTest, AddDataDescribesTheBlockWithoutCopying)
{
    std::vector<double> block = threeSamples();
    Packet p = packet_init();
    packet_add_data(&p, block.data(), block.size());
    // The packet borrows the pointer, so the vector has to outlive it.
    EXPECT_EQ(p.data, block.data());
    EXPECT_EQ(p.length, 6u);
    EXPECT_EQ(p.first_time, 0);
    EXPECT_EQ(p.last_time, 2);
    EXPECT_EQ(p.stat.valid, 1);
    EXPECT_EQ(p.stat.last, 7);
    EXPECT_EQ(p.stat.min, -2);
    EXPECT_EQ(p.stat.max, 7);
    EXPECT_EQ(p.stat.sum, 10);
    // 25 + 4 + 49; times do not enter the statistics.
    EXPECT_EQ(p.stat.sum_squares, 78);
    EXPECT_EQ(p.stat.count, 3);
    EXPECT_EQ(p.stat.window, -1);
}

TEST(PacketTest, CalculateStatisticUpToAnEndIndex)
{
    std::vector<double> block = threeSamples();
    Packet p = packet_init();
    packet_add_data(&p, block.data(), block.size());
    // End 3 covers (0, 5) and (1, -2): count 2, sum 3, last -2. End 2 cuts before the second
    // value: count 1, sum 5, and last is the time 1. End 0 covers no pair but still gives a valid
    // record, unlike an empty packet. A negative end means the whole packet.
    struct Case
    {
        int32_t end;
        int64_t count;
        double last;
        double sum;
    };
    // The last value is the element at the end index itself, a time for an even index; an
    // index past the block is read as the whole packet.
    for (const Case& c : {Case{3, 2, -2, 3}, Case{2, 1, 1, 5}, Case{0, 0, 0, 0}, Case{-1, 3, 7, 10},
                          Case{5, 3, 7, 10}, Case{500, 3, 7, 10}}) {
        SCOPED_TRACE(c.end);
        const Stat s = packet_calculate_statistic(&p, c.end);
        EXPECT_EQ(s.valid, 1);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.last, c.last);
        EXPECT_EQ(s.sum, c.sum);
        EXPECT_EQ(s.window, -1);
    }
}

TEST(PacketTest, CalculateStatisticOfAnEmptyPacketIsEmpty)
{
    const Packet p = packet_init();
    for (int32_t end : {-1, 0, 3}) {
        const Stat s = packet_calculate_statistic(&p, end);
        EXPECT_EQ(s.valid, 0);
        EXPECT_EQ(s.count, 0);
        EXPECT_EQ(s.min, DBL_MAX);
    }
}

TEST(PacketTest, TimestampIndexIsABinarySearchOverTimes)
{
    std::vector<double> block = threeSamples();
    Packet p = packet_init();
    packet_add_data(&p, block.data(), block.size());
    // The result is the index of the first time not below the one searched for, in doubles: 1.5
    // lands on time 2 at index 4. A time past the end gives 6, the block length.
    struct Case
    {
        double time;
        int32_t index;
    };
    for (const Case& c :
         {Case{-1, 0}, Case{0, 0}, Case{1, 2}, Case{1.5, 4}, Case{2, 4}, Case{9, 6}}) {
        EXPECT_EQ(packet_get_timestamp_index(&p, c.time), c.index) << c.time;
    }
    const Packet empty = packet_init();
    EXPECT_EQ(packet_get_timestamp_index(&empty, 5), 0);
}

TEST(PacketTest, HasTimeIncludesBothEnds)
{
    std::vector<double> block = threeSamples();
    Packet p = packet_init();
    packet_add_data(&p, block.data(), block.size());
    EXPECT_TRUE(packet_has_time(&p, 0));
    EXPECT_TRUE(packet_has_time(&p, 2));
    EXPECT_TRUE(packet_has_time(&p, 1.25));
    EXPECT_FALSE(packet_has_time(&p, -0.5));
    EXPECT_FALSE(packet_has_time(&p, 2.5));
    // NaN compares false with both ends, so it is in no packet.
    EXPECT_FALSE(packet_has_time(&p, NAN));
}

TEST(PacketTest, FreeReleasesOnlyAnOwnedBlock)
{
    std::vector<double> borrowed = threeSamples();
    Packet ringPacket = packet_init();
    packet_add_data(&ringPacket, borrowed.data(), borrowed.size());
    // Set after packet_add_data, this turns the packet into a view of memory it must not free.
    ringPacket.ring_slots = 6;
    packet_free(&ringPacket);
    EXPECT_EQ(ringPacket.data, nullptr);
    EXPECT_EQ(ringPacket.length, 0u);
    EXPECT_EQ(ringPacket.ring_slots, 0u);
    // Only the block is let go; time range and statistics survive.
    EXPECT_EQ(ringPacket.last_time, 2);
    EXPECT_EQ(ringPacket.stat.count, 3);
    EXPECT_EQ(borrowed[5], 7); // still ours; the sanitizer run catches a wrong free

    // Taken from malloc because packet_free releases an owned block, one with ring_slots 0, with
    // free.
    auto* owned = static_cast<double*>(std::malloc(6 * sizeof(double)));
    std::memcpy(owned, borrowed.data(), 6 * sizeof(double));
    Packet ownPacket = packet_init();
    packet_add_data(&ownPacket, owned, 6);
    packet_free(&ownPacket); // the leak checker sees it if the block stays
    EXPECT_EQ(ownPacket.data, nullptr);
    EXPECT_EQ(ownPacket.length, 0u);
}

} // namespace
