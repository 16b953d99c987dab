/*
 * Creates the empty statistics record and merges two records as if the samples of b followed those
 * of a. An empty operand leaves the other one unchanged, and a return of 0 means a null pointer
 * and nothing written.
 */
#include "accumulator.h"

#include <float.h>

Stat stat_init(void)
{
    Stat s;
    s.valid = 0;
    s.last = DBL_MAX;
    s.min = DBL_MAX;
    s.max = -DBL_MAX;
    s.sum = 0.0;
    s.sum_squares = 0.0;
    s.count = 0;
    s.window = -1;
    return s;
}

uint8_t stat_add(const Stat* a, const Stat* b, Stat* out)
{
    if (a == NULL || b == NULL || out == NULL) {
        return 0;
    }
    if (!a->valid && !b->valid) {
        *out = stat_init();
        return 1;
    }
    if (!a->valid || !b->valid) {
        *out = a->valid ? *a : *b;
        return 1;
    }
    /* Read everything first: out may alias a or b. */
    Stat merged;
    merged.valid = 1;
    /* The later series supplies last and window; neither can be combined. */
    merged.last = b->last;
    merged.min = qm_min(a->min, b->min);
    merged.max = qm_max(a->max, b->max);
    merged.sum = a->sum + b->sum;
    merged.sum_squares = a->sum_squares + b->sum_squares;
    merged.count = a->count + b->count;
    merged.window = b->window;
    *out = merged;
    return 1;
}
