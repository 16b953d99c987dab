/*
 * Turns an instrument record into the widget that draws it. The record's type tag picks the view
 * class, and a dynamic cast then confirms that the object really is of the matching class, so a
 * tag that disagrees with its object gives null instead of a wrongly typed view. The map is the
 * exception: its record is passed on uncast, and what decides there is whether a tile cache
 * exists. The new view gets the caller's parent; without one, the caller holds the returned
 * pointer and has to see to its deletion.
 */
#include "quorvane_m/widget_settings/instrument_display.h"

#include "quorvane/button/button_view.h"
#include "quorvane/fft/fft_view.h"
#include "quorvane/general_property/general_property_view.h"
#include "quorvane/image/image_view.h"
#include "quorvane/map/map_instrument_view.h"
#include "quorvane/meters/meter_views.h"
#include "quorvane/recorder/recorder_view.h"
#include "quorvane/recorder_2d/recorder_2d_view.h"
#include "quorvane/vector_scope/vector_scope_view.h"
#include "quorvanem/common/clock.h"

namespace widget_settings {

using instruments::ControlWidgetType;

namespace {

// The result shares ownership with `record`, so a view that keeps it also keeps the instrument
// alive. It is null when the object is of another class, which sends the case below to its break
// and so to the null return.
template <typename Record>
std::shared_ptr<const Record> as(const instruments::ControlWidgetRecord& record)
{
    return std::dynamic_pointer_cast<const Record>(record);
}

} // namespace

instruments::ControlWidgetLiveState*
makeInstrumentDisplay(instruments::ControlWidgetRecord record,
                      const InstrumentDisplayServices& services, QWidget* parent)
{
    if (!record)
        return nullptr;
    switch (record->type()) {
    case ControlWidgetType::led:
        if (auto led = as<instruments::Led>(record))
            return new instruments::detail::LedState(std::move(led), parent);
        break;
    case ControlWidgetType::bar:
        if (auto bar = as<instruments::Bar>(record))
            return new instruments::detail::BarState(std::move(bar), parent);
        break;
    case ControlWidgetType::analogMeter:
        if (auto meter = as<instruments::AnalogMeter>(record))
            return new instruments::detail::AnalogMeterState(std::move(meter), parent);
        break;
    case ControlWidgetType::digitalMeter:
        if (auto meter = as<instruments::DigitalMeter>(record))
            return new instruments::detail::DigitalMeterState(std::move(meter), parent);
        break;
    case ControlWidgetType::recorder:
        if (auto recorder = as<instruments::Recorder>(record))
            return new instruments::detail::RecorderState(std::move(recorder), services.recorder,
                                                          parent);
        break;
    case ControlWidgetType::button:
        if (auto button = as<instruments::ButtonWidget>(record))
            return new instruments::ButtonView(std::move(button), parent);
        break;
    case ControlWidgetType::map:
        // The cache is dereferenced for the view, so a missing one has to be caught before the
        // view is built.
        if (services.tileCache)
            return new map::MapInstrumentView(std::move(record), *services.tileCache, parent);
        break;
    case ControlWidgetType::fft:
        if (auto fft = as<instruments::FFTWidget>(record))
            return new instruments::FFTWidgetState(std::move(fft), parent);
        break;
    case ControlWidgetType::vectorScope:
        if (auto scope = as<instruments::VectorScopeWidget>(record))
            return new instruments::VectorScopeView(std::move(scope), parent);
        break;
    case ControlWidgetType::recorder2D:
        if (auto twoD = as<instruments::Recorder2DWidget>(record))
            return new instruments::Recorder2DWidgetState(std::move(twoD), parent);
        break;
    case ControlWidgetType::image:
        if (auto image = as<instruments::ImageWidget>(record))
            return new instruments::ImageView(std::move(image), {}, parent);
        break;
    case ControlWidgetType::generalProperty:
        if (auto property = as<instruments::GeneralPropertyWidget>(record))
            return new instruments::detail::GeneralPropertyWidgetState(
                std::move(property),
                services.clock ? *services.clock : common::SystemClock::instance(), parent);
        break;
    default:
        break;
    }
    return nullptr;
}

} // namespace widget_settings
