/* Built as C: the public header compiles without a C++ compiler and the records work by value. */
#include "quorvanem/math/quorvanem_math.h"

#include <stdio.h>

int main(void)
{
    const int32_t windows[QUORVANEM_MATH_WINDOW_COUNT] = {10, -1, -1, -1, -1, -1, -1};
    Packet_Array array = packet_array_init_with_capacity(windows, 64);
    const double samples[] = {0.0, 1.0, 5.0, 3.0, 10.0, 2.0};
    packet_array_add_packet(&array, samples, 6);
    const Stat s = array.stats[0];
    const int ok = packet_array_length(&array) == 1 && s.valid == 1 && s.count == 3 &&
                   s.min == 1.0 && s.max == 3.0 && s.sum == 6.0 && s.last == 2.0 && s.window == 10;
    packet_array_free(&array);

    Stat empty = stat_init();
    Stat merged;
    const int merge_ok = stat_add(&empty, &s, &merged) == 1 && merged.count == 3;
    if (!ok || !merge_ok) {
        fprintf(stderr, "C header test failed\n");
        return 1;
    }
    return 0;
}
