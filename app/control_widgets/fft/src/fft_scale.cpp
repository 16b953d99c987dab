#include "quorvane/fft/fft_scale.h"

#include <algorithm>
#include <cmath>

namespace instruments::fft {

namespace {

constexpr double kNoAmplitude = -400;
constexpr double kSoundReference = 2e-5;
constexpr double kLogReference = 1e-10;

bool isDecibel(FftYAxisType type)
{
    return type == FftYAxisType::sound || type == FftYAxisType::ref || type == FftYAxisType::zero;
}

// 0 counts as 1 so that a limit of 0 sits at the decade of 1.
int logDecade(double limit)
{
    const double value = std::log10(limit == 0 ? 1.0 : limit);
    return std::isfinite(value) ? static_cast<int>(std::trunc(std::clamp(value, -400.0, 400.0)))
                                : 0;
}

int decimalsClass(double r)
{
    if (r == 0 || r >= 1)
        return 1;
    if (r >= 0.01)
        return 2;
    if (r >= 0.001)
        return 3;
    if (r >= 0.0001)
        return 4;
    return 6;
}

bool exponentialFor(int d, double x, double y)
{
    return d > 5 || (std::ceil(std::abs(std::log10(std::abs(x)))) > 5 &&
                     std::abs(std::log10(std::abs(y))) > 5);
}

} // namespace

double getDecibel(double a, double b)
{
    if (a > 0 || std::isnan(a))
        return 20 * std::log10(a / b);
    return kNoAmplitude;
}

double FftScale::toDisplay(double value) const
{
    switch (type) {
    case FftYAxisType::lin:
        return value;
    case FftYAxisType::log:
        return std::log10(value == 0 ? 1.0 : value);
    case FftYAxisType::sound:
    case FftYAxisType::ref:
    case FftYAxisType::zero:
        return getDecibel(value, reference);
    case FftYAxisType::undefined:
        break;
    }
    return 0;
}

double FftScale::fromDisplay(double value) const
{
    if (type == FftYAxisType::lin)
        return value;
    if (type == FftYAxisType::log)
        return std::pow(10.0, value);
    if (isDecibel(type)) {
        if (std::isnan(value))
            return value;
        return value > kNoAmplitude ? reference * std::pow(10.0, value / 20) : 0.0;
    }
    return 0;
}

FftScale scaleFor(const FFTWidget::Fields& fields, const common::SignalInfo* firstSignal)
{
    FftScale scale{fields.yAxisType, 0};
    switch (fields.yAxisType) {
    case FftYAxisType::log:
        scale.reference = kLogReference;
        break;
    case FftYAxisType::sound:
        scale.reference = kSoundReference;
        break;
    case FftYAxisType::ref:
        scale.reference = fields.physicalRefPoint / std::pow(10.0, fields.dbRefPoint / 20);
        break;
    case FftYAxisType::zero:
        scale.reference = firstSignal
                              ? std::max(std::abs(firstSignal->min), std::abs(firstSignal->max))
                              : fields.maxValue;
        break;
    default:
        break;
    }
    return scale;
}

std::vector<double> logTicks(spectrum::Range yRange, double height)
{
    const int top = logDecade(yRange.second);
    const int bottom = logDecade(yRange.first);
    const double step = std::ceil((top - bottom) / (height / 30));
    // A step of 0 (one decade) or none at all would never end.
    if (!(step > 0) || !std::isfinite(step))
        return {double(bottom)};
    std::vector<double> ticks;
    for (double tick = bottom; tick <= top; tick += step)
        ticks.push_back(tick);
    return ticks;
}

QString globalMaximumText(const FftScale& scale, double peakValue, double peakFrequency,
                          const std::string& unit, double width)
{
    const double t = scale.toDisplay(peakValue);
    std::string text =
        (t >= 1 || std::isnan(t)) ? spectrum::fixed(t, 6) : spectrum::exponential(t, 3);
    text += unit + " ";
    const std::string at = "@ " + spectrum::shortestDouble(peakFrequency) + "Hz";
    if (width > 250)
        text += at;
    else if (width > 180)
        text += "\n" + at;
    return QString::fromStdString(text);
}

QString amplitudeTickLabel(double x, const FftScale& scale, spectrum::Range displayRange,
                           YAxisTextDisplay display)
{
    if (scale.type == FftYAxisType::log) {
        const double value = std::pow(10.0, x);
        if (value < 0.01)
            return QString::fromStdString(spectrum::exponential(value, 2));
        // One decimal would write the hundredths as 0.0.
        return QString::fromStdString(spectrum::fixed(value, value < 0.1 ? 2 : 1));
    }
    const double r = std::abs(displayRange.second - displayRange.first);
    const int d = decimalsClass(r);
    if (display == YAxisTextDisplay::full) {
        if (x == 0)
            return QString::fromStdString(spectrum::fixed(0, 2));
        return QString::fromStdString(exponentialFor(d, x, r) ? spectrum::exponential(x, 2)
                                                              : spectrum::fixed(x, d + 1));
    }
    const double o = x - displayRange.first;
    if (o == 0)
        return QString::fromStdString("* +" + spectrum::fixed(0, 2));
    return QString::fromStdString(
        "+" + (exponentialFor(d, x, o) ? spectrum::exponential(o, 2) : spectrum::fixed(o, d + 1)));
}

QString frequencyTickLabel(double value)
{
    return QString::fromStdString(spectrum::fixed(value, 2));
}

std::vector<double> logFrequencyPairs(std::span<const double> pairs)
{
    std::vector<double> placed;
    placed.reserve(pairs.size());
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (!(pairs[i] > 0))
            continue;
        placed.push_back(std::log10(pairs[i]));
        placed.push_back(pairs[i + 1]);
    }
    return placed;
}

std::optional<spectrum::Range> logFrequencyAxis(spectrum::Range hertz, double lowest)
{
    const double low = std::max(hertz.first, lowest);
    if (!(low > 0) || !(hertz.second > low) || !std::isfinite(hertz.second))
        return std::nullopt;
    return spectrum::Range{std::log10(low), std::log10(hertz.second)};
}

std::optional<spectrum::Range> amplitudeScaleUpdate(const FftScale& scale, spectrum::Range yRange,
                                                    double scaleFactor, double verticalScale,
                                                    double dy)
{
    if (scale.type == FftYAxisType::log)
        return std::nullopt;
    const auto [min, max] = yRange;
    const bool linear = scale.type == FftYAxisType::lin;
    const double top = linear ? max : scale.toDisplay(max);
    const double bottom = linear ? min : scale.toDisplay(min);
    const double b = (top - bottom) * 0.005;
    spectrum::Range display;
    if (scaleFactor == 1) {
        if (dy == 0)
            return std::nullopt;
        display = {bottom + b * dy, top + b * dy};
    } else {
        double lower = bottom + (verticalScale - 1) * b;
        double upper = top - (verticalScale - 1) * b;
        if (dy != 0) {
            lower += b * dy;
            upper -= b * dy;
        }
        if (!(lower < upper))
            return std::nullopt;
        display = {lower, upper};
    }
    if (linear)
        return display;
    return spectrum::Range{scale.fromDisplay(display.first), scale.fromDisplay(display.second)};
}

std::optional<spectrum::Range> frequencyScaleUpdate(const FftAxes& axes, double s, double dx)
{
    const auto [min, max] = axes.xRange;
    const double k = (max - min) * 0.005;
    if (s == 1) {
        if (dx > 0 && min > 0) {
            const double lower = min - k;
            return spectrum::Range{lower > 0 ? lower : 0.0, max - k};
        }
        if (dx < 0 && max < axes.maxFrequency)
            return spectrum::Range{min + k, max + k};
        return std::nullopt;
    }
    const double h = 0.5 * (max - min);
    const double c = (h > 1 ? h : 1.0) * (s - 1);
    double lower = min + c;
    double upper = max - c;
    if (s >= 1) {
        // No narrower than six lines.
        const double w =
            6 * axes.maxFrequency / double(std::max<std::int64_t>(1, axes.numberOfLines));
        if (lower >= upper - w)
            lower = min;
        if (upper <= lower + w)
            upper = max;
    } else {
        if (!(lower > 0))
            lower = 0;
        if (upper > axes.maxFrequency)
            upper = axes.maxFrequency;
    }
    return spectrum::Range{lower, upper};
}

} // namespace instruments::fft
