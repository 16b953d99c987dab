#pragma once

// The numbers that the settings panels take from the operator: "," and "."
// both serve as the decimal point, and every entry states in words what it
// needs, since any text can arrive whatever keyboard the field asks for.

#include "quorvanem/ui_kit/notification_dialogs.h"

#include <QString>
#include <functional>
#include <optional>

namespace widget_settings::panels {

// Every "," as ".".
QString withDecimalPoints(const QString& text);

// A finite decimal number after every "," became "."; blanks around it are
// ignored. "NaN", "Infinity" and values beyond the double range are not
// numbers here, nor is "1.000,5".
std::optional<double> readPanelNumber(const QString& text);

// The validators of the four number entries of the meter panels. Each reads
// the other bound when it validates, so a dialog left open checks against the
// current values.
ui_kit::TextValidator minValueValidator(std::function<double()> panelMaximum);
ui_kit::TextValidator maxValueValidator(std::function<double()> panelMinimum);
// The upper limit while it is enabled, else nothing.
ui_kit::TextValidator lowerLimitValidator(std::function<std::optional<double>()> enabledUpper);
// The lower limit while it is enabled, else nothing.
ui_kit::TextValidator upperLimitValidator(std::function<std::optional<double>()> enabledLower);

// An axis end typed by the operator: a number below the other end for the
// minimum, above it for the maximum.
std::optional<QString> axisMinimumProblem(const QString& text, double axisMaximum);
std::optional<QString> axisMaximumProblem(const QString& text, double axisMinimum);

// The keyboard of every number entry: signed, with decimals.
inline ui_kit::TextInputOptions numberEntryOptions()
{
    return {ui_kit::KeyboardType::numeric(true, true), std::nullopt};
}

// The text form of a limit field at opening: the shortest text that reads
// back as the value, with at least one decimal (80 gives "80.0").
QString shortestText(double value);

} // namespace widget_settings::panels
