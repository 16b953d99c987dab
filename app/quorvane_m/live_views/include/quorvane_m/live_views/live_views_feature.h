#pragma once

// The live views of the running app, made once after the signals layer: the
// one views repository and the one views state holder, fed by the connection
// (views cleared on connecting and disconnecting) and by the signal catalogue
// (views loaded once it has been read).

#include "quorvane_m/live_views/view_deserialization_deps.h"
#include "quorvane_m/live_views/views_cubit.h"
#include "quorvane_m/live_views/views_repository.h"
#include "quorvane_m/setups/qms_setup_decode.h"

#include <memory>

namespace live_views {

class LiveViewsFeature
{
public:
    // `wiring` and `propertyValues`: the instruments' data wiring and the
    // general-property services, bound to the device services by the caller.
    LiveViewsFeature(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection,
                     signals_feature::SignalsFeature& signalsLayer,
                     instruments::FunctionRepository* buttonService, InstrumentWiring wiring,
                     PropertyValues propertyValues);
    ~LiveViewsFeature();
    LiveViewsFeature(const LiveViewsFeature&) = delete;
    LiveViewsFeature& operator=(const LiveViewsFeature&) = delete;

    static std::unique_ptr<LiveViewsFeature> install(shell::QuorvaneMApp& app,
                                                     connection::ConnectionFeature& connection,
                                                     signals_feature::SignalsFeature& signalsLayer,
                                                     instruments::FunctionRepository* buttonService,
                                                     InstrumentWiring wiring = {},
                                                     PropertyValues propertyValues = {});

    // The page an instrument's settings action pushes; every instrument, read
    // before or after, asks this builder. None leaves the action without effect.
    void setSettingsWidgetBuilder(SettingsWidgetBuilder builder);

    ViewsRepository& repository() { return m_repository; }
    ViewsCubit& cubit() { return *m_cubit; }

    // The readers' deps, as the live menu and the setups take them.
    ViewDeserializationDeps read() { return m_cubit->deps(); }
    // For setup archives: a view map read and written again, so that a view
    // that cannot be read fails the archive.
    common::Json rebuildView(const common::Json& viewObject);
    setups::QmsViewRebuild viewRebuild();

private:
    std::shared_ptr<SettingsWidgetBuilder> m_settingsWidget;
    ViewsRepository m_repository;
    std::unique_ptr<ViewsCubit> m_cubit;
};

} // namespace live_views
