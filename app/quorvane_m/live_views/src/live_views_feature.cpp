#include "quorvane_m/live_views/live_views_feature.h"

#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/signals/signals_feature.h"

namespace live_views {

LiveViewsFeature::LiveViewsFeature(shell::QuorvaneMApp& app,
                                   connection::ConnectionFeature& connection,
                                   signals_feature::SignalsFeature& signalsLayer,
                                   instruments::FunctionRepository* buttonService,
                                   InstrumentWiring wiring, PropertyValues propertyValues)
    : m_settingsWidget(std::make_shared<SettingsWidgetBuilder>()),
      m_repository(&signalsLayer.signalData(), &app.appSettingsRepository())
{
    ViewsCubitServices services{app.localStorageRepository(), m_repository, connection.devices()};
    services.deviceService = &connection.repository();
    services.signalsBloc = &signalsLayer.signalsBloc();
    services.signalCatalogue = &connection.signalsRepository();
    services.liveData = &signalsLayer.signalData();
    services.buttonService = buttonService;
    services.propertyValues = std::move(propertyValues);
    services.signalEvents = signalsLayer.signalEvents();
    services.wiring = std::move(wiring);
    services.settingsWidget =
        [builder = m_settingsWidget](const instruments::ControlWidget& widget) -> QWidget* {
        return *builder ? (*builder)(widget) : nullptr;
    };
    m_cubit = std::make_unique<ViewsCubit>(std::move(services));

    auto* cubit = m_cubit.get();
    auto& connect = connection.connectBloc();
    connect.listen(cubit, [cubit](const connection::ConnectState& state) {
        if (std::holds_alternative<connection::ConnectToDeviceLoadingState>(state) ||
            std::holds_alternative<connection::DisconnectLoadingState>(state) ||
            std::holds_alternative<connection::CancelAutoRetryState>(state))
            shell::fireAndForget(cubit->clearViews());
    });
    auto& devices = connection.devices();
    // A new catalogue loads the device's views when they are not in memory yet; views
    // already shown stay as they are (their instruments follow the catalogue's own
    // events), so a refresh such as the signal picker's rebuilds no page.
    signalsLayer.signalsBloc().listen(
        cubit, [cubit, &devices](const signals_feature::SignalsState& state) {
            if (std::holds_alternative<signals_feature::SignalsGetSuccessState>(state) &&
                devices.device() && !cubit->holdsDeviceViews())
                shell::fireAndForget(cubit->getViews());
        });
}

LiveViewsFeature::~LiveViewsFeature() = default;

void LiveViewsFeature::setSettingsWidgetBuilder(SettingsWidgetBuilder builder)
{
    *m_settingsWidget = std::move(builder);
}

std::unique_ptr<LiveViewsFeature>
LiveViewsFeature::install(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection,
                          signals_feature::SignalsFeature& signalsLayer,
                          instruments::FunctionRepository* buttonService, InstrumentWiring wiring,
                          PropertyValues propertyValues)
{
    return std::make_unique<LiveViewsFeature>(app, connection, signalsLayer, buttonService,
                                              std::move(wiring), std::move(propertyValues));
}

common::Json LiveViewsFeature::rebuildView(const common::Json& viewObject)
{
    return ControlLayout::fromJson(viewObject, m_cubit->deps()).toJson();
}

setups::QmsViewRebuild LiveViewsFeature::viewRebuild()
{
    return [this](const common::Json& viewObject) {
        return rebuildView(viewObject);
    };
}

} // namespace live_views
