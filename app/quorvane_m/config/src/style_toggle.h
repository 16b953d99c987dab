#pragma once

// The "Topology" / "Overview" toggle of the page and of the main page's
// header: it shows the shared style and writes the operator's choice to it.

#include "quorvane_m/config/config_style.h"
#include "quorvanem/ui_kit/pill_toggle.h"

#include <memory>
#include <vector>

namespace config::detail {

ui_kit::PillToggle<ConfigStyle>* makeStyleToggle(std::vector<ConfigStyle> values,
                                                 std::shared_ptr<ConfigStyleNotifier> style,
                                                 QWidget* parent);

} // namespace config::detail
