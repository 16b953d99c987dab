#pragma once

// The built-in view the walkthrough shows on the simulator: a digital meter
// above an analog meter and a recorder side by side, on the signals of the
// reference device "daqref://device0".

#include "quorvanem/common/json.h"

#include <string>

namespace live_views {

// The ids of the reference device's two signals the view shows.
inline constexpr const char* kWalkthroughSignal0 = "Dev/RefDev0/IO/AI/RefCh0/Sig/AI0";
inline constexpr const char* kWalkthroughSignal1 = "Dev/RefDev0/IO/AI/RefCh1/Sig/AI1";

// The view map, read with ControlLayout::fromJson; its "tree" key is only a
// description of the layout, which the reader ignores.
const common::Json& walkthroughControlLayout();

} // namespace live_views
