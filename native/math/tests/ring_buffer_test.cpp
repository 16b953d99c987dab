/*
 * Tests the ring on its own, mostly with 10 slots so that each position can be followed by hand.
 * The cases centre on the wrap: a run must be contiguous, so slots at the end may be skipped, and
 * they count as consumed until the head passes them.
 */
#include "quorvanem/math/quorvanem_math.h"

#include <cstdint>
#include <gtest/gtest.h>

// Lets the sanitizer run see a failed allocation as null, as a plain run does.
extern "C" __attribute__((used)) const char* __asan_default_options()
{
    // AddressSanitizer calls this hook at startup; by default it aborts on an oversized malloc
    // instead of returning null.
    return "allocator_may_return_null=1";
}

namespace {

// An empty ring whose next run starts at position, without the reservations that would normally
// lead there. The position must be below capacity.
Ring_Buffer ringAt(uint64_t capacity, uint64_t position)
{
    Ring_Buffer ring = ring_buffer_init(capacity);
    ring.head = position;
    ring.tail = position;
    return ring;
}

TEST(RingBufferTest, InitAllocatesTheSlots)
{
    Ring_Buffer ring = ring_buffer_init(10);
    EXPECT_NE(ring.data, nullptr);
    EXPECT_EQ(ring.capacity, 10u);
    EXPECT_EQ(ring.head, 0u);
    EXPECT_EQ(ring.tail, 0u);
    EXPECT_EQ(ring.used, 0u);
    EXPECT_EQ(ring_buffer_available(&ring), 10u);
    ring_buffer_free(&ring);
}

TEST(RingBufferTest, FailedAllocationGivesAnUsableRingOfCapacityZero)
{
    // 0 and UINT64_MAX are turned away before malloc. The middle value is exactly the largest that
    // passes the size check, so there malloc itself has to fail.
    for (uint64_t capacity : {uint64_t{0}, SIZE_MAX / sizeof(double), UINT64_MAX}) {
        Ring_Buffer ring = ring_buffer_init(capacity);
        EXPECT_EQ(ring.data, nullptr);
        EXPECT_EQ(ring.capacity, 0u);
        uint64_t consumed = 99;
        EXPECT_EQ(ring_buffer_alloc(&ring, 1, &consumed), nullptr);
        EXPECT_EQ(consumed, 0u);
        // Capacity 0 must return early, as the head is taken modulo the capacity.
        ring_buffer_advance_head(&ring, 3);
        EXPECT_EQ(ring_buffer_available(&ring), 0u);
        ring_buffer_free(&ring);
    }
}

TEST(RingBufferTest, WrappingReservationSkipsTheEndSlots)
{
    Ring_Buffer ring = ringAt(10, 8);
    uint64_t consumed = 0;
    // Only slots 8 and 9 are left before the end. They are skipped and the run starts at 0,
    // consuming 2 + 5.
    EXPECT_EQ(ring_buffer_alloc(&ring, 5, &consumed), ring.data);
    EXPECT_EQ(ring.tail, 5u);
    EXPECT_EQ(ring.used, 7u);
    EXPECT_EQ(consumed, 7u);
    // Giving back all 7 brings the head to (8 + 7) % 10 = 5, level with the tail; giving back 5
    // would leave it behind.
    ring_buffer_advance_head(&ring, 7);
    EXPECT_EQ(ring.head, 5u);
    EXPECT_EQ(ring.used, 0u);
    ring_buffer_free(&ring);
}

TEST(RingBufferTest, WrapFailsWhenTheSkippedSlotsDoNotFit)
{
    Ring_Buffer ring = ringAt(10, 6);
    uint64_t consumed = 99;
    // The ring is empty, but 4 skipped slots + 7 exceed 10.
    EXPECT_EQ(ring_buffer_alloc(&ring, 7, &consumed), nullptr);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(ring.tail, 6u);
    EXPECT_EQ(ring.used, 0u);
    // One slot fewer fits exactly: 4 + 6 uses up the whole ring.
    EXPECT_EQ(ring_buffer_alloc(&ring, 6, &consumed), ring.data);
    EXPECT_EQ(consumed, 10u);
    EXPECT_EQ(ring.used, 10u);
    EXPECT_EQ(ring_buffer_available(&ring), 0u);
    ring_buffer_free(&ring);
}

TEST(RingBufferTest, ReservationUpToTheEndWrapsTheTail)
{
    Ring_Buffer ring = ringAt(10, 4);
    // The run ends on the last slot, so nothing is skipped and the tail becomes (4 + 6) % 10 = 0.
    EXPECT_EQ(ring_buffer_alloc(&ring, 6, nullptr), ring.data + 4);
    EXPECT_EQ(ring.tail, 0u);
    EXPECT_EQ(ring.used, 6u);
    EXPECT_EQ(ring_buffer_alloc(&ring, 4, nullptr), ring.data);
    EXPECT_EQ(ring.tail, 4u);
    EXPECT_EQ(ring.used, 10u);
    ring_buffer_free(&ring);
}

TEST(RingBufferTest, RefusesEmptyOversizeAndOverfullReservations)
{
    Ring_Buffer ring = ring_buffer_init(10);
    ASSERT_NE(ring_buffer_alloc(&ring, 8, nullptr), nullptr);
    uint64_t consumed = 99;
    // Nothing asked for, more than the capacity, and more than the 2 slots still free.
    for (uint64_t n : {uint64_t{0}, uint64_t{11}, uint64_t{3}}) {
        EXPECT_EQ(ring_buffer_alloc(&ring, n, &consumed), nullptr) << n;
        EXPECT_EQ(consumed, 0u);
    }
    EXPECT_EQ(ring_buffer_alloc(nullptr, 1, &consumed), nullptr);
    EXPECT_EQ(ring.used, 8u);
    EXPECT_EQ(ring.tail, 8u);
    ring_buffer_free(&ring);
}

TEST(RingBufferTest, AdvanceHeadNeverDropsUsedBelowZero)
{
    Ring_Buffer ring = ring_buffer_init(10);
    ASSERT_NE(ring_buffer_alloc(&ring, 4, nullptr), nullptr);
    ring_buffer_advance_head(&ring, 0);
    EXPECT_EQ(ring.used, 4u);
    // The head still moves by the full 13, to 13 % 10 = 3, while used stops at 0.
    ring_buffer_advance_head(&ring, 13);
    EXPECT_EQ(ring.head, 3u);
    EXPECT_EQ(ring.used, 0u);
    ring_buffer_advance_head(nullptr, 1);
    EXPECT_EQ(ring_buffer_available(nullptr), 0u);
    ring_buffer_free(&ring);
}

TEST(RingBufferTest, FreeClearsEveryField)
{
    Ring_Buffer ring = ringAt(10, 3);
    // Set by hand so that every field is nonzero before the free.
    ring.used = 2;
    ring_buffer_free(&ring);
    EXPECT_EQ(ring.data, nullptr);
    EXPECT_EQ(ring.capacity, 0u);
    EXPECT_EQ(ring.head, 0u);
    EXPECT_EQ(ring.tail, 0u);
    EXPECT_EQ(ring.used, 0u);
    ring_buffer_free(nullptr);
}

} // namespace
