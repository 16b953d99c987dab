#pragma once

// The live display of any instrument record, for the settings page's
// preview: the kind's own view over its record.

#include "quorvane/instruments/control_widget.h"
#include "quorvane/recorder/frame_source.h"

#include <functional>

class QWidget;

namespace common {
class Clock;
}
namespace instruments {
class ControlWidgetLiveState;
}
namespace map {
class TileCacheService;
}

namespace widget_settings {

// What the kinds' views need of the app.
struct InstrumentDisplayServices
{
    instruments::recorder::RecorderPlatform recorder;
    // The map's tiles; a map without it shows no display.
    map::TileCacheService* tileCache = nullptr;
    // The general property's hold timer.
    common::Clock* clock = nullptr;
};

// Null for a kind without a view.
instruments::ControlWidgetLiveState*
makeInstrumentDisplay(instruments::ControlWidgetRecord record,
                      const InstrumentDisplayServices& services, QWidget* parent = nullptr);

using InstrumentDisplayMaker = std::function<instruments::ControlWidgetLiveState*(
    instruments::ControlWidgetRecord, QWidget* parent)>;

} // namespace widget_settings
