/*
 * Fills the caller's maker table with two entries: fft makes a FFTMeterSettings panel, recorder a
 * RecorderSettings panel.
 */
#include "quorvane_m/widget_settings/spectrum_recorder_panels.h"

namespace widget_settings {

void addSpectrumRecorderPanels(SettingsPanelMakers& makers)
{
    using instruments::ControlWidgetType;
    makers.set(ControlWidgetType::fft, panelMakerOf<FFTMeterSettings>());
    makers.set(ControlWidgetType::recorder, panelMakerOf<RecorderSettings>());
}

} // namespace widget_settings
