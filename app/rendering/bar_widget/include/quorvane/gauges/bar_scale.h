#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace gauges {

// 1, 2, 5 or 10 times the power of ten at or below x (x > 0).
double niceNumber(double x);

// Tick values from floor(min / step) * step up to max in nice steps for about
// `divisions` divisions; a zero-width range is widened first. Empty when no finite
// positive step exists, and never longer than a few thousand values.
std::vector<double> calculateAutoTicks(int divisions, double max, double min);

// The ticks the strip keeps: the automatic ticks plus both ends, sorted, within
// [min, max].
std::vector<double> scaleTicks(int divisions, double max, double min);

// Decimals of the labels for a range r.
int scaleDecimals(double range);

using ScaleFormatter = std::function<QString(double)>;

// Label texts by the size of the range: exponential from 10000 and for small
// positive ranges, "K" from 1000, otherwise fixed-point.
ScaleFormatter makeScaleFormatter(double min, double max);

double scaleMagnitude(double x);
double calculateImportance(double x);
double calculateNiceStep(double range);
bool isApproximateMultiple(double a, double b);

// One label of a vertical strip.
struct ScaleLabel
{
    double value = 0;
    double top = 0;
    double height = 0;
    bool isEdge = false;
    double importance = 0;
};

// The labels of a vertical strip of `height` that do not crowd each other,
// preferring the ends, then round values.
std::vector<ScaleLabel> thinScaleLabels(std::vector<ScaleLabel> labels, double height,
                                        double fontSize, double min, double max);

} // namespace gauges
