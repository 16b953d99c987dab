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
#include "quorvane_m/live_views/instrument_inputs.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvanem/common/json_access.h"

#include <QPointer>
#include <limits>

namespace live_views {

using instruments::ControlWidgetType;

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
    callbacks.settingsWidget = deps.settingsWidget;
    if (withEventStream)
        callbacks.signalsBlocListener = deps.signalEvents;
    callbacks.checkExistence =
        [bloc = QPointer<signals_feature::SignalsBloc>(deps.signalsBloc)](const std::string& id) {
            if (bloc)
                bloc->add(signals_feature::CheckSignalExistenceEvent{id});
        };
    return callbacks;
}

instruments::ControlWidgetCallbacks liveChangingCallbacks(const ViewDeserializationDeps& deps,
                                                          int viewIndex)
{
    auto callbacks = commonCallbacks(deps, viewIndex, true);
    callbacks.changeWidgetLive = deps.changeWidgetLive;
    return callbacks;
}

std::optional<connection::OpenDAQDevice> currentDevice(const ViewDeserializationDeps& deps)
{
    return deps.deviceRepository ? deps.deviceRepository->device() : std::nullopt;
}

bool isViewOnly(const connection::OpenDAQDevice& device)
{
    return device.clientType == connection::ClientType::viewOnly;
}

namespace {

void recordPage(signals_feature::SignalDataRepository* liveData, const std::string& id,
                int viewIndex)
{
    if (liveData)
        liveData->setWidgetPageIndex(id, viewIndex);
}

std::function<void(const std::string&)> removeBlock(const ViewDeserializationDeps& deps)
{
    return [remove = deps.wiring.removeFunctionBlock](const std::string& blockId) {
        if (remove && !blockId.empty())
            remove(blockId);
    };
}

} // namespace

instruments::ButtonCallbacks buttonCallbacks(const ViewDeserializationDeps& deps, int viewIndex,
                                             const std::string& instrumentId)
{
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
    if (deps.buttonService) {
        // The device is read at the tap, not when the button is made.
        QPointer<connection::OpenDAQDeviceRepository> devices(deps.deviceRepository);
        button.onTap = instruments::makeButtonTap(
            *deps.buttonService,
            [devices]() -> std::optional<QString> {
                if (!devices)
                    return std::nullopt;
                const auto current = devices->device();
                return current ? current->id : std::nullopt;
            },
            instrumentId);
    }
    return button;
}

instruments::GeneralPropertyCallbacks
generalPropertyCallbacks(const ViewDeserializationDeps& deps, int viewIndex,
                         const instruments::PropertyBinding& binding,
                         const instruments::ProcedureArguments& arguments)
{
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
    return property;
}

instruments::RecorderCallbacks recorderCallbacks(const ViewDeserializationDeps& deps)
{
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
    return recorder;
}

std::shared_ptr<instruments::FftWidgetRepository>
newFftWidgetRepository(const ViewDeserializationDeps& deps)
{
    // The ranges unset (+inf, -inf) until data or the stored map sets them.
    return std::make_shared<instruments::FftWidgetRepository>(
        deps.wiring.fftAddSignal, removeBlock(deps), deps.wiring.fftSetNumberOfLines);
}

std::shared_ptr<instruments::Recorder2DRepository>
newRecorder2DRepository(const ViewDeserializationDeps& deps)
{
    return std::make_shared<instruments::Recorder2DRepository>(deps.wiring.recorder2DAddSignal,
                                                               removeBlock(deps));
}

namespace detail {

namespace {

// A button or general property is bound to the device current at reading.
connection::OpenDAQDevice deviceForReading(const ViewDeserializationDeps& deps, const char* kind)
{
    auto device = currentDevice(deps);
    if (!device)
        throw common::JsonError(std::string("A ") + kind + " cannot be read without a device");
    return *device;
}

instruments::ControlWidgetRecord readButton(const common::Json& map,
                                            const ViewDeserializationDeps& deps, int viewIndex)
{
    const auto device = deviceForReading(deps, "button");
    const auto id = common::optionalString(map, "id").value_or(std::string());
    return instruments::ButtonWidget::fromJson(map, commonCallbacks(deps, viewIndex, false),
                                               buttonCallbacks(deps, viewIndex, id),
                                               isViewOnly(device));
}

instruments::ControlWidgetRecord
readGeneralProperty(const common::Json& map, const ViewDeserializationDeps& deps, int viewIndex)
{
    const auto device = deviceForReading(deps, "general property");
    const auto binding = instruments::PropertyBinding::fromJson(map);
    const auto arguments = instruments::GeneralPropertyWidget::procedureArgumentsFromJson(map);
    return instruments::GeneralPropertyWidget::fromJson(
        map, commonCallbacks(deps, viewIndex, true),
        generalPropertyCallbacks(deps, viewIndex, binding, arguments), isViewOnly(device));
}

instruments::ControlWidgetRecord readRecorder(const common::Json& map,
                                              const ViewDeserializationDeps& deps, int viewIndex)
{
    return instruments::Recorder::fromJson(map, liveChangingCallbacks(deps, viewIndex),
                                           recorderCallbacks(deps));
}

instruments::ControlWidgetRecord readFft(const common::Json& map,
                                         const ViewDeserializationDeps& deps, int viewIndex)
{
    return instruments::FFTWidget::fromJson(map, liveChangingCallbacks(deps, viewIndex),
                                            newFftWidgetRepository(deps));
}

instruments::ControlWidgetRecord readRecorder2D(const common::Json& map,
                                                const ViewDeserializationDeps& deps, int viewIndex)
{
    return instruments::Recorder2DWidget::fromJson(map, liveChangingCallbacks(deps, viewIndex),
                                                   newRecorder2DRepository(deps));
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
    case ControlWidgetType::map:
        return map::MapWidget::fromJson(map, liveChangingCallbacks(deps, viewIndex));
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

} // namespace detail

} // namespace live_views
