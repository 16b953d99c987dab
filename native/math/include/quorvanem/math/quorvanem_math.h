/* Running statistics, time-stamped sample packets and packet arrays with sliding-window
 * statistics over a ring of doubles.
 *
 * Flat C interface: every function works on memory owned by the caller, keeps no global state
 * and reports failure only through a boolean result or by doing nothing. The records keep the
 * natural 64-bit layout; the app declares the same records on its side, so their sizes and
 * offsets are pinned below. */
#ifndef QUORVANEM_MATH_H
#define QUORVANEM_MATH_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(QUORVANEM_MATH_BUILDING)
#define QUORVANEM_MATH_API __declspec(dllexport)
#else
#define QUORVANEM_MATH_API __declspec(dllimport)
#endif
#else
#define QUORVANEM_MATH_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Number of sliding windows that a packet array maintains. */
#define QUORVANEM_MATH_WINDOW_COUNT 7

/* Slots of the ring that packet_array_init allocates (8 MiB of doubles). */
#define QUORVANEM_MATH_DEFAULT_RING_CAPACITY 0x100000u

/* Largest ring that packet_array_ring_capacity gives one signal by default: 8,388,608 doubles
 * (64 MiB), 41.9 s of samples at 100 kS/s. */
#define QUORVANEM_MATH_RING_CAP_DOUBLES 0x800000u

/* Statistic over a series of values. Empty while valid is 0; average and RMS are derived by the
 * reader as sum / count and sqrt(sum_squares / count). */
typedef struct Stat
{
    uint8_t valid;
    double last;
    double min;
    double max;
    double sum;
    double sum_squares;
    int64_t count;
    /* Width of the time window covered, -1 when not a window statistic. When the ring had to drop
     * samples that lie inside the window for room, this is the width actually covered (newest
     * time minus the oldest kept time), less than the asked-for width. */
    int64_t window;
} Stat;

/* One block of interleaved samples: data[2k] is the time of sample k, data[2k + 1] its value. */
typedef struct Packet
{
    double* data;
    /* Number of doubles in data. */
    uint64_t length;
    double first_time;
    double last_time;
    /* Ring slots borrowed by data; 0 when the packet owns data. */
    uint64_t ring_slots;
    Stat stat;
} Packet;

/* Contiguous reservations handed out in order at tail and given back in order at head. */
typedef struct Ring_Buffer
{
    double* data;
    uint64_t capacity;
    uint64_t head;
    uint64_t tail;
    /* Occupied slots, including end slots skipped when a reservation wrapped. */
    uint64_t used;
} Ring_Buffer;

/* The newest blocks of one signal and up to seven window statistics that end at the newest
 * sample. A width <= 0 switches its window off; when every width is off only the newest block is
 * kept and stats[0] is its statistic. */
typedef struct Packet_Array
{
    /* Kept packets, oldest first; null until the first addition. Library-owned. */
    Packet* packets;
    uint64_t count;
    int32_t windows[QUORVANEM_MATH_WINDOW_COUNT];
    Stat stats[QUORVANEM_MATH_WINDOW_COUNT];
    Ring_Buffer ring;
} Packet_Array;

QUORVANEM_MATH_API Stat stat_init(void);
/* out = merge of a (the earlier series) and b (the later); false when a pointer is null. */
QUORVANEM_MATH_API uint8_t stat_add(const Stat* a, const Stat* b, Stat* out);

QUORVANEM_MATH_API Packet packet_init(void);
/* Attaches data without copying it; null data, zero or odd length leave p unchanged. */
QUORVANEM_MATH_API void packet_add_data(Packet* p, double* data, uint64_t length);
/* Statistic of the values at odd indices up to end_index, with last = data[end_index]; a
 * negative end_index means the whole packet. */
QUORVANEM_MATH_API Stat packet_calculate_statistic(const Packet* p, int32_t end_index);
QUORVANEM_MATH_API void packet_free(Packet* p);
QUORVANEM_MATH_API uint8_t packet_has_time(const Packet* p, double time);
/* Element index (even) of an equal time, or where a sample of that time would be inserted. */
QUORVANEM_MATH_API int32_t packet_get_timestamp_index(const Packet* p, double time);

/* A ring whose allocation failed has capacity 0 and refuses every reservation. */
QUORVANEM_MATH_API Ring_Buffer ring_buffer_init(uint64_t capacity);
/* Reserves n contiguous slots; consumed (may be null) receives the slots used up, skipped end
 * slots included, or 0 on failure. */
QUORVANEM_MATH_API double* ring_buffer_alloc(Ring_Buffer* ring, uint64_t n, uint64_t* consumed);
QUORVANEM_MATH_API void ring_buffer_advance_head(Ring_Buffer* ring, uint64_t n);
QUORVANEM_MATH_API uint64_t ring_buffer_available(const Ring_Buffer* ring);
QUORVANEM_MATH_API void ring_buffer_free(Ring_Buffer* ring);

/* Ring slots that keep the widest positive window of windows (in units of sample time) for a
 * signal of samples_per_unit samples per unit of sample time, with room for the block that
 * straddles the window's start, the newest block and the end slots a wrap skips, blocks being
 * at most block_doubles doubles; never more than max_doubles (0 means
 * QUORVANEM_MATH_RING_CAP_DOUBLES) and never fewer than one block. Where the cap binds, the window
 * statistics report the width they cover. */
QUORVANEM_MATH_API uint64_t packet_array_ring_capacity(const int32_t* windows,
                                                       double samples_per_unit,
                                                       uint64_t block_doubles,
                                                       uint64_t max_doubles);
QUORVANEM_MATH_API Packet_Array packet_array_init(const int32_t* windows);
QUORVANEM_MATH_API Packet_Array packet_array_init_with_capacity(const int32_t* windows,
                                                                uint64_t capacity);
/* Takes effect at the next addition. */
QUORVANEM_MATH_API void packet_array_set_windows(Packet_Array* array, const int32_t* windows);
QUORVANEM_MATH_API uint64_t packet_array_length(const Packet_Array* array);
/* Copies n doubles of interleaved (time, value) samples into the ring and updates stats. */
QUORVANEM_MATH_API void packet_array_add_packet(Packet_Array* array, const double* samples,
                                                uint64_t n);
QUORVANEM_MATH_API void packet_array_free(Packet_Array* array);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define QUORVANEM_MATH_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QUORVANEM_MATH_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

QUORVANEM_MATH_STATIC_ASSERT(sizeof(double) == 8 && sizeof(void*) == 8, "64-bit target expected");
QUORVANEM_MATH_STATIC_ASSERT(sizeof(Stat) == 64, "Stat size");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Stat, valid) == 0, "Stat.valid");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Stat, last) == 8, "Stat.last");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Stat, min) == 16, "Stat.min");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Stat, max) == 24, "Stat.max");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Stat, sum) == 32, "Stat.sum");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Stat, sum_squares) == 40, "Stat.sum_squares");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Stat, count) == 48, "Stat.count");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Stat, window) == 56, "Stat.window");

QUORVANEM_MATH_STATIC_ASSERT(sizeof(Packet) == 104, "Packet size");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Packet, data) == 0, "Packet.data");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Packet, length) == 8, "Packet.length");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Packet, first_time) == 16, "Packet.first_time");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Packet, last_time) == 24, "Packet.last_time");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Packet, ring_slots) == 32, "Packet.ring_slots");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Packet, stat) == 40, "Packet.stat");

QUORVANEM_MATH_STATIC_ASSERT(sizeof(Ring_Buffer) == 40, "Ring_Buffer size");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Ring_Buffer, data) == 0, "Ring_Buffer.data");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Ring_Buffer, capacity) == 8, "Ring_Buffer.capacity");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Ring_Buffer, head) == 16, "Ring_Buffer.head");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Ring_Buffer, tail) == 24, "Ring_Buffer.tail");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Ring_Buffer, used) == 32, "Ring_Buffer.used");

QUORVANEM_MATH_STATIC_ASSERT(sizeof(Packet_Array) == 536, "Packet_Array size");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Packet_Array, packets) == 0, "Packet_Array.packets");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Packet_Array, count) == 8, "Packet_Array.count");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Packet_Array, windows) == 16, "Packet_Array.windows");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Packet_Array, stats) == 48, "Packet_Array.stats");
QUORVANEM_MATH_STATIC_ASSERT(offsetof(Packet_Array, ring) == 496, "Packet_Array.ring");

#endif /* QUORVANEM_MATH_H */
