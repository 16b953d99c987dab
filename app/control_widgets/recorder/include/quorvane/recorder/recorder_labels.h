#pragma once

// The recorder's label texts and the small layout rules of its view. Pure
// functions of their arguments and of the axis settings as they stand.

#include "quorvane/instruments/y_axis_properties.h"

#include <QString>
#include <cstdint>

namespace instruments {

class Recorder;
class RecorderRepository;

namespace recorder {

// A clock time in UTC (µs since the epoch) in the form that fits a label of
// `labelWidth` pixels: "ss.t", "ss.hh", "ss.mmm", "mm:ss.mmm" or "hh:mm:ss.mmm".
QString formatDoubleToTimeString(double timeUs, double labelWidth);

// A value label of the axis called `axisName` (the shared axis when the name is
// the shared axis's, else the signal axis of that id).
QString formatYAxisTicksStrings(const Recorder& record, const std::string& axisName, double value);
QString formatYAxisTicksStrings(const RecorderRepository& repository, const std::string& axisName,
                                double value);
// The same for a given axis.
QString formatAxisValue(const YAxisProperties& axis, double value);

// The text above a shared axis in baseline display: its lower limit and "*".
QString formatSingleYAxisBaseline(const YAxisProperties::Limits& limits);

// Digits class of an axis span: 1, 2, 3, 4 or 6.
int spanDigits(double span);

// Time ticks for a chart `width` pixels wide: floor(width / 110), made odd, at least 2.
int timeTickCount(double width);

// Limits an axis shows: equal ends are widened by half their magnitude, 0..0 to -1..1.
YAxisProperties::Limits widenedLimits(const YAxisProperties::Limits& limits);

// Heights of the body's four rows, top to bottom.
struct BodyRows
{
    double missing = 0;
    double inactive = 0;
    double baseline = 0;
    double chart = 0;
};
// With active signals: 10 % of the height per missing and per inactive id, 20 px for the
// baseline row, the rest for the chart. The chart row never goes below 0; error rows that
// would overfill the body shrink in proportion.
BodyRows bodyRows(double height, std::size_t missing, std::size_t inactive, bool baselineRow);

} // namespace recorder
} // namespace instruments
