#pragma once

// The settings panels of the analog meter, the bar, the digital meter, the LED
// and the start/stop button. Each is made from its kind's first bundle and
// then shows every later bundle it is handed; what the operator typed, the
// colours its rows show and whether COLORING is open stay the panel's own.
// A panel writes nothing: every change goes out through the bundle's callback.

#include "quorvane_m/widget_settings/grouping_widget.h"
#include "quorvane_m/widget_settings/panel_values.h"

#include <cstdint>
#include <optional>

namespace widget_settings {

namespace panels {
class ColorRow;
class ColoringSection;
class DisplayWindowRow;
class NumberEntryRow;
class OptionRow;
class SettingsRow;
} // namespace panels

// The meter, bar, LED and button panels' makers, into the page's table.
void addMeterSettingsPanels(SettingsPanelMakers& makers);

class AnalogMeterSettings final : public TypedSettingsPanel<AnalogMeterSettingsValues>
{
    Q_OBJECT

public:
    AnalogMeterSettings(const AnalogMeterSettingsValues& initial, const PanelContext& context,
                        QWidget* parent = nullptr);

    double panelMinimum() const { return m_minimum; }
    double panelMaximum() const { return m_maximum; }

protected:
    void setPanelValues(const AnalogMeterSettingsValues& values) override;

private:
    void render();

    AnalogMeterSettingsValues m_values;
    double m_minimum;
    double m_maximum;
    panels::ColoringSection* m_coloring;
    panels::OptionRow* m_resolution;
    panels::NumberEntryRow* m_maxRow;
    panels::NumberEntryRow* m_minRow;
    panels::OptionRow* m_displayType;
    panels::DisplayWindowRow* m_window;
};

class BarSettings final : public TypedSettingsPanel<BarSettingsValues>
{
    Q_OBJECT

public:
    BarSettings(const BarSettingsValues& initial, const PanelContext& context,
                QWidget* parent = nullptr);

    // The most digits after the point of the two bounds' shortest texts;
    // nothing where either text has an exponent, no point or more than 20 such
    // digits (the rows then show their values' shortest texts).
    static std::optional<int> rangeDecimals(double minimum, double maximum);

    double panelMinimum() const { return m_minimum; }
    double panelMaximum() const { return m_maximum; }

protected:
    void setPanelValues(const BarSettingsValues& values) override;

private:
    void render();

    BarSettingsValues m_values;
    double m_minimum;
    double m_maximum;
    Qt::Orientation m_axis;
    panels::ColoringSection* m_coloring;
    panels::NumberEntryRow* m_maxRow;
    panels::NumberEntryRow* m_minRow;
    panels::ColorRow* m_barColor;
    panels::OptionRow* m_axisRow;
};

class DigitalMeterSettings final : public TypedSettingsPanel<DigitalMeterSettingsValues>
{
    Q_OBJECT

public:
    DigitalMeterSettings(const DigitalMeterSettingsValues& initial, const PanelContext& context,
                         QWidget* parent = nullptr);

protected:
    void setPanelValues(const DigitalMeterSettingsValues& values) override;

private:
    void render();

    DigitalMeterSettingsValues m_values;
    panels::ColorRow* m_textColor;
    panels::ColoringSection* m_coloring;
    panels::OptionRow* m_resolution;
    panels::OptionRow* m_displayType;
    panels::DisplayWindowRow* m_window;
};

class LedSettings final : public TypedSettingsPanel<LedSettingsValues>
{
    Q_OBJECT

public:
    LedSettings(const LedSettingsValues& initial, const PanelContext& context,
                QWidget* parent = nullptr);

    // The reset type's name in capitals ("AUTO", "NONE", …).
    static QString resetTypeLabel(gauges::AlertReset reset);

protected:
    void setPanelValues(const LedSettingsValues& values) override;

private:
    void render();

    LedSettingsValues m_values;
    GroupingWidget* m_sound;
    panels::OptionRow* m_resetType;
    panels::OptionRow* m_timeout;
    panels::ColorRow* m_color;
    panels::ColoringSection* m_coloring;
};

class ButtonSettings final : public TypedSettingsPanel<ButtonSettingsValues>
{
    Q_OBJECT

public:
    ButtonSettings(const ButtonSettingsValues& initial, const PanelContext& context,
                   QWidget* parent = nullptr);

protected:
    void setPanelValues(const ButtonSettingsValues& values) override;

private:
    class LabelRow;
    void render();

    ButtonSettingsValues m_values;
    LabelRow* m_startLabel;
    panels::ColorRow* m_startColor;
    LabelRow* m_stopLabel;
    panels::ColorRow* m_stopColor;
};

} // namespace widget_settings
