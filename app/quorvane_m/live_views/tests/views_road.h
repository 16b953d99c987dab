#pragma once

// The app road with the live views on top, as main installs them: the
// buttons' function service and the views feature over the real data wiring
// (without the configuration's property values).

#include "quorvane_m/function_service/function_service.h"
#include "quorvane_m/live_views/live_views_feature.h"
#include "quorvane_m/live_views/live_views_wiring.h"
#include "quorvane_m/signals/testing/app_road.h"

#include <memory>

namespace live_views::testing {

struct ViewsRoad : signals_feature::testing::AppRoad
{
    std::unique_ptr<function_service::FunctionService> functions;
    std::unique_ptr<LiveViewsFeature> views;

    // `buttons`: with the buttons' function service.
    explicit ViewsRoad(const signals_feature::testing::AppRoadOptions& options, bool buttons = true)
        : AppRoad(options)
    {
        if (buttons)
            functions = function_service::FunctionService::install(*connection);
        views = LiveViewsFeature::install(
            *app, *connection, *signalsLayer, functions ? &functions->repository() : nullptr,
            instrumentWiringOver(connection->repository(), connection->devices(),
                                 connection->signalsRepository(), signalsLayer->signalData(),
                                 nullptr));
    }
    ~ViewsRoad()
    {
        views.reset();
        functions.reset();
    }

    ViewsCubit& cubit() { return views->cubit(); }
    // What the views' readers give an instrument: its subscriptions, on page
    // 0, and the catalogue's events.
    instruments::ControlWidgetCallbacks pageZeroCallbacks()
    {
        const auto read = views->cubit().deps();
        instruments::ControlWidgetCallbacks callbacks;
        callbacks.initializeWidgetFunction =
            [subscribe = read.wiring.sendControllerAndSubscribe,
             hub = read.liveData](common::InstrumentDataController& controller,
                                  const instruments::ControlWidget& widget) {
                auto infos = subscribe(controller, widget);
                hub->setWidgetPageIndex(widget.id(), 0);
                return infos;
            };
        callbacks.signalsBlocListener = read.signalEvents;
        return callbacks;
    }
};

} // namespace live_views::testing
