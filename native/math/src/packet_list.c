/*
 * Keeps an array's packets and their aggregates in one growing heap block, filled at the back and
 * emptied at the front. A caller reserves a slot before each append and goes on with the list that
 * the reservation returns, since it may have moved the packets or replaced the block. Dropping
 * gives ring slots back, advances the front and its sequence number, and republishes
 * array->packets, from which later calls find the list again.
 */
#include "packet_list.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

enum
{
    FIRST_CAPACITY = 4
};

/* Bytes per slot: the packet, its value aggregate and one suffix aggregate per window. */
static const size_t SLOT_BYTES =
    sizeof(Packet) + sizeof(Accumulator) * (1 + QUORVANEM_MATH_WINDOW_COUNT);

/* Null packets means that no list was allocated; an emptied list stays published and is still
   found here. */
PacketList* packet_list_of(const Packet_Array* array)
{
    if (array->packets == NULL) {
        return NULL;
    }
    PacketList* list;
    memcpy(&list, (const char*)array->packets - sizeof list, sizeof list);
    return list;
}

static void publish_front(Packet_Array* array, PacketList* list)
{
    Packet* front = packet_list_slots(list) + list->front;
    /* At slot 0 the header's self field already sits there. Further on, this overwrites the tail
       of the last dropped slot, so that packet must have been read before. */
    if (list->front > 0) {
        memcpy((char*)front - sizeof list, &list, sizeof list);
    }
    array->packets = front;
}

static void point_into(PacketList* list)
{
    Packet* slots = packet_list_slots(list);
    /* One run of capacity aggregates for the values, then one such run per window. The pointers
       are absolute, so each block needs its own. */
    list->values = (Accumulator*)(slots + list->capacity);
    list->suffix = list->values + list->capacity;
    list->self = list;
}

/* Window slot indices follow the live slots to the start of the block. */
static void shift_windows(PacketList* list, uint64_t by)
{
    for (int k = 0; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
        WindowState* w = &list->windows[k];
        /* Indices are unsigned, so one below the shift would wrap around. With a shift of 5, first
           6 and split 8 become 1 and 3, but first 4 discards the state. */
        if (w->built && w->first >= by && w->split >= by) {
            w->first -= by;
            w->split -= by;
        } else {
            w->built = 0;
        }
    }
}

/* Copies the live range [front, front + count) of every per-slot array of from to slot 0 of to;
 * the two may be the same block. */
static void move_live(PacketList* to, PacketList* from, uint64_t count)
{
    const uint64_t front = from->front;
    memmove(packet_list_slots(to), packet_list_slots(from) + front, count * sizeof(Packet));
    memmove(to->values, from->values + front, count * sizeof(Accumulator));
    for (int k = 0; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
        /* Each list's own capacity is the stride between windows, so the target's must be set
           before this runs. */
        memmove(packet_list_suffix(to, k), packet_list_suffix(from, k) + front,
                count * sizeof(Accumulator));
    }
}

static PacketList* allocate(uint64_t capacity)
{
    if (capacity > (SIZE_MAX - sizeof(PacketList)) / SLOT_BYTES) {
        return NULL;
    }
    PacketList* list = (PacketList*)malloc(sizeof(PacketList) + (size_t)capacity * SLOT_BYTES);
    if (list == NULL) {
        return NULL;
    }
    memset(list, 0, sizeof *list);
    list->capacity = capacity;
    /* The zero from memset would read as a packet dropped at time 0. */
    list->dropped_last_time = -INFINITY;
    point_into(list);
    return list;
}

PacketList* packet_list_reserve(Packet_Array* array)
{
    PacketList* list = packet_list_of(array);
    if (list == NULL) {
        list = allocate(FIRST_CAPACITY);
        if (list != NULL) {
            array->count = 0;
            publish_front(array, list);
        }
        return list;
    }
    if (list->front + array->count < list->capacity) {
        return list;
    }
    const uint64_t count = array->count;
    /* With capacity 8, front 5 and count 3, the packets move to slots 0 to 2 and five slots come
       free. */
    if (count <= list->capacity / 2) {
        /* At least half the block lies dropped before the front: reuse it. */
        move_live(list, list, count);
        shift_windows(list, list->front);
        list->front = 0;
        publish_front(array, list);
        return list;
    }
    if (list->capacity > UINT64_MAX / 2) {
        return NULL;
    }
    PacketList* grown = allocate(list->capacity * 2);
    /* The old list is still published and unchanged, so the array stays usable. */
    if (grown == NULL) {
        return NULL;
    }
    /* The struct copy below brings in the old block's capacity and pointers, so the new ones are
       set aside and put back. */
    PacketList* self = grown->self;
    Accumulator* values = grown->values;
    Accumulator* suffix = grown->suffix;
    const uint64_t capacity = grown->capacity;
    *grown = *list;
    grown->capacity = capacity;
    grown->values = values;
    grown->suffix = suffix;
    grown->self = self;
    move_live(grown, list, count);
    shift_windows(grown, list->front);
    grown->front = 0;
    free(list);
    publish_front(array, grown);
    return grown;
}

void packet_list_append(Packet_Array* array, PacketList* list, const Packet* packet,
                        const Accumulator* values, uint8_t ordered)
{
    const uint64_t slot = list->front + array->count;
    packet_list_slots(list)[slot] = *packet;
    list->values[slot] = *values;
    if (!ordered) {
        /* With front_sequence 10 and 3 packets kept, the new one is number 13 and the mark becomes
           14; it lapses once front_sequence reaches 14. */
        list->unordered_end = list->front_sequence + array->count + 1;
    }
    ++array->count;
}

/* With no packet kept every slot is free: start over at slot 0, so that any block that fits is
 * accepted and not only one that fits behind the old tail. */
static void restart_empty(Packet_Array* array, PacketList* list)
{
    list->front = 0;
    array->ring.head = 0;
    array->ring.tail = 0;
    array->ring.used = 0;
    packet_list_invalidate_windows(list);
}

static void note_dropped(PacketList* list, const Packet* packets, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i) {
        /* A packet without samples has last_time 0.0, which says nothing about lost samples; a NaN
           time fails the comparison and is skipped too. */
        if (packets[i].length > 0 && packets[i].last_time > list->dropped_last_time) {
            list->dropped_last_time = packets[i].last_time;
        }
    }
}

void packet_list_drop_front(Packet_Array* array, PacketList* list, uint64_t n)
{
    if (n > array->count) {
        n = array->count;
    }
    const Packet* slots = packet_list_slots(list);
    for (uint64_t i = 0; i < n; ++i) {
        ring_buffer_advance_head(&array->ring, slots[list->front + i].ring_slots);
    }
    note_dropped(list, slots + list->front, n);
    list->front += n;
    list->front_sequence += n;
    array->count -= n;
    if (array->count == 0) {
        restart_empty(array, list);
    }
    publish_front(array, list);
}

void packet_list_clear(Packet_Array* array, PacketList* list)
{
    /* Needs the old front and count, so it comes before both are reset. Ring slots aren't returned
       one by one, as the restart zeroes the ring. */
    note_dropped(list, packet_list_slots(list) + list->front, array->count);
    list->front_sequence += array->count;
    array->count = 0;
    restart_empty(array, list);
    publish_front(array, list);
}

void packet_list_invalidate_windows(PacketList* list)
{
    for (int k = 0; k < QUORVANEM_MATH_WINDOW_COUNT; ++k) {
        list->windows[k].built = 0;
    }
}
