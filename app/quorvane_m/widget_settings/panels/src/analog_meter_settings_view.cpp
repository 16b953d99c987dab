#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/widget_settings/meter_settings_panels.h"
#include "quorvane_m/widget_settings/panels/coloring_section.h"
#include "quorvane_m/widget_settings/panels/meter_panel_parts.h"
#include "quorvane_m/widget_settings/panels/number_entry_row.h"
#include "quorvane_m/widget_settings/panels/option_row.h"
#include "quorvane_m/widget_settings/panels/panel_number.h"
#include "quorvanem/common/fixed_text.h"

namespace widget_settings {

using shell::AppLocalizations;
using namespace panels;

AnalogMeterSettings::AnalogMeterSettings(const AnalogMeterSettingsValues& initial,
                                         const PanelContext& context, QWidget* parent)
    : TypedSettingsPanel(context, parent), m_values(initial), m_minimum(initial.minValue),
      m_maximum(initial.maxValue)
{
    setObjectName("AnalogMeterSettings");
    // The text fields start at the resolution the panel opens with and keep their own text.
    const int openingResolution = decimalsOf(initial.resolution);
    m_coloring = new ColoringSection("analog", coloringValuesOf(initial));
    m_resolution = new OptionRow("analog_resolution", AppLocalizations::panelResolution,
                                 AppLocalizations::panelResolution, resolutionOptions());
    m_maxRow = new NumberEntryRow(
        "analog_max_value", AppLocalizations::panelMaxValue, AppLocalizations::panelMaxValue,
        common::toFixed(initial.maxValue, openingResolution), NumberEntryRow::Shows::panelValue);
    m_minRow = new NumberEntryRow(
        "analog_min_value", AppLocalizations::panelMinValue, AppLocalizations::panelMinValue,
        common::toFixed(initial.minValue, openingResolution), NumberEntryRow::Shows::panelValue);
    m_displayType = new OptionRow("analog_display_type", AppLocalizations::panelDisplayType,
                                  AppLocalizations::panelDisplayTypeTitle, displayTypeOptions());
    m_window = new DisplayWindowRow("analog_display_window", false);
    addPanelRows(*this, {m_coloring, m_resolution, m_maxRow, m_minRow, m_displayType, m_window});

    m_resolution->setOnChosen([this](const QString& label) {
        bool ok = false;
        const int resolution = label.toInt(&ok);
        if (ok)
            report(m_values.onResolutionChanged, std::int64_t{resolution});
    });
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
    m_displayType->setOnChosen([this](const QString& label) {
        if (const std::optional<common::DataType> type = dataTypeFromLabel(label))
            report(m_values.onDataTypeChanged, *type);
    });
    render();
}

void AnalogMeterSettings::setPanelValues(const AnalogMeterSettingsValues& values)
{
    m_values = values;
    render();
}

void AnalogMeterSettings::render()
{
    m_coloring->setValues(coloringValuesOf(m_values), coloringCallbacksOf(m_values));
    m_resolution->setValueText(QString::number(m_values.resolution));
    m_resolution->setCurrentLabel(QString::number(m_values.resolution));
    // The bounds follow the resolution chosen since, so the rows read as the meter does.
    const int resolution = decimalsOf(m_values.resolution);
    m_maxRow->setValueText(common::toFixed(m_maximum, resolution));
    m_minRow->setValueText(common::toFixed(m_minimum, resolution));
    m_displayType->setValueText(dataTypeLabel(m_values.dataType));
    m_displayType->setCurrentLabel(dataTypeLabel(m_values.dataType));
    m_window->setValues(m_values.displayWindowInMicroseconds, m_values.dataType,
                        [this](std::int64_t microseconds) {
                            report(m_values.onDisplayWindowChanged, microseconds);
                        });
}

} // namespace widget_settings
