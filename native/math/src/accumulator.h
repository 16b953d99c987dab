/* Internal: running aggregate of sample values, mergeable in time order. */
#ifndef QUORVANEM_MATH_ACCUMULATOR_H
#define QUORVANEM_MATH_ACCUMULATOR_H

#include "quorvanem/math/quorvanem_math.h"

#include <math.h>
#include <stdint.h>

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
