#include "quorvane_m/widget_settings/panels/panel_number.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/common/number_text.h"

#include <cmath>

namespace widget_settings::panels {

using shell::AppLocalizations;

QString withDecimalPoints(const QString& text)
{
    QString result = text;
    result.replace(QLatin1Char(','), QLatin1Char('.'));
    return result;
}

std::optional<double> readPanelNumber(const QString& text)
{
    const std::optional<double> value =
        common::parseNumberText(withDecimalPoints(text).toStdString());
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

ui_kit::TextValidator minValueValidator(std::function<double()> panelMaximum)
{
    return [panelMaximum = std::move(panelMaximum)](const QString& text) -> std::optional<QString> {
        const std::optional<double> value = readPanelNumber(text);
        if (!value)
            return AppLocalizations::panelMinValueNotANumber;
        if (*value >= panelMaximum())
            return AppLocalizations::panelMinValueTooHigh;
        return std::nullopt;
    };
}

ui_kit::TextValidator maxValueValidator(std::function<double()> panelMinimum)
{
    return [panelMinimum = std::move(panelMinimum)](const QString& text) -> std::optional<QString> {
        const std::optional<double> value = readPanelNumber(text);
        if (!value)
            return AppLocalizations::panelMaxValueNotANumber;
        if (*value <= panelMinimum())
            return AppLocalizations::panelMaxValueTooLow;
        return std::nullopt;
    };
}

ui_kit::TextValidator lowerLimitValidator(std::function<std::optional<double>()> enabledUpper)
{
    return [enabledUpper = std::move(enabledUpper)](const QString& text) -> std::optional<QString> {
        const std::optional<double> value = readPanelNumber(text);
        if (!value)
            return AppLocalizations::panelLowerLimitNotANumber;
        if (const std::optional<double> upper = enabledUpper(); upper && *value > *upper)
            return AppLocalizations::panelLowerLimitTooHigh;
        return std::nullopt;
    };
}

ui_kit::TextValidator upperLimitValidator(std::function<std::optional<double>()> enabledLower)
{
    return [enabledLower = std::move(enabledLower)](const QString& text) -> std::optional<QString> {
        const std::optional<double> value = readPanelNumber(text);
        if (!value)
            return AppLocalizations::panelUpperLimitNotANumber;
        if (const std::optional<double> lower = enabledLower(); lower && *value < *lower)
            return AppLocalizations::panelUpperLimitTooLow;
        return std::nullopt;
    };
}

QString shortestText(double value)
{
    return QString::fromStdString(common::numberText(value));
}

std::optional<QString> axisMinimumProblem(const QString& text, double axisMaximum)
{
    const std::optional<double> value = readPanelNumber(text);
    if (!value)
        return shell::AppLocalizations::spectrumPanelYMinNotANumber;
    if (!(*value < axisMaximum))
        return shell::AppLocalizations::spectrumPanelYMinNotBelowMax;
    return std::nullopt;
}

std::optional<QString> axisMaximumProblem(const QString& text, double axisMinimum)
{
    const std::optional<double> value = readPanelNumber(text);
    if (!value)
        return shell::AppLocalizations::spectrumPanelYMaxNotANumber;
    if (!(*value > axisMinimum))
        return shell::AppLocalizations::spectrumPanelYMaxNotAboveMin;
    return std::nullopt;
}

} // namespace widget_settings::panels
