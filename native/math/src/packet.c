#include "accumulator.h"

#include <float.h>
#include <stdlib.h>

Packet packet_init(void)
{
    Packet p;
    p.data = NULL;
    p.length = 0;
    p.first_time = 0.0;
    p.last_time = 0.0;
    p.ring_slots = 0;
    p.stat = stat_init();
    return p;
}

void packet_add_data(Packet* p, double* data, uint64_t length)
{
    if (data == NULL || length == 0 || length % 2 != 0) {
        return;
    }
    p->data = data;
    p->length = length;
    p->first_time = data[0];
    p->last_time = data[length - 2];
    p->stat = packet_calculate_statistic(p, -1);
}

Stat packet_calculate_statistic(const Packet* p, int32_t end_index)
{
    Stat s = stat_init();
    /* An index past the data is read as the last element instead of outside the block, and a
     * packet without samples has no last value: both give an empty statistic or the whole
     * packet rather than a read outside the block. */
    const int64_t last_index = (int64_t)p->length - 1;
    int64_t end = end_index;
    if (end < 0 || end > last_index) {
        end = last_index;
    }
    if (end < 0 || p->data == NULL) {
        return s;
    }
    s.valid = 1;
    s.count = 0;
    s.last = p->data[end];
    for (int64_t i = 1; i <= end; i += 2) {
        const double v = p->data[i];
        s.min = qm_min(s.min, v);
        s.max = qm_max(s.max, v);
        s.sum += v;
        s.sum_squares += v * v;
        ++s.count;
    }
    return s;
}

void packet_free(Packet* p)
{
    if (p->ring_slots == 0 && p->data != NULL) {
        free(p->data);
    }
    p->data = NULL;
    p->length = 0;
    p->ring_slots = 0;
}

uint8_t packet_has_time(const Packet* p, double time)
{
    return p->first_time <= time && time <= p->last_time;
}

int32_t packet_get_timestamp_index(const Packet* p, double time)
{
    if (p->data == NULL) {
        return 0;
    }
    int64_t low = 0;
    int64_t high = (int64_t)(p->length / 2) - 1;
    while (low <= high) {
        const int64_t mid = low + (high - low) / 2;
        const double t = p->data[2 * mid];
        if (time > t) {
            low = mid + 1;
        } else if (time < t) {
            high = mid - 1;
        } else {
            return (int32_t)(2 * mid);
        }
    }
    return (int32_t)(2 * low);
}
