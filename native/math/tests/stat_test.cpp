/*
 * Tests the empty record and stat_add, which merges the records of two consecutive series. The
 * operands are built by hand, so each expected field can be added up directly, and all comparisons
 * are exact.
 */
#include "quorvanem/math/quorvanem_math.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The values are taken as given and need not belong to a real series.
Stat validStat(double last, double min, double max, double sum, double squares, int64_t count,
               int64_t window)
{
    Stat s = stat_init();
    s.valid = 1;
    s.last = last;
    s.min = min;
    s.max = max;
    s.sum = sum;
    s.sum_squares = squares;
    s.count = count;
    s.window = window;
    return s;
}

void expectSame(const Stat& actual, const Stat& expected)
{
    EXPECT_EQ(actual.valid, expected.valid);
    EXPECT_EQ(actual.last, expected.last);
    EXPECT_EQ(actual.min, expected.min);
    EXPECT_EQ(actual.max, expected.max);
    EXPECT_EQ(actual.sum, expected.sum);
    EXPECT_EQ(actual.sum_squares, expected.sum_squares);
    EXPECT_EQ(actual.count, expected.count);
    EXPECT_EQ(actual.window, expected.window);
}

TEST(StatTest, InitIsEmpty)
{
    // The extremes are inverted, min at the top and max at the bottom of the range, so that a real
    // value can replace either.
    expectSame(stat_init(), Stat{0, DBL_MAX, DBL_MAX, -DBL_MAX, 0.0, 0.0, 0, -1});
}

TEST(StatTest, AddRefusesNullPointersAndWritesNothing)
{
    const Stat a = validStat(1, 1, 1, 1, 1, 1, 5);
    // The nines differ from every input and from an empty record, so a stray write would show.
    Stat out = validStat(9, 9, 9, 9, 9, 9, 9);
    const Stat before = out;
    EXPECT_EQ(stat_add(nullptr, &a, &out), 0);
    EXPECT_EQ(stat_add(&a, nullptr, &out), 0);
    EXPECT_EQ(stat_add(&a, &a, nullptr), 0);
    expectSame(out, before);
}

TEST(StatTest, AddOfTwoEmptyRecordsIsEmpty)
{
    const Stat empty = stat_init();
    Stat out = validStat(9, 9, 9, 9, 9, 9, 9);
    EXPECT_EQ(stat_add(&empty, &empty, &out), 1);
    // Success with an empty result: out is reset rather than left at its old nines.
    expectSame(out, stat_init());
}

TEST(StatTest, AddWithOneEmptySideCopiesTheOther)
{
    const Stat empty = stat_init();
    const Stat b = validStat(3, -1, 4, 6, 26, 3, 1000);
    Stat out{};
    EXPECT_EQ(stat_add(&empty, &b, &out), 1);
    expectSame(out, b);
    // Both orders are checked; with a empty or b empty, the window of 1000 comes from the valid
    // side.
    EXPECT_EQ(stat_add(&b, &empty, &out), 1);
    expectSame(out, b);
}

TEST(StatTest, AddMergesWithLastAndWindowOfTheLaterSeries)
{
    const Stat a = validStat(2, -3, 2, 1, 13, 2, 10);
    const Stat b = validStat(5, 1, 5, 6, 26, 2, 20);
    Stat out{};
    EXPECT_EQ(stat_add(&a, &b, &out), 1);
    // Sums and counts add up: 1 + 6, 13 + 26 and 2 + 2. Minimum -3 comes from a, maximum 5 from b,
    // and last and window from b as the later series.
    expectSame(out, validStat(5, -3, 5, 7, 39, 4, 20));
}

TEST(StatTest, AddSkipsNaNExtremesOfOneSide)
{
    // Comparisons with NaN are false, so a plain less-than choice could keep the NaN, depending on
    // operand order.
    const Stat a = validStat(1, NAN, NAN, 1, 1, 1, -1);
    const Stat b = validStat(2, 2, 2, 2, 4, 1, -1);
    Stat out{};
    ASSERT_EQ(stat_add(&a, &b, &out), 1);
    EXPECT_EQ(out.min, 2);
    EXPECT_EQ(out.max, 2);
}

TEST(StatTest, AddMayWriteIntoAnOperand)
{
    Stat a = validStat(2, -3, 2, 1, 13, 2, 10);
    const Stat b = validStat(5, 1, 5, 6, 26, 2, 20);
    // Here out is also the first operand; writing fields one by one would change a while it is
    // still being read.
    ASSERT_EQ(stat_add(&a, &b, &a), 1);
    expectSame(a, validStat(5, -3, 5, 7, 39, 4, 20));
}

} // namespace
