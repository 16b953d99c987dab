#include <cmath>
#include <coretypes/coretypes.h>
#include <gtest/gtest.h>
#include <limits>

using namespace daq;

namespace {

TEST(Values, UnassignedStringDiffersFromEmpty)
{
    StringPtr unassigned;
    auto empty = String("");
    EXPECT_FALSE(unassigned.assigned());
    EXPECT_TRUE(empty.assigned());
    EXPECT_EQ(empty.getLength(), 0u);
    EXPECT_FALSE(unassigned == empty);
    EXPECT_EQ(String(std::string_view("a\0b", 3)).getLength(), 3u);
}

TEST(Values, RatiosSimplifyToLowestTermsWithPositiveDenominator)
{
    struct Case
    {
        Int numerator, denominator, simplifiedNumerator, simplifiedDenominator;
    };
    const Case cases[] = {
        {2, 4, 1, 2}, {-3, -9, 1, 3}, {3, -6, -1, 2},
        {0, 5, 0, 1}, {7, 1, 7, 1},   {1, 1000, 1, 1000},
    };
    for (const auto& c : cases) {
        const auto simplified = Ratio(c.numerator, c.denominator).simplify();
        EXPECT_EQ(simplified.getNumerator(), c.simplifiedNumerator)
            << c.numerator << "/" << c.denominator;
        EXPECT_EQ(simplified.getDenominator(), c.simplifiedDenominator);
    }
}

TEST(Values, RatiosMultiplyAndConvertToDouble)
{
    EXPECT_TRUE((Ratio(1, 1000) * Ratio(500, 1)).equals(Ratio(1, 2)));
    EXPECT_TRUE((Ratio(2, 3) * 3).equals(Ratio(2, 1)));
    EXPECT_DOUBLE_EQ(Ratio(3, 4).toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(static_cast<Float>(BaseObjectPtr(Ratio(1, 8))), 0.125);
    const Int big = std::numeric_limits<Int>::max();
    EXPECT_THROW(Ratio(big, 1) * Ratio(big, 1), OutOfRangeException);
    EXPECT_FALSE(Ratio(1, 2).equals(Ratio(2, 4)));
}

TEST(Values, ConversionsBetweenScalarKinds)
{
    struct Case
    {
        BaseObjectPtr value;
        std::optional<Int> asInt;
        std::optional<Float> asFloat;
        std::optional<bool> asBool;
    };
    const Case cases[] = {
        {String("True"), {}, {}, true},     {String("false"), {}, {}, false},
        {String("yes"), {}, {}, {}},        {String("42"), 42, 42.0, {}},
        {String("-1.5"), {}, -1.5, {}},     {String(""), {}, {}, {}},
        {String("12abc"), {}, {}, {}},      {Integer(3), 3, 3.0, true},
        {Integer(0), 0, 0.0, false},        {Floating(2.9), 2, 2.9, true},
        {Floating(-2.9), -2, -2.9, true},   {Floating(std::nan("")), {}, {}, true},
        {Floating(1e300), {}, 1e300, true}, {Boolean(true), 1, 1.0, true},
        {Ratio(7, 2), 3, 3.5, true},
    };
    for (const auto& c : cases) {
        const std::string name = c.value.toString();
        if (c.asInt)
            EXPECT_EQ(static_cast<Int>(c.value), *c.asInt) << name;
        else
            EXPECT_THROW((void)static_cast<Int>(c.value), ConversionFailedException) << name;
        if (c.asFloat) {
            EXPECT_DOUBLE_EQ(static_cast<Float>(c.value), *c.asFloat) << name;
        } else if (c.value.getCoreType() == ctString) {
            EXPECT_THROW((void)static_cast<Float>(c.value), ConversionFailedException) << name;
        }
        if (c.asBool)
            EXPECT_EQ(c.value.toBool(), *c.asBool) << name;
        else
            EXPECT_THROW(c.value.toBool(), ConversionFailedException) << name;
    }
}

TEST(Values, AnyValueHasAText)
{
    const std::pair<BaseObjectPtr, std::string> cases[] = {
        {Integer(-5), "-5"},
        {Floating(0.1), "0.1"},
        {Floating(2), "2"},
        {Boolean(true), "True"},
        {Boolean(false), "False"},
        {String("abc"), "abc"},
        {Ratio(1, 3), "1/3"},
        {ComplexNumber(1, -2.5), "(1, -2.5)"},
        {List<IBaseObject>({1, "a", BaseObjectPtr()}), "[1, a, null]"},
        {Unit("V", 5656, "volt", "voltage"), "V"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.toString(), text);
}

TEST(Values, ValuesCompareByValue)
{
    EXPECT_TRUE(Integer(3).equals(Integer(3)));
    EXPECT_FALSE(Integer(3).equals(Floating(3.0)));
    EXPECT_TRUE(String("a").equals(String("a")));
    EXPECT_TRUE(ComplexNumber(1, 2).equals(ComplexNumber(1, 2)));
    EXPECT_EQ(String("a").getHashCode(), String("a").getHashCode());
    EXPECT_EQ(BaseObjectPtr(5).getCoreType(), ctInt);
    EXPECT_EQ(BaseObjectPtr(true).getCoreType(), ctBool);
    EXPECT_EQ(BaseObjectPtr("x").getCoreType(), ctString);
    EXPECT_EQ(BaseObjectPtr(2.5).getCoreType(), ctFloat);
}

TEST(Values, UnitsRangesAndBinaryData)
{
    const auto unit = Unit("V", 5656, "volt", "voltage");
    EXPECT_EQ(unit.getId(), 5656);
    EXPECT_EQ(unit.getSymbol(), "V");
    EXPECT_EQ(unit.getName(), "volt");
    EXPECT_EQ(unit.getQuantity(), "voltage");
    EXPECT_TRUE(unit.equals(Unit("V", 5656, "volt", "voltage")));
    EXPECT_FALSE(unit.equals(Unit("V")));
    EXPECT_EQ(Unit("s").getId(), -1);

    const auto range = Range(Integer(-10), Floating(10.5));
    EXPECT_EQ(range.getLowValue().getIntValue(), -10);
    EXPECT_DOUBLE_EQ(range.getHighValue().getFloatValue(), 10.5);
    EXPECT_THROW(Range(Integer(2), Integer(1)), InvalidParameterException);

    const auto data = BinaryData(3);
    EXPECT_EQ(data.getSize(), 3u);
    EXPECT_EQ(static_cast<uint8_t*>(data.getAddress())[2], 0u);
}

TEST(Values, CoreTypeNumbersCrossUnchanged)
{
    EXPECT_EQ(ctBool, 0u);
    EXPECT_EQ(ctStruct, 12u);
    EXPECT_EQ(ctEnumeration, 13u);
    EXPECT_EQ(ctUndefined, 0xFFFFu);
}

} // namespace
