#pragma once

#include <QString>
#include <optional>

namespace gauges {

// The status text of a signal that reports status codes instead of numbers (the
// navigation fix status), or nothing when the id or the value has none.
std::optional<QString> specialSignalText(const QString& signalId, double value);

// A value line of a digital meter: the number right-aligned in a field of
// lineLength - longestUnit - 1 characters, a blank and the unit left-aligned in
// longestUnit characters. Negative values keep the minus sign before the digits.
QString formatMeterLine(double value, const QString& unit, int resolution, int lineLength,
                        int longestUnit);

// The characters a value needs on a line besides the unit field: its fixed text,
// one blank before it and one between it and the unit.
int meterLineLengthFor(double value, int resolution, int longestUnit);

struct DigitalMeterSizes
{
    double nameSize = 0;
    double valueSize = 1;
    double nameShare = 1; // 1: name above the value, 0.25: beside it, 0: no name
};

// Font sizes of names and values for cells of cellWidth x cellHeight holding
// lines of lineLength characters of charWidth (per unit of font size).
DigitalMeterSizes calculateDigitalMeterSizes(int entryCount, double cellWidth, double cellHeight,
                                             int lineLength, double charWidth, int longestName);

} // namespace gauges
