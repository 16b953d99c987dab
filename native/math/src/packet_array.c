#include "packet_list.h"
#include "window_stats.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

Packet_Array packet_array_init_with_capacity(const int32_t* windows, uint64_t capacity)
{
    Packet_Array array;
    array.packets = NULL;
    array.count = 0;
    memcpy(array.windows, windows, sizeof array.windows);
    for (int k = 0; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
        array.stats[k] = stat_init();
    }
    array.ring = ring_buffer_init(capacity);
    return array;
}

uint64_t packet_array_ring_capacity(const int32_t* windows, double samples_per_unit,
                                    uint64_t block_doubles, uint64_t max_doubles)
{
    const uint64_t cap = max_doubles == 0 ? QUORVANEM_MATH_RING_CAP_DOUBLES : max_doubles;
    const uint64_t block = block_doubles < 2 ? 2 : block_doubles;
    int32_t widest = 0;
    for (int k = 0; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
        widest = windows[k] > widest ? windows[k] : widest;
    }
    /* Without a window only the newest block is kept. */
    double wanted = (double)block;
    if (widest > 0 && samples_per_unit > 0) {
        /* A window of width w holds up to w * rate + 1 samples (both ends included). */
        const double samples = ceil((double)widest * samples_per_unit) + 1;
        wanted = 2 * samples + 3 * (double)block;
    } else if (widest > 0) {
        wanted = 3 * (double)block;
    }
    if (!(wanted < (double)cap)) { /* also a NaN rate */
        return cap < block ? block : cap;
    }
    const uint64_t slots = (uint64_t)wanted;
    return slots < block ? block : slots;
}

Packet_Array packet_array_init(const int32_t* windows)
{
    return packet_array_init_with_capacity(windows, QUORVANEM_MATH_DEFAULT_RING_CAPACITY);
}

void packet_array_set_windows(Packet_Array* array, const int32_t* windows)
{
    memcpy(array->windows, windows, sizeof array->windows);
}

uint64_t packet_array_length(const Packet_Array* array)
{
    return array->packets == NULL ? 0 : array->count;
}

void packet_array_free(Packet_Array* array)
{
    free(packet_list_of(array));
    array->packets = NULL;
    array->count = 0;
    ring_buffer_free(&array->ring);
}

/* Copies the block into its ring slots and describes it as a packet in the same pass. Returns
 * whether its times ascend (no NaN) and it holds samples, which the incremental window update
 * relies on. */
static uint8_t copy_block(double* slots, uint64_t consumed, const double* samples, uint64_t n,
                          Packet* packet, Accumulator* values)
{
    *packet = packet_init();
    packet->ring_slots = consumed;
    *values = accumulator_empty();
    if (n % 2 != 0) {
        /* Kept like any block, but as a packet without samples. */
        memcpy(slots, samples, n * sizeof(double));
        return 0;
    }
    uint8_t ascending = 1;
    double previous = -INFINITY;
    Accumulator acc = accumulator_empty();
    for (uint64_t i = 0; i < n; i += 2) {
        const double t = samples[i];
        const double v = samples[i + 1];
        slots[i] = t;
        slots[i + 1] = v;
        ascending &= (uint8_t)(t >= previous);
        previous = t;
        accumulator_add(&acc, v);
    }
    *values = acc;
    packet->data = slots;
    packet->length = n;
    packet->first_time = slots[0];
    packet->last_time = slots[n - 2];
    Stat* s = &packet->stat;
    s->valid = 1;
    s->last = acc.last;
    s->min = qm_min(DBL_MAX, acc.min);
    s->max = qm_max(-DBL_MAX, acc.max);
    s->sum = acc.sum;
    s->sum_squares = acc.sum_squares;
    s->count = acc.count;
    return ascending;
}

static uint8_t any_window_on(const int32_t* windows)
{
    for (int k = 0; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
        if (windows[k] > 0) {
            return 1;
        }
    }
    return 0;
}

static void add_single(Packet_Array* array, const double* samples, uint64_t n)
{
    PacketList* list = packet_list_reserve(array);
    if (list == NULL) {
        return;
    }
    /* The list goes with the ring: a kept packet must never borrow slots that are free. */
    packet_list_clear(array, list);
    uint64_t consumed = 0;
    double* slots = ring_buffer_alloc(&array->ring, n, &consumed);
    if (slots == NULL) {
        return;
    }
    Packet packet;
    Accumulator values;
    const uint8_t ordered = copy_block(slots, consumed, samples, n, &packet, &values);
    packet_list_append(array, list, &packet, &values, ordered);
    array->stats[0] = packet.stat;
    for (int k = 1; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
        array->stats[k] = stat_init();
    }
}

static void add_windowed(Packet_Array* array, const double* samples, uint64_t n)
{
    PacketList* list = packet_list_reserve(array);
    if (list == NULL) {
        return;
    }
    uint64_t consumed = 0;
    double* slots = NULL;
    while ((slots = ring_buffer_alloc(&array->ring, n, &consumed)) == NULL) {
        if (array->count == 0) {
            return;
        }
        packet_list_drop_front(array, list, 1);
    }
    Packet packet;
    Accumulator values;
    uint8_t ordered = copy_block(slots, consumed, samples, n, &packet, &values);
    if (array->count > 0 && !(packet.first_time >= array->packets[array->count - 1].last_time)) {
        ordered = 0;
    }
    packet_list_append(array, list, &packet, &values, ordered);

    int32_t widest = array->windows[0];
    for (int k = 1; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
        widest = array->windows[k] > widest ? array->windows[k] : widest;
    }
    const double oldest_needed = packet.last_time - (double)widest;
    uint64_t stale = 0;
    while (stale < array->count && array->packets[stale].last_time < oldest_needed) {
        ++stale;
    }
    packet_list_drop_front(array, list, stale);

    window_stats_update(array, list);
}

void packet_array_add_packet(Packet_Array* array, const double* samples, uint64_t n)
{
    if (array == NULL || samples == NULL || n == 0) {
        return;
    }
    if (any_window_on(array->windows)) {
        add_windowed(array, samples, n);
    } else {
        add_single(array, samples, n);
    }
}
