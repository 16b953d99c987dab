#pragma once

// The live display of any instrument record, as a view's boxes show it.

#include "quorvane_m/live_views/live_deps.h"

namespace map {
class TileCacheService;
}

namespace live_views {

// The map draws its tiles from `tileCache`, which must outlive the displays.
InstrumentViewFactory instrumentViewFactory(map::TileCacheService& tileCache);

} // namespace live_views
