#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <quorvanem/common/fixed_text.h>
#include <random>
#include <string>
#include <vector>

using common::toExponential;
using common::toFixed;

TEST(FixedText, FixedPointTexts)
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
        {-0.001, 2, "-0.00"},     // a negative value stays negative
        {7333.165, 2, "7333.16"}, // stored as 7333.16499...
        {1.005, 2, "1.00"},       // stored as 1.00499...
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        {9.5, 0, "10"},
        {-99.95, 1, "-100.0"}, // -99.9500000000000028...
        {0.25, 1, "0.3"},
        {12345.678, 2, "12345.68"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toFixed(c.value, c.decimals).toStdString(), c.text) << c.value;
}

TEST(FixedText, ExponentialTextsHaveNoLeadingExponentZeros)
{
    EXPECT_EQ(toExponential(12345, 2), "1.23e+4");
    EXPECT_EQ(toExponential(0.005, 2), "5.00e-3");
    EXPECT_EQ(toExponential(20000, 2), "2.00e+4");
    EXPECT_EQ(toExponential(-1.5e100, 2), "-1.50e+100");
}

namespace {

// The exact decimal digits of a finite double, rounded to `decimals` with exact ties
// away from zero, by integer arithmetic on decimal digit strings alone.
std::string exactFixed(double value, int decimals)
{
    const bool negative = std::signbit(value) && value != 0;
    int exponent = 0;
    const double fraction = std::frexp(std::abs(value), &exponent);
    auto mantissa = static_cast<unsigned long long>(std::ldexp(fraction, 53));
    exponent -= 53;
    // digits: most significant first; the value is digits / 10^scale.
    std::vector<int> digits;
    for (char c : std::to_string(mantissa))
        digits.push_back(c - '0');
    // The carry stays below `factor`, so a digit times it plus the carry fits.
    const auto multiply = [&digits](long long factor) {
        long long carry = 0;
        for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
            const long long d = *it * factor + carry;
            *it = static_cast<int>(d % 10);
            carry = d / 10;
        }
        while (carry > 0) {
            digits.insert(digits.begin(), static_cast<int>(carry % 10));
            carry /= 10;
        }
    };
    // Many powers at a time: one pass per power was most of the test's time.
    int scale = 0;
    while (exponent > 0) {
        const int step = std::min(exponent, 30);
        multiply(1LL << step);
        exponent -= step;
    }
    while (exponent < 0) {
        // m / 2^k = m * 5^k / 10^k
        const int step = std::min(-exponent, 13);
        long long power = 1;
        for (int k = 0; k < step; ++k)
            power *= 5;
        multiply(power);
        exponent += step;
        scale += step;
    }
    while (static_cast<int>(digits.size()) <= scale)
        digits.insert(digits.begin(), 0);
    // Keep `decimals` fraction digits; look at the rest.
    const int keep = static_cast<int>(digits.size()) - scale + decimals;
    std::vector<int> kept(digits.begin(), digits.begin() + std::min<int>(keep, digits.size()));
    while (static_cast<int>(kept.size()) < keep)
        kept.push_back(0);
    bool up = false;
    // Half a unit (a 5, whatever follows) or more rounds the magnitude up: exact ties
    // away from zero.
    if (keep < static_cast<int>(digits.size()))
        up = digits[keep] >= 5;
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0 && kept[i] == 9; --i)
            kept[i] = 0;
        if (i < 0)
            kept.insert(kept.begin(), 1);
        else
            ++kept[i];
    }
    std::string text;
    const int whole = static_cast<int>(kept.size()) - decimals;
    for (int i = 0; i < whole; ++i)
        text += static_cast<char>('0' + kept[i]);
    text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
    if (decimals > 0) {
        text += '.';
        for (int i = whole; i < static_cast<int>(kept.size()); ++i)
            text += static_cast<char>('0' + kept[i]);
    }
    return negative ? "-" + text : text;
}

} // namespace

TEST(FixedText, FixedPointTextsMatchExactDecimalRoundingNearTies)
{
    // Decimal ties and the doubles one and two units in the last place either side, where
    // scaling by a power of ten in doubles goes wrong.
    std::mt19937_64 random(43);
    std::uniform_int_distribution<long long> units(-2'000'000'000LL, 2'000'000'000LL);
    std::uniform_int_distribution<int> places(0, 6);
    int differing = 0;
    for (int i = 0; i < 30'000; ++i) {
        const int decimals = places(random);
        const double tie = (static_cast<double>(units(random)) + 0.5) / std::pow(10.0, decimals);
        double value = tie;
        for (int step = -2; step <= 2; ++step) {
            value = tie;
            for (int k = 0; k < std::abs(step); ++k)
                value = std::nextafter(value, step > 0 ? HUGE_VAL : -HUGE_VAL);
            const std::string expected = exactFixed(value, decimals);
            const std::string actual = toFixed(value, decimals).toStdString();
            if (expected != actual && ++differing <= 5)
                ADD_FAILURE() << "toFixed(" << value << ", " << decimals << ") = " << actual
                              << ", exact rounding gives " << expected;
        }
    }
    EXPECT_EQ(differing, 0);
}
