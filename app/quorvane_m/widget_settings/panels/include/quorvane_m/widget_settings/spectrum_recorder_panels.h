#pragma once

// The FFT and recorder panels.

#include "quorvane_m/widget_settings/fft_settings_panel.h"
#include "quorvane_m/widget_settings/recorder_settings_panel.h"

namespace widget_settings {

// Their makers, into the page's table.
void addSpectrumRecorderPanels(SettingsPanelMakers& makers);

} // namespace widget_settings
