/*
 * Hands out unbroken runs of doubles from one heap block used as a circular queue: runs are
 * reserved at tail and given back at head in the same order. The used count includes end slots
 * skipped by a wrap, so the caller has to keep the consumed count and pass that, not n, to
 * ring_buffer_advance_head.
 */
#include "quorvanem/math/quorvanem_math.h"

#include <stdlib.h>

Ring_Buffer ring_buffer_init(uint64_t capacity)
{
    Ring_Buffer ring = {NULL, 0, 0, 0, 0};
    if (capacity == 0 || capacity > SIZE_MAX / sizeof(double)) {
        return ring;
    }
    ring.data = (double*)malloc((size_t)capacity * sizeof(double));
    /* Without a block the ring stays at capacity 0 and refuses every reservation. */
    if (ring.data != NULL) {
        ring.capacity = capacity;
    }
    return ring;
}

double* ring_buffer_alloc(Ring_Buffer* ring, uint64_t n, uint64_t* consumed)
{
    double* slot = NULL;
    uint64_t taken = 0;
    /* An empty ring of capacity 0 fails here for every n, so the modulo below never divides by
       zero. */
    if (ring != NULL && n != 0 && n <= ring->capacity && n <= ring->capacity - ring->used) {
        const uint64_t free_slots = ring->capacity - ring->used;
        if (n <= ring->capacity - ring->tail) {
            slot = ring->data + ring->tail;
            ring->tail = (ring->tail + n) % ring->capacity;
            taken = n;
        } else {
            /* A run never wraps: give up the end slots and start over at slot 0. */
            const uint64_t skip = ring->capacity - ring->tail;
            /* With capacity 10 and tail 6, even an empty ring refuses 7 slots: 4 skipped + 7 = 11. */
            if (n + skip <= free_slots) {
                slot = ring->data;
                ring->tail = n;
                taken = n + skip;
            }
        }
        ring->used += taken;
    }
    if (consumed != NULL) {
        *consumed = taken;
    }
    return slot;
}

void ring_buffer_advance_head(Ring_Buffer* ring, uint64_t n)
{
    if (ring == NULL || n == 0 || ring->capacity == 0) {
        return;
    }
    ring->head = (ring->head + n) % ring->capacity;
    /* Clamped because used is unsigned and would wrap. */
    ring->used = n < ring->used ? ring->used - n : 0;
}

uint64_t ring_buffer_available(const Ring_Buffer* ring)
{
    return ring == NULL ? 0 : ring->capacity - ring->used;
}

void ring_buffer_free(Ring_Buffer* ring)
{
    if (ring == NULL) {
        return;
    }
    free(ring->data);
    ring->data = NULL;
    ring->capacity = 0;
    ring->head = 0;
    ring->tail = 0;
    ring->used = 0;
}
