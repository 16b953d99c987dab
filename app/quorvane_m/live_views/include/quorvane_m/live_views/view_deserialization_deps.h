#pragma once

// What reading views needs: the two instrument callbacks of the views state
// holder and the services every instrument reader hands on.

#include "quorvane/fft/fft_widget.h"
#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/instruments/control_widget.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvanem/common/instrument_data_controller.h"
#include "quorvanem/common/signal_event_channel.h"
#include "quorvanem/common/signal_info.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace connection {
class ConnectionFeature;
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection
namespace instruments {
class FunctionRepository;
}
namespace shell {
class QuorvaneMApp;
}
namespace signals_feature {
class SignalDataRepository;
class SignalsBloc;
class SignalsFeature;
class SignalsRepository;
} // namespace signals_feature

namespace live_views {

// The instruments' data wiring and the general-property routines, given as
// functions already bound to the device services.
struct InstrumentWiring
{
    // Connects an instrument's data stream and subscribes its signals; gives
    // the signal records it shows.
    std::function<std::vector<common::SignalInfo>(common::InstrumentDataController&,
                                                  const instruments::ControlWidget&)>
        sendControllerAndSubscribe;
    instruments::FftWidgetRepository::AddSignal fftAddSignal;
    instruments::FftWidgetRepository::SetProperty fftSetNumberOfLines;
    instruments::Recorder2DRepository::AddSignal recorder2DAddSignal;
    // Removes a function block the app added on its local instance.
    std::function<void(const std::string& functionBlockId)> removeFunctionBlock;

    using EditCallback = decltype(instruments::GeneralPropertyCallbacks::onEditValue);
    using WriteCallback = decltype(instruments::GeneralPropertyCallbacks::onWriteValue);
    using RunCallback = decltype(instruments::GeneralPropertyCallbacks::onRunCallable);
    std::function<EditCallback(const instruments::PropertyBinding&,
                               const instruments::ProcedureArguments&)>
        createPropertyEditCallback;
    std::function<WriteCallback(const instruments::PropertyBinding&)> createPropertyWriteCallback;
    std::function<RunCallback(const instruments::PropertyBinding&,
                              const instruments::ProcedureArguments&)>
        createCallableRunCallback;
};

// The property values of general-property instruments.
struct PropertyValues
{
    std::function<void(const std::string& instrumentId, const instruments::PropertyBinding&,
                       std::shared_ptr<instruments::GeneralPropertyEventChannel>)>
        registerInstrument;
    std::function<void(const std::string& instrumentId)> unregisterInstrument;
};

using SettingsWidgetBuilder = decltype(instruments::ControlWidgetCallbacks::settingsWidget);

struct ViewDeserializationDeps
{
    std::function<void(instruments::ControlWidgetRecord)> changeWidgetFromSettings;
    std::function<void(instruments::ControlWidgetRecord)> changeWidgetLive;
    connection::OpenDAQRepository* deviceService = nullptr;
    connection::OpenDAQDeviceRepository* deviceRepository = nullptr;
    signals_feature::SignalsBloc* signalsBloc = nullptr;
    signals_feature::SignalsRepository* signalCatalogue = nullptr;
    signals_feature::SignalDataRepository* liveData = nullptr;
    instruments::FunctionRepository* buttonService = nullptr;
    PropertyValues propertyValues;
    // The signals state holder's event stream, which every instrument but the
    // button listens to.
    std::shared_ptr<common::SignalEventChannel> signalEvents;
    InstrumentWiring wiring;
    // Builds the settings page an instrument's settings action pushes; none
    // leaves the action without effect.
    SettingsWidgetBuilder settingsWidget;
};

} // namespace live_views
