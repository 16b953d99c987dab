#include "quorvane_m/widget_settings/panels/coloring_section.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/panels/number_entry_row.h"
#include "quorvane_m/widget_settings/panels/panel_number.h"

#include <QVBoxLayout>

namespace widget_settings::panels {

using shell::AppLocalizations;

namespace {

constexpr int kIndent = 20;
constexpr int kLimitCircle = 30;

// A limit group's rows: LIMIT VALUE over LIMIT COLOR.
GroupingWidget* limitGroup(const QString& key, const QString& title, NumberEntryRow* value,
                           ColorRow* color)
{
    auto* rows = new PanelColumn;
    rows->addRow(value);
    rows->addRow(color);
    auto* group = new GroupingWidget(false, title, {}, rows, GroupingWidget::checkBoxIcons());
    group->setObjectName(key);
    return group;
}

} // namespace

ColoringSection::ColoringSection(const QString& prefix, const ColoringValues& initial,
                                 QWidget* parent)
    : GroupingWidget(initial.enableLowerLimit || initial.enableUpperLimit,
                     AppLocalizations::panelColoring, {}, nullptr, GroupingWidget::chevronIcons(),
                     parent),
      m_values(initial)
{
    setObjectName(prefix + "_coloring");
    m_lowerValue =
        new NumberEntryRow(prefix + "_lower_limit_value", AppLocalizations::panelLimitValue,
                           AppLocalizations::panelLowerLimitValue, shortestText(initial.lowerLimit),
                           NumberEntryRow::Shows::fieldText);
    m_upperValue =
        new NumberEntryRow(prefix + "_upper_limit_value", AppLocalizations::panelLimitValue,
                           AppLocalizations::panelUpperLimitValue, shortestText(initial.upperLimit),
                           NumberEntryRow::Shows::fieldText);
    m_lowerColor = new ColorRow(prefix + "_lower_limit_color", AppLocalizations::panelLimitColor,
                                ColorRowMode::live, kLimitCircle, initial.lowerLimitColor);
    m_upperColor = new ColorRow(prefix + "_upper_limit_color", AppLocalizations::panelLimitColor,
                                ColorRowMode::live, kLimitCircle, initial.upperLimitColor);
    m_lowerGroup = limitGroup(prefix + "_enable_lower_limit",
                              AppLocalizations::panelEnableLowerLimit, m_lowerValue, m_lowerColor);
    m_upperGroup = limitGroup(prefix + "_enable_upper_limit",
                              AppLocalizations::panelEnableUpperLimit, m_upperValue, m_upperColor);
    auto* groups = new PanelColumn;
    groups->setContentsMargins(kIndent, 0, 0, 0);
    groups->addRow(m_lowerGroup);
    groups->addRow(m_upperGroup);
    setContent(groups);

    // Opening and closing the section is the panel's own affair.
    setOnToggle([this](bool expanded) { setValue(expanded); });

    // The validators and reports read the values of the latest build.
    m_lowerValue->setValidator(lowerLimitValidator([this]() -> std::optional<double> {
        if (!m_values.enableUpperLimit)
            return std::nullopt;
        return m_values.upperLimit;
    }));
    m_upperValue->setValidator(upperLimitValidator([this]() -> std::optional<double> {
        if (!m_values.enableLowerLimit)
            return std::nullopt;
        return m_values.lowerLimit;
    }));
    m_lowerValue->setOnNumber([this](double value) { report(m_callbacks.lowerLimit, value); });
    m_upperValue->setOnNumber([this](double value) { report(m_callbacks.upperLimit, value); });
    m_lowerColor->setOnConfirm(
        [this](QColor color) { report(m_callbacks.lowerLimitColor, color); });
    m_upperColor->setOnConfirm(
        [this](QColor color) { report(m_callbacks.upperLimitColor, color); });
    m_lowerGroup->setOnToggle(
        [this](bool enabled) { report(m_callbacks.enableLowerLimit, enabled); });
    m_upperGroup->setOnToggle(
        [this](bool enabled) { report(m_callbacks.enableUpperLimit, enabled); });
    m_lowerGroup->setValue(initial.enableLowerLimit);
    m_upperGroup->setValue(initial.enableUpperLimit);
}

void ColoringSection::setValues(const ColoringValues& values, ColoringCallbacks callbacks)
{
    m_values = values;
    m_callbacks = std::move(callbacks);
    m_lowerGroup->setValue(values.enableLowerLimit);
    m_upperGroup->setValue(values.enableUpperLimit);
    m_lowerColor->setInput(values.lowerLimitColor);
    m_upperColor->setInput(values.upperLimitColor);
}

} // namespace widget_settings::panels
