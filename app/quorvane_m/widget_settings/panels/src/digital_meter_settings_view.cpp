/*
 * Shows a digital meter's settings as rows for text colour, colouring, resolution, display type
 * and display window, and passes edits on through callbacks. One struct, m_values, holds both the
 * shown values and those callbacks. An edit is reported but not written back to m_values, so the
 * rows follow it once setPanelValues hands in a fresh struct and render copies that to them.
 */
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/widget_settings/meter_settings_panels.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/panels/coloring_section.h"
#include "quorvane_m/widget_settings/panels/meter_panel_parts.h"
#include "quorvane_m/widget_settings/panels/option_row.h"

namespace widget_settings {

using shell::AppLocalizations;
using namespace panels;

namespace {
constexpr int kTextColorCircle = 25;
} // namespace

DigitalMeterSettings::DigitalMeterSettings(const DigitalMeterSettingsValues& initial,
                                           const PanelContext& context, QWidget* parent)
    : TypedSettingsPanel(context, parent), m_values(initial)
{
    setObjectName("DigitalMeterSettings");
    m_textColor =
        new ColorRow("digital_text_color", AppLocalizations::panelTextColor,
                     ColorRowMode::remembering, kTextColorCircle, colorOf(initial.textColor));
    m_coloring = new ColoringSection("digital", coloringValuesOf(initial));
    m_resolution = new OptionRow("digital_resolution", AppLocalizations::panelResolution,
                                 AppLocalizations::panelResolution, resolutionOptions());
    m_displayType = new OptionRow("digital_display_type", AppLocalizations::panelDisplayType,
                                  AppLocalizations::panelDisplayTypeTitle, displayTypeOptions());
    m_window = new DisplayWindowRow("digital_display_window", true);
    addPanelRows(*this, {m_textColor, m_coloring, m_resolution, m_displayType, m_window});

    m_textColor->setOnConfirm(
        [this](QColor color) { report(m_values.onTextColorChanged, argbOf(color)); });
    // The option comes back as its label, so the number is parsed out of it again. A label that is
    // not a whole number leaves ok false and reports nothing.
    m_resolution->setOnChosen([this](const QString& label) {
        bool ok = false;
        const int resolution = label.toInt(&ok);
        if (ok)
            report(m_values.onResolutionChanged, std::int64_t{resolution});
    });
    // A label that matches no data type gives an empty optional, and the choice is dropped.
    m_displayType->setOnChosen([this](const QString& label) {
        if (const std::optional<common::DataType> type = dataTypeFromLabel(label))
            report(m_values.onDataTypeChanged, *type);
    });
    render();
}

// The handlers wired in the constructor look up m_values when they run, so replacing the struct
// also switches them to its callbacks without any rewiring.
void DigitalMeterSettings::setPanelValues(const DigitalMeterSettingsValues& values)
{
    m_values = values;
    render();
}

void DigitalMeterSettings::render()
{
    m_textColor->setInput(colorOf(m_values.textColor));
    // The colouring callbacks are built from the same struct as the values, so both have to be
    // handed over together on each render.
    m_coloring->setValues(coloringValuesOf(m_values), coloringCallbacksOf(m_values));
    m_resolution->setValueText(QString::number(m_values.resolution));
    m_resolution->setCurrentLabel(QString::number(m_values.resolution));
    m_displayType->setValueText(dataTypeLabel(m_values.dataType));
    m_displayType->setCurrentLabel(dataTypeLabel(m_values.dataType));
    m_window->setValues(m_values.displayWindowInMicroseconds, m_values.dataType,
                        [this](std::int64_t microseconds) {
                            report(m_values.onDisplayWindowChanged, microseconds);
                        });
}

} // namespace widget_settings
