/*
 * Finds the settings panel that belongs to a bundle of values. panelKindOf() maps the type held in
 * the variant to a ControlWidgetType, and SettingsPanelMakers uses that kind as the key into its
 * table of factories. make() therefore needs no separate kind argument, and gives null when
 * nothing is registered for the bundle's kind.
 */
#include "quorvane_m/widget_settings/panel_values.h"

#include <type_traits>

namespace widget_settings {

using instruments::ControlWidgetType;

ControlWidgetType panelKindOf(const PanelValues& values)
{
    // The held type alone decides, not the field values, so a default-built BarSettingsValues
    // still gives bar.
    return std::visit(
        [](const auto& own) {
            using Values = std::decay_t<decltype(own)>;
            if constexpr (std::is_same_v<Values, LedSettingsValues>)
                return ControlWidgetType::led;
            else if constexpr (std::is_same_v<Values, BarSettingsValues>)
                return ControlWidgetType::bar;
            else if constexpr (std::is_same_v<Values, AnalogMeterSettingsValues>)
                return ControlWidgetType::analogMeter;
            else if constexpr (std::is_same_v<Values, DigitalMeterSettingsValues>)
                return ControlWidgetType::digitalMeter;
            else if constexpr (std::is_same_v<Values, RecorderSettingsValues>)
                return ControlWidgetType::recorder;
            else if constexpr (std::is_same_v<Values, ButtonSettingsValues>)
                return ControlWidgetType::button;
            else if constexpr (std::is_same_v<Values, MapSettingsValues>)
                return ControlWidgetType::map;
            else if constexpr (std::is_same_v<Values, FFTMeterSettingsValues>)
                return ControlWidgetType::fft;
            else if constexpr (std::is_same_v<Values, VectorScopeSettingsValues>)
                return ControlWidgetType::vectorScope;
            else if constexpr (std::is_same_v<Values, Recorder2DSettingsValues>)
                return ControlWidgetType::recorder2D;
            else if constexpr (std::is_same_v<Values, ImageSettingsValues>)
                return ControlWidgetType::image;
            else {
                // Keeps the last branch to one type: an alternative added to the variant without
                // its own branch stops the build here instead of passing as a general property.
                static_assert(std::is_same_v<Values, GeneralPropertySettingsValues>);
                return ControlWidgetType::generalProperty;
            }
        },
        values);
}

SettingsPanel::SettingsPanel(PanelContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{}

SettingsPanel::~SettingsPanel() = default;

// A second maker for a kind replaces the first, and an empty one removes the entry. The table thus
// holds callable makers only, which lets make() call what find() returns without testing it.
void SettingsPanelMakers::set(ControlWidgetType kind, SettingsPanelMaker maker)
{
    if (maker)
        m_makers[kind] = std::move(maker);
    else
        m_makers.erase(kind);
}

// The pointer leads into the table, so it must not be kept across a set() for the same kind, which
// may overwrite or erase the entry.
const SettingsPanelMaker* SettingsPanelMakers::find(ControlWidgetType kind) const
{
    const auto found = m_makers.find(kind);
    return found == m_makers.end() ? nullptr : &found->second;
}

SettingsPanel* SettingsPanelMakers::make(const PanelValues& initial, const PanelContext& context,
                                         QWidget* parent) const
{
    const auto* maker = find(panelKindOf(initial));
    return maker ? (*maker)(initial, context, parent) : nullptr;
}

} // namespace widget_settings
