/*
 * Works out tick values, label formats and label thinning for a linear scale, without keeping
 * state between calls. scaleTicks takes rounded steps from calculateAutoTicks, adds the exact ends
 * of the range and trims what lies outside. makeScaleFormatter picks a text format from the same
 * range. thinScaleLabels works on labels that already have a position and an importance, such as
 * calculateImportance gives, and drops those that would crowd others.
 */
#include "quorvane/gauges/bar_scale.h"

#include <algorithm>
#include <cmath>
#include <quorvanem/common/fixed_text.h>

namespace gauges {
namespace {

constexpr double ln10 = 2.302585092994046;
// Far above the dozen ticks a strip shows; stops a range that floating steps
// cannot cross (huge values, small span) from growing the list without end.
constexpr size_t maxTicks = 4096;

// std::fmod keeps the sign of a, so a negative remainder is moved up by |b|: -0.25 against 1 gives
// 0.75.
double flooredRemainder(double a, double b)
{
    const double r = std::fmod(a, b);
    return r < 0 ? r + std::abs(b) : r;
}

bool isApproximately(double x)
{
    return std::abs(x) < 1e-10;
}

} // namespace

// Splits x into a power of ten and a factor f, then rounds f to 1, 2, 5 or 10: 23 becomes 20 and
// 80 becomes 100. x must be positive; the caller rejects the zero or NaN that other input yields.
double niceNumber(double x)
{
    const double e = std::floor(std::log(x) / ln10);
    const double power = std::pow(10.0, e);
    const double f = x / power;
    const double n = f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10;
    return n * power;
}

std::vector<double> calculateAutoTicks(int divisions, double max, double min)
{
    // Equal ends are widened so that a step exists: 10..10 becomes 5..15. The change is local, and
    // scaleTicks still trims to the ends it was given, which leaves a single tick.
    if (min == 0 && max == 0) {
        min = -1;
        max = 1;
    } else if (min == max) {
        const double v = min;
        max = v + std::abs(v) / 2;
        min = v - std::abs(v) / 2;
    }
    std::vector<double> ticks;
    if (divisions <= 0 || !(max > min))
        return ticks;
    const double step = niceNumber((max - min) / divisions);
    if (!std::isfinite(step) || step <= 0)
        return ticks;
    // Starts on the multiple of step at or below min. For 3..47 in 5 divisions, 8.8 rounds to a
    // step of 10 and the ticks are 0, 10, 20, 30, 40; scaleTicks turns them into 3, 10, 20, 30,
    // 40, 47.
    double value = std::floor(min / step) * step;
    while (value <= max && ticks.size() < maxTicks) {
        ticks.push_back(value);
        const double next = value + step;
        if (!(next > value))
            break; // the step is lost in the magnitude of the values
        value = next;
    }
    return ticks;
}

std::vector<double> scaleTicks(int divisions, double max, double min)
{
    std::vector<double> ticks = calculateAutoTicks(divisions, max, min);
    if (std::find(ticks.begin(), ticks.end(), min) == ticks.end())
        ticks.push_back(min);
    if (std::find(ticks.begin(), ticks.end(), max) == ticks.end())
        ticks.push_back(max);
    std::sort(ticks.begin(), ticks.end());
    std::erase_if(ticks, [&](double v) { return !(min <= v && v <= max); });
    return ticks;
}

int scaleDecimals(double r)
{
    if (r < 0.0001)
        return 6;
    if (r < 0.001)
        return 5;
    if (r < 0.01)
        return 4;
    if (r < 0.1)
        return 3;
    if (r < 1)
        return 2;
    if (r >= 100)
        return 0;
    return 1;
}

// The returned function holds its own copy of d, so it may outlive this call. In a range 0..5000,
// 1500 reads "1.5K" while 500 stays "500".
ScaleFormatter makeScaleFormatter(double min, double max)
{
    const int d = scaleDecimals(max - min);
    if (max >= 10000 || (max < 0.01 && min >= 0)) {
        return [d](double v) {
            if (std::abs(v) >= 10000 || (v > 0 && v < 0.01))
                return common::toExponential(v, 2);
            return common::toFixed(v, d);
        };
    }
    if (max >= 1000) {
        return [d](double v) {
            if (v >= 1000)
                return common::toFixed(v / 1000, 1) + QLatin1Char('K');
            return common::toFixed(v, d);
        };
    }
    return [d](double v) {
        return common::toFixed(v, d);
    };
}

double scaleMagnitude(double x)
{
    // The logarithm of zero is infinite, and calculateImportance divides by this result.
    if (x == 0)
        return 1;
    return std::pow(10.0, std::floor(std::log(std::abs(x)) / ln10));
}

// Scores how round x is by its leading factor: 200 gives 10, 300 gives 8, 250 gives 6, 225 gives 4
// and 230 gives 1.
double calculateImportance(double x)
{
    const double m = x / scaleMagnitude(x);
    if (isApproximately(flooredRemainder(m, 1))) {
        const double whole = std::round(m);
        return whole == 1 || whole == 2 || whole == 5 || whole == 10 ? 10 : 8;
    }
    if (isApproximately(flooredRemainder(m, 0.5)))
        return 6;
    if (isApproximately(flooredRemainder(m, 0.25)))
        return 4;
    return 1;
}

double calculateNiceStep(double r)
{
    const double e = std::floor(std::log(r) / ln10);
    const double power = std::pow(10.0, e);
    const double f = r / power;
    const double n = f < 1.5 ? 0.1 : f < 3 ? 0.2 : f < 7 ? 0.5 : 1;
    return n * power;
}

bool isApproximateMultiple(double a, double b)
{
    if (b == 0)
        return false;
    const double r = flooredRemainder(a, b);
    const double t = std::max(std::abs(a), 1.0) * 0.0001;
    // The second test catches a value just short of a multiple: 9.99999 against 5 leaves 4.99999,
    // which is near b and not near 0.
    return std::abs(r) < t || std::abs(r - b) < t;
}

// Greedy selection: edge labels are kept unconditionally, then each candidate is kept if its
// centre is far enough from all labels kept so far. The result is in order of acceptance, not of
// position.
std::vector<ScaleLabel> thinScaleLabels(std::vector<ScaleLabel> labels, double height,
                                        double fontSize, double min, double max)
{
    // Sorting by position first lets the stable sort below settle ties from top to bottom.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const ScaleLabel& a, const ScaleLabel& b) { return a.top < b.top; });
    // More labels per pixel lower the demanded spacing: 10 labels in 300 pixels give k = 1, and 10
    // in 150 give 0, which is raised to 0.8.
    const double k = std::clamp(2 - 30 * static_cast<double>(labels.size()) / height, 0.8, 1.5);
    const double spacing = fontSize * k;
    std::vector<ScaleLabel> kept;
    std::vector<ScaleLabel> candidates;
    for (const ScaleLabel& label : labels)
        (label.isEdge ? kept : candidates).push_back(label);
    const double nice = calculateNiceStep(max - min);
    auto onNice = [&](const ScaleLabel& l) {
        return isApproximateMultiple(l.value - min, nice);
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const ScaleLabel& a, const ScaleLabel& b) {
                         const bool niceA = onNice(a);
                         const bool niceB = onNice(b);
                         if (niceA != niceB)
                             return niceA;
                         return a.importance > b.importance;
                     });
    for (const ScaleLabel& candidate : candidates) {
        const double required =
            onNice(candidate) || candidate.importance >= 8 ? 0.7 * spacing : spacing;
        const double centre = candidate.top + candidate.height / 2;
        const bool crowded = std::any_of(kept.begin(), kept.end(), [&](const ScaleLabel& l) {
            return std::abs(l.top + l.height / 2 - centre) < required;
        });
        if (!crowded)
            kept.push_back(candidate);
    }
    return kept;
}

} // namespace gauges
