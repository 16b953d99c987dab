#include "instrument_readers.h"

#include "quorvane/button/button_widget.h"
#include "quorvane/button/function_repository.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/general_property/property_binding.h"
#include "quorvane/image/image_widget.h"
#include "quorvane/map/map_widget.h"
#include "quorvane/meters/meter_records.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane/vector_scope/vector_scope_widget.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/signals/signals_bloc.h"

#include <QPointer>
#include <limits>

namespace live_views::detail {

namespace {

using instruments::ControlWidgetType;

// Inputs every kind gets; the button trades the event stream for its own.
instruments::ControlWidgetCallbacks commonCallbacks(const ViewDeserializationDeps& deps,
                                                    int viewIndex, bool withEventStream)
{
    instruments::ControlWidgetCallbacks callbacks;
    callbacks.initializeWidgetFunction =
        [subscribe = deps.wiring.sendControllerAndSubscribe,
         liveData = QPointer<signals_feature::SignalDataRepository>(deps.liveData),
         viewIndex](common::InstrumentDataController& controller,
                    const instruments::ControlWidget& widget) {
            std::vector<common::SignalInfo> infos;
            if (subscribe)
                infos = subscribe(controller, widget);
            if (liveData)
                liveData->setWidgetPageIndex(widget.id(), viewIndex);
            return infos;
        };
    callbacks.changeWidget = deps.changeWidgetFromSettings;
    if (withEventStream)
        callbacks.signalsBlocListener = deps.signalEvents;
    callbacks.checkExistence =
        [bloc = QPointer<signals_feature::SignalsBloc>(deps.signalsBloc)](const std::string& id) {
            if (bloc)
                bloc->add(signals_feature::CheckSignalExistenceEvent{id});
        };
    return callbacks;
}

// A button or general property is bound to the device current at reading.
const connection::OpenDAQDevice currentDevice(const ViewDeserializationDeps& deps, const char* kind)
{
    auto device = deps.deviceRepository ? deps.deviceRepository->device() : std::nullopt;
    if (!device)
        throw common::JsonError(std::string("A ") + kind + " cannot be read without a device");
    return *device;
}

bool viewOnlyFor(const connection::OpenDAQDevice& device)
{
    return device.clientType == connection::ClientType::viewOnly;
}

void recordPage(signals_feature::SignalDataRepository* liveData, const std::string& id,
                int viewIndex)
{
    if (liveData)
        liveData->setWidgetPageIndex(id, viewIndex);
}

instruments::ControlWidgetRecord readButton(const common::Json& map,
                                            const ViewDeserializationDeps& deps, int viewIndex)
{
    const auto device = currentDevice(deps, "button");
    instruments::ButtonCallbacks button;
    QPointer<instruments::FunctionRepository> service(deps.buttonService);
    QPointer<signals_feature::SignalDataRepository> liveData(deps.liveData);
    button.initializeWidgetFunction =
        [service, liveData, viewIndex](std::shared_ptr<instruments::ButtonStateChannel> channel,
                                       const instruments::ButtonWidget& widget) {
            if (service)
                service->sendController(widget.id(), std::move(channel));
            recordPage(liveData.data(), widget.id(), viewIndex);
        };
    const auto id = common::optionalString(map, "id").value_or(std::string());
    if (deps.buttonService) {
        // The device is read at the tap, not at the reading.
        QPointer<connection::OpenDAQDeviceRepository> devices(deps.deviceRepository);
        button.onTap = instruments::makeButtonTap(
            *deps.buttonService,
            [devices]() -> std::optional<QString> {
                if (!devices)
                    return std::nullopt;
                const auto current = devices->device();
                return current ? current->id : std::nullopt;
            },
            id);
    }
    return instruments::ButtonWidget::fromJson(map, commonCallbacks(deps, viewIndex, false),
                                               std::move(button), viewOnlyFor(device));
}

instruments::ControlWidgetRecord
readGeneralProperty(const common::Json& map, const ViewDeserializationDeps& deps, int viewIndex)
{
    const auto device = currentDevice(deps, "general property");
    const auto binding = instruments::PropertyBinding::fromJson(map);
    const auto arguments = instruments::GeneralPropertyWidget::procedureArgumentsFromJson(map);
    instruments::GeneralPropertyCallbacks property;
    QPointer<signals_feature::SignalDataRepository> liveData(deps.liveData);
    property.initializeWidgetFunction =
        [registerInstrument = deps.propertyValues.registerInstrument, liveData,
         viewIndex](std::shared_ptr<instruments::GeneralPropertyEventChannel> channel,
                    const instruments::GeneralPropertyWidget& widget) {
            if (registerInstrument)
                registerInstrument(widget.id(), widget.binding(), std::move(channel));
            recordPage(liveData.data(), widget.id(), viewIndex);
        };
    const auto& wiring = deps.wiring;
    if (wiring.createPropertyEditCallback)
        property.onEditValue = wiring.createPropertyEditCallback(binding, arguments);
    if (wiring.createPropertyWriteCallback)
        property.onWriteValue = wiring.createPropertyWriteCallback(binding);
    if (wiring.createCallableRunCallback)
        property.onRunCallable = wiring.createCallableRunCallback(binding, arguments);
    return instruments::GeneralPropertyWidget::fromJson(map, commonCallbacks(deps, viewIndex, true),
                                                        std::move(property), viewOnlyFor(device));
}

instruments::ControlWidgetRecord readRecorder(const common::Json& map,
                                              const ViewDeserializationDeps& deps, int viewIndex)
{
    auto callbacks = commonCallbacks(deps, viewIndex, true);
    callbacks.changeWidgetLive = deps.changeWidgetLive;
    instruments::RecorderCallbacks recorder;
    QPointer<signals_feature::SignalDataRepository> liveData(deps.liveData);
    recorder.getPausedData = [liveData](const std::string& id, const std::vector<std::string>& ids,
                                        std::pair<double, double> range, std::int64_t window,
                                        double width, common::PausedDataType type) {
        if (liveData)
            shell::fireAndForget(liveData->getPausedData(id, ids, range, window, width, type));
    };
    recorder.pauseRecorder = [liveData](const std::string& id, const std::vector<std::string>& ids,
                                        bool paused) {
        if (liveData)
            shell::fireAndForget(liveData->pauseRecorder(id, ids, paused));
    };
    return instruments::Recorder::fromJson(map, std::move(callbacks), std::move(recorder));
}

std::function<void(const std::string&)> removeBlock(const ViewDeserializationDeps& deps)
{
    return [remove = deps.wiring.removeFunctionBlock](const std::string& blockId) {
        if (remove && !blockId.empty())
            remove(blockId);
    };
}

instruments::ControlWidgetRecord readFft(const common::Json& map,
                                         const ViewDeserializationDeps& deps, int viewIndex)
{
    auto callbacks = commonCallbacks(deps, viewIndex, true);
    callbacks.changeWidgetLive = deps.changeWidgetLive;
    // A fresh repository: the ranges unset (+inf, -inf) until data or the map sets them.
    auto repository = std::make_shared<instruments::FftWidgetRepository>(
        deps.wiring.fftAddSignal, removeBlock(deps), deps.wiring.fftSetNumberOfLines);
    return instruments::FFTWidget::fromJson(map, std::move(callbacks), std::move(repository));
}

instruments::ControlWidgetRecord readRecorder2D(const common::Json& map,
                                                const ViewDeserializationDeps& deps, int viewIndex)
{
    auto callbacks = commonCallbacks(deps, viewIndex, true);
    callbacks.changeWidgetLive = deps.changeWidgetLive;
    auto repository = std::make_shared<instruments::Recorder2DRepository>(
        deps.wiring.recorder2DAddSignal, removeBlock(deps));
    return instruments::Recorder2DWidget::fromJson(map, std::move(callbacks),
                                                   std::move(repository));
}

} // namespace

instruments::ControlWidgetRecord readInstrument(const std::string& type, const common::Json& map,
                                                const ViewDeserializationDeps& deps, int viewIndex)
{
    const auto kind = instruments::controlWidgetTypeFromText(type);
    if (!kind)
        return nullptr;
    switch (*kind) {
    case ControlWidgetType::button:
        return readButton(map, deps, viewIndex);
    case ControlWidgetType::digitalMeter:
        return instruments::DigitalMeter::fromJson(map, commonCallbacks(deps, viewIndex, true));
    case ControlWidgetType::analogMeter:
        return instruments::AnalogMeter::fromJson(map, commonCallbacks(deps, viewIndex, true));
    case ControlWidgetType::bar:
        return instruments::Bar::fromJson(map, commonCallbacks(deps, viewIndex, true));
    case ControlWidgetType::recorder:
        return readRecorder(map, deps, viewIndex);
    case ControlWidgetType::map: {
        auto callbacks = commonCallbacks(deps, viewIndex, true);
        callbacks.changeWidgetLive = deps.changeWidgetLive;
        return map::MapWidget::fromJson(map, std::move(callbacks));
    }
    case ControlWidgetType::fft:
        return readFft(map, deps, viewIndex);
    case ControlWidgetType::led:
        return instruments::Led::fromJson(map, commonCallbacks(deps, viewIndex, true));
    case ControlWidgetType::vectorScope:
        return instruments::VectorScopeWidget::fromJson(map,
                                                        commonCallbacks(deps, viewIndex, true));
    case ControlWidgetType::recorder2D:
        return readRecorder2D(map, deps, viewIndex);
    case ControlWidgetType::image:
        return instruments::ImageWidget::fromJson(map, commonCallbacks(deps, viewIndex, true));
    case ControlWidgetType::generalProperty:
        return readGeneralProperty(map, deps, viewIndex);
    case ControlWidgetType::storing:
        return nullptr;
    }
    return nullptr;
}

} // namespace live_views::detail
