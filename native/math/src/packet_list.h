/* Internal: the growable packet list behind Packet_Array.packets.
 *
 * One block holds a header, the packet slots and per-slot aggregates. packets points at the
 * oldest kept slot, so dropping from the front only moves that pointer; the live slots are moved
 * back to the start of the block only when the end is reached, which keeps additions free of
 * allocation and of per-call copies of the list in the steady state. The header is found through
 * a pointer stored in the 8 bytes right before packets[0] (the header's last field while the
 * front is slot 0, else the unused tail of the dropped slot before it). */
#ifndef QUORVANEM_MATH_PACKET_LIST_H
#define QUORVANEM_MATH_PACKET_LIST_H

#include "accumulator.h"

/* Incremental state of one sliding window over the kept packets (times ascending). Packets from
 * slot first on lie wholly inside the window, the one before it may straddle its start. Slots
 * [first, split) carry suffix aggregates, the slots from split to the newest are summed in
 * back, so that dropping a packet from the window never subtracts. */
typedef struct WindowState
{
    uint8_t built;
    int32_t width;
    uint64_t first;
    uint64_t split;
    Accumulator back;
} WindowState;

typedef struct PacketList
{
    uint64_t capacity;
    /* Slot of packets[0]. */
    uint64_t front;
    /* Sequence number of packets[0]; each appended packet takes the next one. */
    uint64_t front_sequence;
    /* 1 + the sequence number of the newest packet that breaks the time order (0: none). While
     * such a packet is kept, window statistics are computed by a full pass. */
    uint64_t unordered_end;
    /* Newest last time of any packet let go (-infinity: none). A window that starts at or before
     * it lacks samples (the ring dropped them for room, or the window grew past what trimming
     * kept) and reports the width that it covers. */
    double dropped_last_time;
    Accumulator* values;
    Accumulator* suffix;
    WindowState windows[QUORVANEM_MATH_WINDOW_COUNT];
    struct PacketList* self;
} PacketList;

static inline Packet* packet_list_slots(PacketList* list)
{
    return (Packet*)(list + 1);
}

static inline Accumulator* packet_list_suffix(PacketList* list, int window)
{
    return list->suffix + (uint64_t)window * list->capacity;
}

/* The list of an array, or null while none was allocated. */
PacketList* packet_list_of(const Packet_Array* array);

/* Makes sure that one more packet can be appended; null when the list cannot grow. */
PacketList* packet_list_reserve(Packet_Array* array);

/* Appends a packet (a slot must have been reserved) with the aggregate of its values. */
void packet_list_append(Packet_Array* array, PacketList* list, const Packet* packet,
                        const Accumulator* values, uint8_t ordered);

/* Drops the n oldest packets and gives their slots back to the ring; an emptied list restarts
 * the ring at its beginning. */
void packet_list_drop_front(Packet_Array* array, PacketList* list, uint64_t n);

/* Forgets every packet and empties the ring. */
void packet_list_clear(Packet_Array* array, PacketList* list);

void packet_list_invalidate_windows(PacketList* list);

#endif /* QUORVANEM_MATH_PACKET_LIST_H */
