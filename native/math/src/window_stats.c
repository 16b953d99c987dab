#include "window_stats.h"

/* Every sample of every kept packet with start <= t <= end, in order. Used while a kept packet
 * breaks the time order that the incremental path relies on. */
static Accumulator full_pass(const Packet_Array* array, double start, double end)
{
    Accumulator acc = accumulator_empty();
    for (uint64_t p = 0; p < array->count; ++p) {
        const Packet* packet = &array->packets[p];
        for (uint64_t i = 0; i + 1 < packet->length; i += 2) {
            const double t = packet->data[i];
            if (start <= t && t <= end) {
                accumulator_add(&acc, packet->data[i + 1]);
            }
        }
    }
    return acc;
}

/* First pair whose time is >= start, in a packet with ascending times. */
static uint64_t lower_bound_pair(const Packet* packet, double start)
{
    uint64_t low = 0;
    uint64_t high = packet->length / 2;
    while (low < high) {
        const uint64_t mid = low + (high - low) / 2;
        if (packet->data[2 * mid] < start) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

static void rebuild(WindowState* w, PacketList* list, uint64_t newest, int32_t width, double start)
{
    const Packet* slots = packet_list_slots(list);
    uint64_t first = list->front;
    while (first <= newest && slots[first].first_time < start) {
        ++first;
    }
    w->built = 1;
    w->width = width;
    w->first = first;
    w->split = first;
    w->back = accumulator_empty();
    for (uint64_t i = first; i <= newest; ++i) {
        w->back = accumulator_merge(w->back, list->values[i]);
    }
}

/* Moves w->first past one packet; refills the suffix aggregates from back when they run out. */
static void evict_first(WindowState* w, PacketList* list, int window, uint64_t newest)
{
    if (w->first == w->split) {
        Accumulator* suffix = packet_list_suffix(list, window);
        Accumulator acc = accumulator_empty();
        for (uint64_t i = newest + 1; i-- > w->split;) {
            acc = accumulator_merge(list->values[i], acc);
            suffix[i] = acc;
        }
        w->split = newest + 1;
        w->back = accumulator_empty();
    }
    ++w->first;
}

/* The window's values, given that exactly one packet (at slot newest) was appended since the
 * last update of w, or w is rebuilt. */
static Accumulator incremental(PacketList* list, int window, int32_t width, double start,
                               uint64_t newest, uint64_t capacity)
{
    WindowState* w = &list->windows[window];
    const Packet* slots = packet_list_slots(list);
    if (!w->built || w->width != width || w->split < list->front) {
        rebuild(w, list, newest, width, start);
    } else {
        w->back = accumulator_merge(w->back, list->values[newest]);
        while (w->first < list->front ||
               (w->first <= newest && slots[w->first].first_time < start)) {
            evict_first(w, list, window, newest);
        }
    }
    Accumulator acc = accumulator_empty();
    if (w->first > list->front) {
        const Packet* straddling = &slots[w->first - 1];
        if (straddling->last_time >= start) {
            acc = accumulator_of_suffix(straddling->data, straddling->length,
                                        lower_bound_pair(straddling, start), capacity);
        }
    }
    if (w->first < w->split) {
        acc = accumulator_merge(acc, packet_list_suffix(list, window)[w->first]);
    }
    return accumulator_merge(acc, w->back);
}

void window_stats_update(Packet_Array* array, PacketList* list)
{
    const double end = array->packets[array->count - 1].last_time;
    const uint8_t ordered = list->unordered_end <= list->front_sequence;
    const uint64_t newest = list->front + array->count - 1;

    for (int k = 0; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
        const int32_t width = array->windows[k];
        if (width <= 0) {
            list->windows[k].built = 0;
            array->stats[k] = stat_init();
            array->stats[k].window = width;
            continue;
        }
        const double start = end - (double)width;
        Accumulator acc;
        if (ordered) {
            acc = incremental(list, k, width, start, newest, array->ring.capacity);
        } else {
            list->windows[k].built = 0;
            acc = full_pass(array, start, end);
        }
        array->stats[k] = accumulator_to_window_stat(&acc, width);
        if (list->dropped_last_time >= start) {
            /* Samples inside this window are gone: say how far back it reaches. */
            const double covered = end - packet_list_slots(list)[list->front].first_time;
            if (covered < (double)width) {
                array->stats[k].window = covered > 0 ? (int64_t)covered : 0;
            }
        }
    }
}
