#pragma once

// The FFT view's amplitude scales, its axis texts and the steps of its axis
// gestures, apart from any widget.

#include "quorvane/fft/fft_widget.h"
#include "quorvane/fft/spectrum_axes.h"
#include "quorvane/instruments/y_axis_properties.h"

#include <QString>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace instruments::fft {

// 20 log10(a / b) for a above 0 (NaN stays NaN); −400 stands for no amplitude.
double getDecibel(double a, double b);

// Physical amplitudes to what the chart draws and back.
struct FftScale
{
    FftYAxisType type = FftYAxisType::lin;
    double reference = 0;

    double toDisplay(double value) const;
    double fromDisplay(double value) const;
};

// The scale of a record: `firstSignal` gives the "0 dB" reference (its full
// scale); without one the record's maxValue stands in.
FftScale scaleFor(const FFTWidget::Fields& fields, const common::SignalInfo* firstSignal);

// Ticks of the log scale for physical limits `yRange` on a strip `height` tall.
std::vector<double> logTicks(spectrum::Range yRange, double height);

// The text of the global maximum for a content `width` wide.
QString globalMaximumText(const FftScale& scale, double peakValue, double peakFrequency,
                          const std::string& unit, double width);

// An amplitude tick at display value `x`, with the display limits of the axis.
QString amplitudeTickLabel(double x, const FftScale& scale, spectrum::Range displayRange,
                           YAxisTextDisplay display);
// A frequency with two decimals.
QString frequencyTickLabel(double value);

// The logarithmic frequency axis: a frequency's place on it is its decimal
// logarithm, so frequencies at or below 0 Hz have none.
std::vector<double> logFrequencyPairs(std::span<const double> pairs);
// The axis ends for a range in Hz, its lower end raised to the lowest positive
// frequency shown (`lowest`); nothing when the range holds no positive frequency.
std::optional<spectrum::Range> logFrequencyAxis(spectrum::Range hertz, double lowest);

// What the gestures change; the last build's ranges, the largest frequency seen
// and the line count.
struct FftAxes
{
    spectrum::Range yRange;
    spectrum::Range xRange;
    double maxFrequency = -spectrum::kInfinity;
    std::int64_t numberOfLines = 1024;
};

// Amplitude strip: a drag of `dy` (scale 1) or a zoom by `verticalScale`. The
// new range, or nothing to change.
std::optional<spectrum::Range> amplitudeScaleUpdate(const FftScale& scale, spectrum::Range yRange,
                                                    double scaleFactor, double verticalScale,
                                                    double dy);
// Frequency strip: a drag of `dx` (scale 1: one step each update) or a zoom by `s`.
std::optional<spectrum::Range> frequencyScaleUpdate(const FftAxes& axes, double s, double dx);

} // namespace instruments::fft
