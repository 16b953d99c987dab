#include "quorvane_m/widget_settings/view_settings_panels.h"

namespace widget_settings {

void addViewSettingsPanels(SettingsPanelMakers& makers)
{
    using instruments::ControlWidgetType;
    makers.set(ControlWidgetType::generalProperty, panelMakerOf<GeneralPropertySettings>());
    makers.set(ControlWidgetType::recorder2D, panelMakerOf<Recorder2DSettings>());
    makers.set(ControlWidgetType::vectorScope, panelMakerOf<VectorScopeSettings>());
    makers.set(ControlWidgetType::map, panelMakerOf<MapSettings>());
    makers.set(ControlWidgetType::image, panelMakerOf<ImageSettings>());
}

} // namespace widget_settings
