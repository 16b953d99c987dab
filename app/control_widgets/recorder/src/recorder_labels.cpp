#include "quorvane/recorder/recorder_labels.h"

#include "quorvane/instruments/number_conversion.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder/recorder_repository.h"
#include "quorvanem/common/fixed_text.h"

#include <algorithm>
#include <cmath>

namespace instruments::recorder {

namespace {

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    std::int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0)
        --quotient;
    return quotient;
}

QString padded(std::int64_t value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

bool farFromOne(double magnitude)
{
    return std::abs(std::log10(magnitude)) > 5;
}

} // namespace

QString formatDoubleToTimeString(double timeUs, double labelWidth)
{
    const std::int64_t micros = saturatingInt64(timeUs);
    const std::int64_t seconds = floorDiv(micros, 1000000);
    const std::int64_t millis = (micros - seconds * 1000000) / 1000;
    const std::int64_t secondOfDay = seconds - floorDiv(seconds, 86400) * 86400;
    const QString hh = padded(secondOfDay / 3600, 2);
    const QString mm = padded(secondOfDay / 60 % 60, 2);
    const QString ss = padded(secondOfDay % 60, 2);
    if (labelWidth < 40)
        return ss + '.' + padded(millis / 100, 1);
    if (labelWidth < 50)
        return ss + '.' + padded(millis / 10, 2);
    if (labelWidth < 60)
        return ss + '.' + padded(millis, 3);
    if (labelWidth < 80)
        return mm + ':' + ss + '.' + padded(millis, 3);
    return hh + ':' + mm + ':' + ss + '.' + padded(millis, 3);
}

int spanDigits(double span)
{
    if (span == 0 || span >= 1)
        return 1;
    if (span >= 0.01)
        return 2;
    if (span >= 0.001)
        return 3;
    if (span >= 0.0001)
        return 4;
    return 6;
}

QString formatAxisValue(const YAxisProperties& axis, double value)
{
    const auto [lower, upper] = axis.limits;
    const double span = std::abs(upper - lower);
    const int k = spanDigits(span);
    if (axis.yAxisTextDisplay == YAxisTextDisplay::full) {
        if (value == 0)
            return common::toFixed(0.0, 2);
        if (k > 5 || (farFromOne(std::abs(value)) && farFromOne(span)))
            return common::toExponential(value, 2);
        return common::toFixed(value, k + 1);
    }
    const double offset = value - lower;
    if (offset == 0)
        return QStringLiteral("* +") + common::toFixed(0.0, 2);
    if (k > 5 || farFromOne(std::abs(offset)))
        return QStringLiteral("+") + common::toExponential(offset, 2);
    return QStringLiteral("+") + common::toFixed(offset, k + 1);
}

QString formatYAxisTicksStrings(const RecorderRepository& repository, const std::string& axisName,
                                double value)
{
    if (repository.singleYAxisProperties && repository.singleYAxisProperties->name == axisName)
        return formatAxisValue(*repository.singleYAxisProperties, value);
    const auto found = repository.yAxisProperties.find(axisName);
    if (found == repository.yAxisProperties.end() || !found->second)
        return common::toFixed(value, 2);
    return formatAxisValue(*found->second, value);
}

QString formatYAxisTicksStrings(const Recorder& record, const std::string& axisName, double value)
{
    return formatYAxisTicksStrings(*record.recorderRepository(), axisName, value);
}

QString formatSingleYAxisBaseline(const YAxisProperties::Limits& limits)
{
    const auto [lower, upper] = limits;
    const double span = std::abs(upper - lower);
    int digits = 11;
    if (span == 0 || span >= 1) {
        digits = 1;
    } else {
        for (int i = 1; i <= 10; ++i) {
            if (span * std::pow(10.0, i) >= 1) {
                digits = i + 1;
                break;
            }
        }
    }
    if (digits <= 10)
        return common::toFixed(lower, digits) + '*';
    return common::toExponential(lower, 6) + '*';
}

int timeTickCount(double width)
{
    int ticks = saturatingInt(std::floor(width / 110));
    if (ticks % 2 == 0)
        --ticks;
    return std::max(ticks, 2);
}

YAxisProperties::Limits widenedLimits(const YAxisProperties::Limits& limits)
{
    const auto [lower, upper] = limits;
    if (lower != upper)
        return limits;
    if (lower == 0)
        return {-1.0, 1.0};
    return {lower - std::abs(lower) / 2, upper + std::abs(upper) / 2};
}

BodyRows bodyRows(double height, std::size_t missing, std::size_t inactive, bool baselineRow)
{
    BodyRows rows;
    const double h = std::max(height, 0.0);
    rows.baseline = baselineRow ? std::min(20.0, h) : 0.0;
    rows.missing = static_cast<double>(missing) * 0.1 * h;
    rows.inactive = static_cast<double>(inactive) * 0.1 * h;
    const double room = h - rows.baseline;
    const double errors = rows.missing + rows.inactive;
    if (errors > room && errors > 0) {
        const double shrink = room / errors;
        rows.missing *= shrink;
        rows.inactive *= shrink;
    }
    rows.chart = std::max(0.0, room - rows.missing - rows.inactive);
    return rows;
}

} // namespace instruments::recorder
