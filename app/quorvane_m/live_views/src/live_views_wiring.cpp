#include "quorvane_m/live_views/live_views_wiring.h"

#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/property_values/property_value_repository.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/widget_settings/general_property_callbacks.h"
#include "quorvane_m/widget_settings/instrument_data_wiring.h"

#include <QPointer>

namespace live_views {

InstrumentWiring instrumentWiringOver(connection::OpenDAQRepository& repository,
                                      connection::OpenDAQDeviceRepository& devices,
                                      signals_feature::SignalsRepository& catalogue,
                                      signals_feature::SignalDataRepository& liveData,
                                      component::DeviceComponentsBloc* deviceComponents)
{
    // The services live for the whole run, longer than any instrument.
    InstrumentWiring wiring;
    wiring.sendControllerAndSubscribe = [&catalogue,
                                         &liveData](common::InstrumentDataController& controller,
                                                    const instruments::ControlWidget& widget) {
        return widget_settings::sendControllerAndSubscribe(controller, widget, catalogue, liveData);
    };
    wiring.fftAddSignal = [&repository,
                           &devices](common::SignalInfo signal,
                                     std::shared_ptr<instruments::FftWidgetRepository> fft) {
        return widget_settings::addSignal(std::move(signal), std::move(fft), repository, devices);
    };
    wiring.fftSetNumberOfLines = [&repository](const std::string& blockId, std::int64_t lines) {
        shell::fireAndForget(widget_settings::setProperty(blockId, lines, repository));
    };
    wiring.recorder2DAddSignal = [](common::SignalInfo signal,
                                    std::shared_ptr<instruments::Recorder2DRepository> twoD) {
        return widget_settings::addSignalRecorder2D(std::move(signal), std::move(twoD));
    };
    wiring.removeFunctionBlock = [&repository](const std::string& blockId) {
        widget_settings::removeFunctionBlock(blockId, repository);
    };
    const widget_settings::GeneralPropertyDeps propertyDeps{repository, devices, deviceComponents};
    wiring.createPropertyEditCallback =
        [propertyDeps](const instruments::PropertyBinding& binding,
                       const instruments::ProcedureArguments& args) {
            return widget_settings::createPropertyEditCallback(binding, args, propertyDeps);
        };
    wiring.createPropertyWriteCallback =
        [propertyDeps](const instruments::PropertyBinding& binding) {
            return widget_settings::createPropertyWriteCallback(binding, propertyDeps);
        };
    wiring.createCallableRunCallback = [propertyDeps](const instruments::PropertyBinding& binding,
                                                      const instruments::ProcedureArguments& args) {
        return widget_settings::createCallableRunCallback(binding, args, propertyDeps);
    };
    return wiring;
}

PropertyValues propertyValuesOver(property_values::PropertyValueRepository& repository)
{
    QPointer<property_values::PropertyValueRepository> values(&repository);
    PropertyValues propertyValues;
    propertyValues.registerInstrument =
        [values](const std::string& id, const instruments::PropertyBinding& binding,
                 std::shared_ptr<instruments::GeneralPropertyEventChannel> channel) {
            if (values)
                shell::fireAndForget(values->register_(id, binding, std::move(channel)));
        };
    propertyValues.unregisterInstrument = [values](const std::string& id) {
        if (values)
            shell::fireAndForget(values->unregister(id));
    };
    return propertyValues;
}

} // namespace live_views
