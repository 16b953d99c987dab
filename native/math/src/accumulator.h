/* Internal: running aggregate of sample values, mergeable in time order. */
#ifndef QUORVANEM_MATH_ACCUMULATOR_H
#define QUORVANEM_MATH_ACCUMULATOR_H

#include "quorvanem/math/quorvanem_math.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

/* min and max start as NaN so that the first value sets them: the same result as a series that
 * starts from its first value and continues with fmin/fmax, which skip NaN. */
typedef struct Accumulator
{
    double min;
    double max;
    double sum;
    double sum_squares;
    double last;
    int64_t count;
} Accumulator;

/* fmin and fmax semantics (a NaN operand yields the other one) without the library call. */
static inline double qm_min(double a, double b)
{
    return (b < a || isnan(a)) ? b : a;
}

static inline double qm_max(double a, double b)
{
    return (b > a || isnan(a)) ? b : a;
}

static inline Accumulator accumulator_empty(void)
{
    Accumulator acc = {NAN, NAN, 0.0, 0.0, NAN, 0};
    return acc;
}

static inline void accumulator_add(Accumulator* acc, double v)
{
    acc->min = qm_min(acc->min, v);
    acc->max = qm_max(acc->max, v);
    acc->sum += v;
    acc->sum_squares += v * v;
    acc->last = v;
    ++acc->count;
}

/* a holds the earlier values, b the later ones. */
static inline Accumulator accumulator_merge(Accumulator a, Accumulator b)
{
    if (b.count == 0) {
        return a;
    }
    if (a.count == 0) {
        return b;
    }
    Accumulator out;
    out.min = qm_min(a.min, b.min);
    out.max = qm_max(a.max, b.max);
    out.sum = a.sum + b.sum;
    out.sum_squares = a.sum_squares + b.sum_squares;
    out.last = b.last;
    out.count = a.count + b.count;
    return out;
}

/* Values of the pairs [first_pair, end_pair) of an interleaved block. */
static inline void accumulator_add_pairs(Accumulator* acc, const double* data, uint64_t first_pair,
                                         uint64_t end_pair)
{
    for (uint64_t k = first_pair; k < end_pair; ++k) {
        accumulator_add(acc, data[2 * k + 1]);
    }
}

/* Large blocks carry, right behind their samples in the ring, one aggregate per run of
 * CHUNK_PAIRS samples, so that the part of a block inside a window costs at most one run of
 * samples and a merge per run instead of a pass over every sample. */
enum
{
    CHUNK_PAIRS = 64,
    CHUNKED_MIN_PAIRS = 512,
    CHUNK_DOUBLES = sizeof(Accumulator) / sizeof(double)
};

/* Ring slots behind a block of n doubles for its run aggregates in a ring of capacity slots; 0
 * when the block is small, odd or would no longer fit. The same answer for a kept packet tells
 * whether it carries them. */
static inline uint64_t chunk_slots(uint64_t n, uint64_t capacity)
{
    if (n % 2 != 0 || n / 2 < CHUNKED_MIN_PAIRS) {
        return 0;
    }
    const uint64_t slots = (n / 2 + CHUNK_PAIRS - 1) / CHUNK_PAIRS * CHUNK_DOUBLES;
    return n + slots <= capacity ? slots : 0;
}

static inline Accumulator chunk_at(const double* data, uint64_t length, uint64_t chunk)
{
    Accumulator acc;
    memcpy(&acc, data + length + chunk * CHUNK_DOUBLES, sizeof acc);
    return acc;
}

/* Values of the pairs [first_pair, end of block) of a packet's samples. */
static inline Accumulator accumulator_of_suffix(const double* data, uint64_t length,
                                                uint64_t first_pair, uint64_t capacity)
{
    Accumulator acc = accumulator_empty();
    const uint64_t pairs = length / 2;
    if (chunk_slots(length, capacity) == 0) {
        accumulator_add_pairs(&acc, data, first_pair, pairs);
        return acc;
    }
    uint64_t chunk = (first_pair + CHUNK_PAIRS - 1) / CHUNK_PAIRS;
    const uint64_t run_end = chunk * CHUNK_PAIRS < pairs ? chunk * CHUNK_PAIRS : pairs;
    accumulator_add_pairs(&acc, data, first_pair, run_end);
    const uint64_t chunks = (pairs + CHUNK_PAIRS - 1) / CHUNK_PAIRS;
    for (; chunk < chunks; ++chunk) {
        acc = accumulator_merge(acc, chunk_at(data, length, chunk));
    }
    return acc;
}

/* A window statistic of the accumulated values; empty when there are none. */
static inline Stat accumulator_to_window_stat(const Accumulator* acc, int64_t window)
{
    Stat s = stat_init();
    s.window = window;
    if (acc->count > 0) {
        s.valid = 1;
        s.last = acc->last;
        s.min = acc->min;
        s.max = acc->max;
        s.sum = acc->sum;
        s.sum_squares = acc->sum_squares;
        s.count = acc->count;
    }
    return s;
}

#endif /* QUORVANEM_MATH_ACCUMULATOR_H */
