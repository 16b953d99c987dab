#pragma once

// The LIVE tab of the main navigation page: the live page with its pager,
// the view row in the top bar, the "Live" section of the side menu, and a
// thumbnail of the shown view whenever the tab is left.

#include "quorvane_m/live_views/live_deps.h"
#include "quorvane_m/setups/config_retarget_dialog.h"

namespace connection {
class ConnectionFeature;
}
namespace shell {
class QuorvaneMApp;
}
namespace signals_feature {
class SignalsFeature;
}

namespace live_views {

class LiveViewsFeature;

// The screens' deps over the running app's members; the hooks are left to
// the caller, but for the instruments' displays (the app's map cache).
LiveDeps liveDepsOver(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection,
                      signals_feature::SignalsFeature& signalsLayer, LiveViewsFeature& views);

// `subdevices` lists the connected device's modules for a setup's re-targeting.
void registerLiveTab(shell::QuorvaneMApp& app, LiveDeps deps, setups::SubdeviceLister subdevices);

} // namespace live_views
