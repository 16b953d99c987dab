#include "quorvane/chart/auto_ticks.h"

#include <cmath>

namespace chart {
namespace {

constexpr double kEndMargin = 15;
constexpr double kPixelsPerLabel = 50;

double niceStep(double range)
{
    const double roughStep = range / 8;
    // The quotient of natural logarithms, not log10: a rough step of exactly 1000 lands
    // just below 3 and so keeps the finer step.
    const double exponent = std::floor(std::log(roughStep) / std::log(10.0));
    const double magnitude = std::pow(10.0, exponent);
    const double r = roughStep / magnitude + 0.5;
    const double factor = r > 5 ? 10 : (r > 2 ? 5 : 2);
    return factor * magnitude;
}

std::vector<double> thin(const std::vector<double>& kept, double step, double labelLimit)
{
    const auto count = kept.size();
    const auto stride = static_cast<std::size_t>(std::floor(count / labelLimit));
    std::vector<double> result{kept.front()};
    const double low = kept.front() + step / 4;
    const double high = kept.back() - step / 4;
    for (std::size_t i = 0; i < count; i += stride) {
        if (kept[i] >= low && kept[i] <= high)
            result.push_back(kept[i]);
    }
    if (result.back() != kept.back())
        result.push_back(kept.back());
    return result;
}

void spreadEqualEnds(double& max, double& min)
{
    if (max == 0 && min == 0) {
        max = 1;
        min = -1;
    } else if (max == min) {
        const double half = std::abs(max) / 2;
        max += half;
        min -= half;
    }
}

} // namespace

NiceEnds niceEnds(double max, double min)
{
    spreadEqualEnds(max, min);
    const double step = niceStep(max - min);
    if (!std::isfinite(step) || !(step > 0))
        return {min, max};
    const double low = std::floor(min / step) * step;
    const double high = std::ceil(max / step) * step;
    // Huge offsets with tiny spans can round a multiple back inside the data.
    return {std::min(low, min), std::max(high, max)};
}

std::optional<std::vector<double>> calculateAutoTicks(double max, double min, double pixelLength)
{
    spreadEqualEnds(max, min);
    const double range = max - min;
    const double step = niceStep(range);
    if (std::ceil(range / step) + 1 > kMaxAutoTicks)
        return std::nullopt;

    const double first = std::round(min / step) * step;
    const double pixelsPerUnit = std::abs(pixelLength / range);
    const double pixelStep = step * pixelsPerUnit;

    // A well-formed walk covers the range in at most kMaxAutoTicks + 2 steps. Huge offsets
    // with tiny spans make `value + step` round back to `value`; both guards keep such a
    // range from spinning here.
    std::vector<double> kept;
    double position = (first - min) * pixelsPerUnit;
    double value = first;
    for (int walked = 0; position < pixelLength && walked < kMaxAutoTicks + 2; ++walked) {
        if (position > kEndMargin && position < pixelLength - kEndMargin)
            kept.push_back(value);
        const double next = value + step;
        if (!(next > value))
            break;
        position += pixelStep;
        value = next;
    }
    if (kept.empty())
        return kept;

    const double labelLimit = std::ceil(pixelLength / kPixelsPerLabel);
    if (labelLimit >= static_cast<double>(kept.size()))
        return kept;
    return thin(kept, step, labelLimit);
}

} // namespace chart
