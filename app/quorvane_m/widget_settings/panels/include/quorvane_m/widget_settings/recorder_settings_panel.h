#pragma once

// The recorder's settings panel: one y axis for all signals or one per
// signal with their limits and number formatting, the line thickness of all
// signals at once, the displayed time window, the decimals the limits show
// with, and per signal its limits, formatting, line thickness and colour.
//
// The axis records it is handed are the preview's (and so the edited
// recorder's) own objects: autoscale, colour, thickness and formatting are
// changed on them in place before the change is reported; limits and the rest
// go out through the bundle's callbacks only.

#include "quorvane/instruments/y_axis_properties.h"
#include "quorvane_m/widget_settings/grouping_widget.h"
#include "quorvane_m/widget_settings/panel_values.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui_kit {
class TextController;
}

namespace widget_settings {

namespace panels {
class ColorCircle;
class OptionRow;
class SettingsRow;
} // namespace panels

namespace recorder_settings {

using Limits = instruments::YAxisProperties::Limits;

// The decimals automatic resolution shows an axis's limits with: 1 for a span
// of at least 1 (or none at all), else k + 1 for the smallest k up to 10 that
// brings the span to 1 or more, else 11 (exponential).
int limitDecimals(const Limits& limits);
// A limit as shown: `resolution` decimals while the resolution is manual,
// else fixed with limitDecimals, or exponential with 5 digits at 11.
QString limitText(double value, const Limits& limits, bool autoResolution, std::int64_t resolution);

// The first failing rule's message of each entry, or nothing.
std::optional<QString> yMinProblem(const QString& text, double axisMaximum);
std::optional<QString> yMaxProblem(const QString& text, double axisMinimum);
std::optional<QString> yMinConfirmProblem(const QString& text, double axisMaximum);
std::optional<QString> yMaxConfirmProblem(const QString& text, double axisMinimum);
// Between 0.5 and 60 seconds, judged on the text too: a value that only rounds
// into the range ("60.0000000000000001", "0.49999999999999999") is refused.
std::optional<QString> displayWindowProblem(const QString& text);
// The window of an accepted text in whole microseconds, cut toward zero.
std::optional<std::int64_t> displayWindowMicroseconds(const QString& text);
std::optional<QString> resolutionProblem(const QString& text);
std::optional<QString> resolutionConfirmProblem(const QString& text);

} // namespace recorder_settings

class RecorderSettings final : public TypedSettingsPanel<RecorderSettingsValues>
{
    Q_OBJECT

public:
    RecorderSettings(const RecorderSettingsValues& initial, const PanelContext& context,
                     QWidget* parent = nullptr);

    bool signalOptionsOpen() const { return m_signalOptionsOpen; }
    // The signal whose section is open; empty for none.
    const std::string& openSignal() const { return m_openSignal; }

    ui_kit::TextController* yMinField() const { return m_yMinField; }
    ui_kit::TextController* yMaxField() const { return m_yMaxField; }
    ui_kit::TextController* resolutionField() const { return m_resolutionField; }
    ui_kit::TextController* displayWindowField() const { return m_windowField; }

    // The section of a signal (key "<id>_options"), null for none.
    GroupingWidget* signalSection(const std::string& signalId) const;

protected:
    void setPanelValues(const RecorderSettingsValues& values) override;

private:
    // The single axis, or one signal's.
    struct AxisChoice
    {
        bool single = false;
        std::string key;
    };
    struct SignalRows
    {
        std::string key;
        GroupingWidget* section = nullptr;
        GroupingWidget* limits = nullptr;
        panels::SettingsRow* yMax = nullptr;
        panels::SettingsRow* yMin = nullptr;
        panels::OptionRow* formatting = nullptr;
        panels::OptionRow* lineThickness = nullptr;
        panels::SettingsRow* color = nullptr;
        panels::ColorCircle* circle = nullptr;
    };

    void render();
    void renderLimits(const instruments::YAxisProperties& axis, panels::SettingsRow& yMax,
                      panels::SettingsRow& yMin) const;
    void rebuildSignalSections();
    SignalRows makeSignalRows(const std::string& key);
    instruments::YAxisRef axisOf(const AxisChoice& choice) const;
    // The identity the page knows the axis by in the limit and autoscale reports.
    std::string limitIdentity(const AxisChoice& choice) const;

    void toggleAutoscale(const AxisChoice& choice);
    void chooseFormatting(const AxisChoice& choice, const QString& label);
    void chooseGlobalThickness(const QString& label);
    void chooseThickness(const std::string& key, const QString& label);
    void pickColor(const std::string& key);
    void toggleSignalSection(const std::string& key);
    void editLimit(const AxisChoice& choice, bool maximum, const QString& shown);
    void confirmLimit(const AxisChoice& choice, bool maximum);
    void editDisplayWindow();
    void confirmDisplayWindow();
    void editResolution();
    void confirmResolution();

    RecorderSettingsValues m_values;
    bool m_signalOptionsOpen = false;
    std::string m_openSignal;

    ui_kit::TextController* m_yMinField;
    ui_kit::TextController* m_yMaxField;
    ui_kit::TextController* m_resolutionField;
    ui_kit::TextController* m_windowField;

    GroupingWidget* m_single;
    GroupingWidget* m_singleLimits;
    panels::SettingsRow* m_singleYMax;
    panels::SettingsRow* m_singleYMin;
    panels::OptionRow* m_singleFormatting;
    panels::OptionRow* m_lineThickness;
    panels::SettingsRow* m_window;
    GroupingWidget* m_manualResolution;
    panels::SettingsRow* m_resolution;
    GroupingWidget* m_signalOptions;
    QWidget* m_signalColumn;
    std::vector<SignalRows> m_signalRows;
};

} // namespace widget_settings
