#pragma once

// Display forms of identifiers and amplifier ranges.

#include <QString>

namespace shell {

// "SampleRate" → "Sample rate", "ADCResolution" → "ADC resolution"; "",
// "iOS", "iPhone" and two capitals ("AB") stay as they are.
QString convertPascalCase(const QString& text);

// What an amplifier channel's range is shown with.
struct RangeModifiers
{
    QString rangeUnit;
    // "Voltage", "Current", "Resistance", "Bridge", "Potentiometer", "IEPE" or another.
    QString measurement;
    double excitationValue = 0;
    QString excitationUnit;
    double externalShuntResistance = 0;
};

// The range value x as "<number> <unit>" in the unit the measurement reads in.
QString transformRange(const RangeModifiers& modifiers, double x);

} // namespace shell
