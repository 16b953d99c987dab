/* Internal: the window statistics of a packet array after an addition in the windowed mode. */
#ifndef QUORVANEM_MATH_WINDOW_STATS_H
#define QUORVANEM_MATH_WINDOW_STATS_H

#include "packet_list.h"

/* Recomputes array->stats for the kept packets (at least one). */
void window_stats_update(Packet_Array* array, PacketList* list);

#endif /* QUORVANEM_MATH_WINDOW_STATS_H */
