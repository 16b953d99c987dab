#include "quorvanem/common/number_text.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

namespace {

using common::numberText;
using common::parseIntegerText;
using common::parseNumberText;

struct WrittenCase
{
    double value;
    const char* text;
};

class NumberTextWriting : public testing::TestWithParam<WrittenCase>
{};

TEST_P(NumberTextWriting, WritesShortestFormThatReadsBack)
{
    const auto& [value, text] = GetParam();
    EXPECT_EQ(numberText(value), text);
    if (std::isfinite(value)) {
        const auto back = parseNumberText(text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, value);
        EXPECT_EQ(std::signbit(*back), std::signbit(value));
    }
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, NumberTextWriting,
    testing::Values(WrittenCase{1.0, "1.0"}, WrittenCase{2.0, "2.0"}, WrittenCase{0.25, "0.25"},
                    WrittenCase{-1.5, "-1.5"}, WrittenCase{0.0, "0.0"}, WrittenCase{-0.0, "-0.0"},
                    WrittenCase{0.1, "0.1"}, WrittenCase{1.0 / 3.0, "0.3333333333333333"},
                    WrittenCase{10.0, "10.0"}, WrittenCase{100.5, "100.5"},
                    WrittenCase{1e21, "1e+21"}, WrittenCase{1.5e21, "1.5e+21"},
                    WrittenCase{-1e21, "-1e+21"}, WrittenCase{1e20, "100000000000000000000.0"},
                    WrittenCase{123456789012345680000.0, "123456789012345680000.0"},
                    WrittenCase{1e-7, "1e-7"}, WrittenCase{0.0000001, "1e-7"},
                    WrittenCase{1.5e-7, "1.5e-7"}, WrittenCase{1e-6, "0.000001"},
                    WrittenCase{1.25e-6, "0.00000125"}, WrittenCase{5e-324, "5e-324"},
                    WrittenCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                    WrittenCase{9007199254740993.0, "9007199254740992.0"},
                    WrittenCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                    WrittenCase{kInfinity, "Infinity"}, WrittenCase{-kInfinity, "-Infinity"}));

struct IntegerCase
{
    const char* text;
    std::optional<std::int64_t> value;
};

class IntegerTextParsing : public testing::TestWithParam<IntegerCase>
{};

TEST_P(IntegerTextParsing, AcceptsDecimalAndHexadecimalOnly)
{
    const auto& [text, value] = GetParam();
    EXPECT_EQ(parseIntegerText(text), value) << '"' << text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntegerTextParsing,
    testing::Values(IntegerCase{"42", 42}, IntegerCase{"-7", -7}, IntegerCase{"+7", 7},
                    IntegerCase{"  12 ", 12}, IntegerCase{"\t3\n", 3},
                    IntegerCase{"\xC2\xA0"
                                "5",
                                5},
                    IntegerCase{"0x1F", 31}, IntegerCase{"0X1f", 31}, IntegerCase{"-0x10", -16},
                    IntegerCase{"007", 7},
                    IntegerCase{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                    IntegerCase{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                    IntegerCase{"0x7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
                    IntegerCase{"9223372036854775808", std::nullopt},
                    IntegerCase{"0xFFFFFFFFFFFFFFFF", std::nullopt}, IntegerCase{"", std::nullopt},
                    IntegerCase{"  ", std::nullopt}, IntegerCase{"-", std::nullopt},
                    IntegerCase{"0x", std::nullopt}, IntegerCase{"2.5", std::nullopt},
                    IntegerCase{"1e3", std::nullopt}, IntegerCase{"1,5", std::nullopt},
                    IntegerCase{"1 2", std::nullopt}, IntegerCase{"0x1G", std::nullopt},
                    IntegerCase{"abc", std::nullopt}, IntegerCase{"--1", std::nullopt},
                    IntegerCase{"١٢", std::nullopt}));

struct DoubleCase
{
    const char* text;
    std::optional<double> value;
};

class NumberTextParsing : public testing::TestWithParam<DoubleCase>
{};

TEST_P(NumberTextParsing, AcceptsDecimalExponentNaNAndInfinityOnly)
{
    const auto& [text, value] = GetParam();
    EXPECT_EQ(parseNumberText(text), value) << '"' << text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberTextParsing,
    testing::Values(DoubleCase{"1.5", 1.5}, DoubleCase{"  1.5  ", 1.5}, DoubleCase{"-2", -2.0},
                    DoubleCase{"+3", 3.0}, DoubleCase{".5", 0.5}, DoubleCase{"-.5", -0.5},
                    DoubleCase{"2.", 2.0}, DoubleCase{"1e-7", 1e-7}, DoubleCase{"1E+21", 1e21},
                    DoubleCase{"+.12e-9", 0.12e-9}, DoubleCase{"-1.e3", -1000.0},
                    DoubleCase{"1e400", kInfinity}, DoubleCase{"-1e400", -kInfinity},
                    DoubleCase{"0.0000000001e-400", 0.0}, DoubleCase{"1e-400", 0.0},
                    DoubleCase{"Infinity", kInfinity}, DoubleCase{"-Infinity", -kInfinity},
                    DoubleCase{"+Infinity", kInfinity}, DoubleCase{"1,5", std::nullopt},
                    DoubleCase{"1,5,0", std::nullopt}, DoubleCase{"abc", std::nullopt},
                    DoubleCase{"", std::nullopt}, DoubleCase{".", std::nullopt},
                    DoubleCase{"e5", std::nullopt}, DoubleCase{"1e", std::nullopt},
                    DoubleCase{"1e+", std::nullopt}, DoubleCase{"0x1F", std::nullopt},
                    DoubleCase{"inf", std::nullopt}, DoubleCase{"nan", std::nullopt},
                    DoubleCase{"infinity", std::nullopt}, DoubleCase{"1.5.0", std::nullopt},
                    DoubleCase{"1_000", std::nullopt}, DoubleCase{"- 1", std::nullopt}));

TEST(NumberTextParsing, ReadsNaNWithOrWithoutSign)
{
    for (const char* text : {"NaN", " NaN ", "-NaN", "+NaN"}) {
        const auto value = parseNumberText(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
}

TEST(NumberTextParsing, IgnoresTheProcessLocale)
{
    // A German locale would read "1,5" and refuse "1.5" with the C library.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(parseNumberText("1.5"), 1.5);
    EXPECT_EQ(numberText(1.5), "1.5");
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
}

TEST(NumberTextRoundTrip, EveryWrittenDoubleReadsBackExactly)
{
    // A spread of magnitudes and awkward mantissas.
    double value = 1.0 / 7.0;
    for (int i = 0; i < 2000; ++i) {
        value *= i % 2 ? -3.7 : 0.013;
        if (!std::isfinite(value) || value == 0)
            value = 1.0 / (i + 3);
        EXPECT_EQ(parseNumberText(numberText(value)), value) << numberText(value);
    }
}

TEST(IntegerText, WritesDecimal)
{
    EXPECT_EQ(common::integerText(0), "0");
    EXPECT_EQ(common::integerText(-42), "-42");
    EXPECT_EQ(common::integerText(std::numeric_limits<std::int64_t>::min()),
              "-9223372036854775808");
}

} // namespace
