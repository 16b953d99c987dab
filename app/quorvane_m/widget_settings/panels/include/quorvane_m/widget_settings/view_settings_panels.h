#pragma once

// The general property, 2-D recorder, vector scope, map and image panels.

#include "quorvane_m/widget_settings/general_property_settings.h"
#include "quorvane_m/widget_settings/image_settings.h"
#include "quorvane_m/widget_settings/map_settings.h"
#include "quorvane_m/widget_settings/recorder_2d_settings.h"
#include "quorvane_m/widget_settings/vector_scope_settings.h"

namespace widget_settings {

// Their makers, into the page's table.
void addViewSettingsPanels(SettingsPanelMakers& makers);

} // namespace widget_settings
