#pragma once

#include <QString>
#include <optional>

namespace gauges {

// How an LED gauge leaves an alarm. `automatic` stands for the stored name "auto".
enum class AlertReset
{
    none,
    automatic,
    user,
    time,
    undefined
};

// "AlertReset." followed by the value's name, as instruments store it.
QString alertResetText(AlertReset reset);

// The value whose stored text is exactly `text`, or nothing.
std::optional<AlertReset> getAlertResetFromString(const QString& text);

} // namespace gauges
