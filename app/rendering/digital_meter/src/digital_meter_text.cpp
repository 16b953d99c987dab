/*
 * Turns a signal's value into the fixed-width text of a digital meter and works out font sizes
 * that fit its cell. formatMeterLine splits a line the way meterLineLengthFor counts it, and
 * calculateDigitalMeterSizes divides the cell width by the same count, so the length and
 * longestUnit passed to them have to match. Nothing here keeps state.
 */
#include "quorvane/gauges/digital_meter_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <quorvanem/common/fixed_text.h>

namespace gauges {
namespace {

struct StatusText
{
    double code;
    const char* text;
};

constexpr std::array<StatusText, 8> nmeaStatusTexts{{{-1, "-"},
                                                     {0, "Not fixed"},
                                                     {1, "Standalone"},
                                                     {2, "DGPS"},
                                                     {3, "GPS PPS"},
                                                     {4, "RTK fixed"},
                                                     {5, "RTK float"},
                                                     {6, "Dead reckoning"}}};

} // namespace

// The id matches by substring, but the code must equal a table entry exactly: 4 gives "RTK fixed",
// while 4.5, 7 or NaN give nothing.
std::optional<QString> specialSignalText(const QString& signalId, double value)
{
    if (!signalId.contains(QLatin1String("IO/Navigation1/Sig/NMEAStatus")))
        return std::nullopt;
    for (const StatusText& status : nmeaStatusTexts) {
        if (status.code == value)
            return QString::fromLatin1(status.text);
    }
    return std::nullopt;
}

int meterLineLengthFor(double value, int resolution, int longestUnit)
{
    // The 2 covers the space before the unit and a spare column for a minus sign: 100 at one
    // decimal with units of 2 gives 2 + 5 + 2 = 9.
    return longestUnit + static_cast<int>(common::toFixed(value, resolution).size()) + 2;
}

QString formatMeterLine(double value, const QString& unit, int resolution, int lineLength,
                        int longestUnit)
{
    // A NaN fails the test for >= 0 and so takes the minus sign as well.
    const QString number = value >= 0
                               ? common::toFixed(value, resolution)
                               : QLatin1Char('-') + common::toFixed(std::abs(value), resolution);
    // A length of 9 with units of 2 leaves 6 columns for the number. A longer number is not cut,
    // it widens the line.
    const int field = lineLength - longestUnit - 1;
    return number.rightJustified(std::max(field, 0), QLatin1Char(' ')) + QLatin1Char(' ') +
           unit.leftJustified(longestUnit, QLatin1Char(' '));
}

DigitalMeterSizes calculateDigitalMeterSizes(int entryCount, double cellWidth, double cellHeight,
                                             int lineLength, double charWidth, int longestName)
{
    const double perChar = std::max(lineLength, 1) * charWidth;
    DigitalMeterSizes sizes;
    const double v1 = std::max(std::min(cellHeight / 1.5, 0.9 * cellWidth / perChar), 1.0);
    if (entryCount == 1) {
        sizes.nameSize = 0;
        sizes.nameShare = 0;
        sizes.valueSize = v1;
        return sizes;
    }
    const double nameChars = std::max(std::min(longestName, 10), 1) * charWidth;
    const double n1 =
        std::max(std::min({cellHeight / 3 / 1.5, 0.9 * cellWidth / nameChars, 18.0}), 1.0);
    // Name above value needs 1.5 times both sizes in height. Sizes 33.3 and 13.3 need 70 pixels,
    // so a cell 60 high puts the name in the left quarter instead.
    if ((v1 + n1) * 1.5 > cellHeight) {
        sizes.nameSize =
            std::max(std::min({cellHeight / 1.5, 0.25 * cellWidth / nameChars, 18.0}), 1.0);
        sizes.nameShare = 0.25;
        sizes.valueSize = std::max(std::min(cellHeight / 1.5, 0.7 * cellWidth / perChar), 1.0);
    } else {
        sizes.nameSize = n1;
        sizes.nameShare = 1;
        // 27 is 1.5 times the largest name size, 18, so the value leaves room for any name.
        sizes.valueSize =
            std::max(std::min((cellHeight - 27) / 1.5, 0.9 * cellWidth / perChar), 1.0);
    }
    return sizes;
}

} // namespace gauges
