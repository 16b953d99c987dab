#include "quorvane/gauges/number_text.h"

#include <gtest/gtest.h>
#include <limits>

using gauges::toExponential;
using gauges::toFixed;

TEST(NumberText, FixedPointTexts)
{
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, "0.0"},
        {100, 1, "100.0"},
        {3.14159, 2, "3.14"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.125, 2, "0.13"},
        {100.0 / 6, 0, "17"},
        {-0.0, 2, "0.00"},
        {-0.001, 2, "0.00"},
        {12345.678, 2, "12345.68"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toFixed(c.value, c.decimals).toStdString(), c.text) << c.value;
}

TEST(NumberText, ExponentialTextsHaveNoLeadingExponentZeros)
{
    EXPECT_EQ(toExponential(12345, 2), "1.23e+4");
    EXPECT_EQ(toExponential(0.005, 2), "5.00e-3");
    EXPECT_EQ(toExponential(20000, 2), "2.00e+4");
    EXPECT_EQ(toExponential(-1.5e100, 2), "-1.50e+100");
}
