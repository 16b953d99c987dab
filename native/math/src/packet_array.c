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
    /* Blocks of many samples carry run aggregates behind them. */
    if (block >= 2 * CHUNKED_MIN_PAIRS) {
        wanted += ceil(wanted * CHUNK_DOUBLES / (2.0 * CHUNK_PAIRS));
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

/* Running state of one block's copy: the sums in sample order and the time order. */
typedef struct BlockScan
{
    double sum;
    double sum_squares;
    double previous;
    uint8_t ascending;
} BlockScan;

/* Copies the pairs [first, end) (element indices) and returns their aggregate. Kept free of
 * branches and of stores into memory that the samples may share, so that it runs at the speed of
 * the copy: min and max skip NaN by their comparison, and a run without numbers gets NaN. */
static Accumulator copy_run(double* restrict slots, const double* restrict samples, uint64_t first,
                            uint64_t end, BlockScan* scan)
{
    double low = INFINITY;
    double high = -INFINITY;
    double sum = 0;
    double squares = 0;
    double total = scan->sum;
    double total_squares = scan->sum_squares;
    double previous = scan->previous;
    uint8_t ascending = scan->ascending;
    uint64_t numbers = 0;
    for (uint64_t i = first; i < end; i += 2) {
        const double t = samples[i];
        const double v = samples[i + 1];
        slots[i] = t;
        slots[i + 1] = v;
        ascending &= (uint8_t)(t >= previous);
        previous = t;
        low = v < low ? v : low;
        high = v > high ? v : high;
        sum += v;
        squares += v * v;
        total += v;
        total_squares += v * v;
        numbers += (uint64_t)(v == v);
    }
    scan->sum = total;
    scan->sum_squares = total_squares;
    scan->previous = previous;
    scan->ascending = ascending;
    Accumulator run;
    run.min = numbers > 0 ? low : NAN;
    run.max = numbers > 0 ? high : NAN;
    run.sum = sum;
    run.sum_squares = squares;
    run.last = samples[end - 1];
    run.count = (int64_t)((end - first) / 2);
    return run;
}

/* Copies the block into its ring slots and describes it as a packet in the same pass; with
 * chunked slots behind the samples it also writes their run aggregates there. Returns whether
 * its times ascend (no NaN) and it holds samples, which the incremental window update relies
 * on. */
static uint8_t copy_block(double* slots, uint64_t consumed, const double* samples, uint64_t n,
                          uint64_t chunked, Packet* packet, Accumulator* values)
{
    *packet = packet_init();
    packet->ring_slots = consumed;
    *values = accumulator_empty();
    if (n % 2 != 0) {
        /* Kept like any block, but as a packet without samples. */
        memcpy(slots, samples, n * sizeof(double));
        return 0;
    }
    BlockScan scan = {0.0, 0.0, -INFINITY, 1};
    Accumulator acc = accumulator_empty();
    if (chunked == 0) {
        acc = copy_run(slots, samples, 0, n, &scan);
    } else {
        uint64_t chunk = 0;
        for (uint64_t first = 0; first < n; first += 2 * CHUNK_PAIRS, ++chunk) {
            const uint64_t end = first + 2 * CHUNK_PAIRS < n ? first + 2 * CHUNK_PAIRS : n;
            const Accumulator run = copy_run(slots, samples, first, end, &scan);
            memcpy(slots + n + chunk * CHUNK_DOUBLES, &run, sizeof run);
            acc = accumulator_merge(acc, run);
        }
    }
    /* The block's sums in sample order, as its own statistic has them. */
    acc.sum = scan.sum;
    acc.sum_squares = scan.sum_squares;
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
    return scan.ascending;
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
    const uint64_t chunked = chunk_slots(n, array->ring.capacity);
    uint64_t consumed = 0;
    double* slots = ring_buffer_alloc(&array->ring, n + chunked, &consumed);
    if (slots == NULL) {
        return;
    }
    Packet packet;
    Accumulator values;
    const uint8_t ordered = copy_block(slots, consumed, samples, n, chunked, &packet, &values);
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
    const uint64_t chunked = chunk_slots(n, array->ring.capacity);
    uint64_t consumed = 0;
    double* slots = NULL;
    while ((slots = ring_buffer_alloc(&array->ring, n + chunked, &consumed)) == NULL) {
        if (array->count == 0) {
            return;
        }
        packet_list_drop_front(array, list, 1);
    }
    Packet packet;
    Accumulator values;
    uint8_t ordered = copy_block(slots, consumed, samples, n, chunked, &packet, &values);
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
