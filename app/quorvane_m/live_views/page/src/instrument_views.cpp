#include "quorvane_m/live_views/instrument_views.h"

#include "quorvane/button/button_view.h"
#include "quorvane/fft/fft_view.h"
#include "quorvane/general_property/general_property_view.h"
#include "quorvane/image/image_view.h"
#include "quorvane/map/map_instrument_view.h"
#include "quorvane/meters/meter_views.h"
#include "quorvane/recorder/recorder_view.h"
#include "quorvane/recorder_2d/recorder_2d_view.h"
#include "quorvane/vector_scope/vector_scope_view.h"

namespace live_views {

InstrumentViewFactory instrumentViewFactory(map::TileCacheService& tileCache)
{
    return [&tileCache](const instruments::ControlWidgetRecord& record,
                        QWidget* parent) -> instruments::ControlWidgetLiveState* {
        using instruments::ControlWidgetType;
        if (!record)
            return nullptr;
        switch (record->type()) {
        case ControlWidgetType::led:
        case ControlWidgetType::bar:
        case ControlWidgetType::analogMeter:
        case ControlWidgetType::digitalMeter:
            return instruments::createMeterView(record, parent);
        case ControlWidgetType::recorder:
            if (auto recorder = std::dynamic_pointer_cast<const instruments::Recorder>(record))
                return new instruments::detail::RecorderState(
                    std::move(recorder), instruments::recorder::RecorderPlatform::system(), parent);
            return nullptr;
        case ControlWidgetType::button:
            if (auto button = std::dynamic_pointer_cast<const instruments::ButtonWidget>(record))
                return new instruments::ButtonView(std::move(button), parent);
            return nullptr;
        case ControlWidgetType::map:
            return new map::MapInstrumentView(record, tileCache, parent);
        case ControlWidgetType::fft:
            return instruments::createFftView(record, parent);
        case ControlWidgetType::vectorScope:
            return instruments::createVectorScopeView(record, parent);
        case ControlWidgetType::recorder2D:
            return instruments::createRecorder2DView(record, parent);
        case ControlWidgetType::image:
            if (auto image = std::dynamic_pointer_cast<const instruments::ImageWidget>(record))
                return new instruments::ImageView(std::move(image), {}, parent);
            return nullptr;
        case ControlWidgetType::generalProperty:
            if (auto property =
                    std::dynamic_pointer_cast<const instruments::GeneralPropertyWidget>(record))
                return new instruments::detail::GeneralPropertyWidgetState(
                    std::move(property), common::SystemClock::instance(), parent);
            return nullptr;
        case ControlWidgetType::storing:
            return nullptr;
        }
        return nullptr;
    };
}

} // namespace live_views
