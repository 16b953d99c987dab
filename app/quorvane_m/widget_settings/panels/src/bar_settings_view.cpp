#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/widget_settings/meter_settings_panels.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/panels/coloring_section.h"
#include "quorvane_m/widget_settings/panels/meter_panel_parts.h"
#include "quorvane_m/widget_settings/panels/number_entry_row.h"
#include "quorvane_m/widget_settings/panels/option_row.h"
#include "quorvane_m/widget_settings/panels/panel_number.h"
#include "quorvanem/common/fixed_text.h"
#include "quorvanem/common/number_text.h"

#include <algorithm>

namespace widget_settings {

using shell::AppLocalizations;
using namespace panels;

namespace {

constexpr int kBarCircle = 30;
constexpr int kMostDecimals = 20;

QString barBoundText(double value, std::optional<int> decimals)
{
    return decimals ? common::toFixed(value, *decimals) : shortestText(value);
}

QString axisLabel(Qt::Orientation axis)
{
    return axis == Qt::Horizontal ? AppLocalizations::panelHorizontal
                                  : AppLocalizations::panelVertical;
}

} // namespace

namespace {

// Digits after the point of the value's shortest text; none for an exponent form.
std::optional<int> shortestDecimals(double value)
{
    const std::string text = common::numberText(value);
    const std::size_t point = text.find('.');
    if (point == std::string::npos || text.find_first_of("eE") != std::string::npos)
        return std::nullopt;
    const auto decimals = static_cast<int>(text.size() - point - 1);
    if (decimals > kMostDecimals)
        return std::nullopt;
    return decimals;
}

} // namespace

// The bounds' own texts, not their difference's: 0.3 − 0.1 would ask for 17 digits.
std::optional<int> BarSettings::rangeDecimals(double minimum, double maximum)
{
    const auto low = shortestDecimals(minimum);
    const auto high = shortestDecimals(maximum);
    if (!low || !high)
        return std::nullopt;
    return std::max(*low, *high);
}

BarSettings::BarSettings(const BarSettingsValues& initial, const PanelContext& context,
                         QWidget* parent)
    : TypedSettingsPanel(context, parent), m_values(initial), m_minimum(initial.minValue),
      m_maximum(initial.maxValue), m_axis(initial.axis)
{
    setObjectName("BarSettings");
    const std::optional<int> decimals = rangeDecimals(initial.minValue, initial.maxValue);
    m_coloring = new ColoringSection("bar", coloringValuesOf(initial));
    m_maxRow = new NumberEntryRow(
        "bar_max_value", AppLocalizations::panelMaxValue, AppLocalizations::panelMaxValue,
        barBoundText(initial.maxValue, decimals), NumberEntryRow::Shows::panelValue);
    m_minRow = new NumberEntryRow(
        "bar_min_value", AppLocalizations::panelMinValue, AppLocalizations::panelMinValue,
        barBoundText(initial.minValue, decimals), NumberEntryRow::Shows::panelValue);
    m_barColor = new ColorRow("bar_color", AppLocalizations::panelBarColor, ColorRowMode::live,
                              kBarCircle, colorOf(initial.barColor));
    m_axisRow =
        new OptionRow("bar_axis", AppLocalizations::panelAxis, AppLocalizations::panelBarAxis,
                      {AppLocalizations::panelHorizontal, AppLocalizations::panelVertical});
    addPanelRows(*this, {m_coloring, m_maxRow, m_minRow, m_barColor, m_axisRow});

    m_maxRow->setValidator(maxValueValidator([this] { return m_minimum; }));
    m_maxRow->setOnNumber([this](double value) {
        m_maximum = value;
        render();
        report(m_values.onMaxValueChanged, value);
    });
    m_minRow->setValidator(minValueValidator([this] { return m_maximum; }));
    m_minRow->setOnNumber([this](double value) {
        m_minimum = value;
        render();
        report(m_values.onMinValueChanged, value);
    });
    m_barColor->setOnConfirm(
        [this](QColor color) { report(m_values.onBarColorChanged, argbOf(color)); });
    m_axisRow->setOnChosen([this](const QString& label) {
        m_axis = label == AppLocalizations::panelHorizontal ? Qt::Horizontal : Qt::Vertical;
        render();
        report(m_values.onAxisChanged, m_axis);
    });
    render();
}

void BarSettings::setPanelValues(const BarSettingsValues& values)
{
    m_values = values;
    render();
}

void BarSettings::render()
{
    m_coloring->setValues(coloringValuesOf(m_values), coloringCallbacksOf(m_values));
    // The decimals follow the panel's range at every redraw.
    const std::optional<int> decimals = rangeDecimals(m_minimum, m_maximum);
    m_maxRow->setValueText(barBoundText(m_maximum, decimals));
    m_minRow->setValueText(barBoundText(m_minimum, decimals));
    m_barColor->setInput(colorOf(m_values.barColor));
    m_axisRow->setValueText(axisLabel(m_axis));
    m_axisRow->setCurrentLabel(axisLabel(m_axis));
}

} // namespace widget_settings
