#pragma once

// Connects a live instrument to its data source when it is put on a view
// page, and manages the FFT function block that computes an FFT instrument's
// spectrum on the app's local root device. Nothing here keeps state: what
// changes lives in the repositories and in the instrument's own repository.
//
// Everything runs on the UI thread. Subscriptions and the FFT's block set-up
// run without anybody waiting for them; whatever they raise goes to the error
// log.

#include "quorvane/button/button_widget.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/instruments/control_widget.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvanem/common/instrument_data_controller.h"
#include "quorvanem/common/signal_info.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <random>
#include <string>
#include <vector>

namespace connection {
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection
namespace instruments {
class FunctionRepository;
}
namespace property_values {
class PropertyValueRepository;
}
namespace signals_feature {
class SignalDataRepository;
class SignalsBloc;
class SignalsRepository;
} // namespace signals_feature

namespace widget_settings {

// The FFT block's type on the local root device.
inline constexpr const char* kFftFunctionBlockType = "RefFBModuleFFT";
inline constexpr const char* kFftBlockSizeProperty = "BlockSize";

// Registers the data instrument's channel with the live data hub and
// subscribes its signals by kind (FFT and 2-D recorder through their
// repositories' add-signal callbacks). Returns at once the catalogue records
// of its signals, used ones first; ids missing from the catalogue are left
// out, and an empty catalogue subscribes nothing.
std::vector<common::SignalInfo>
sendControllerAndSubscribe(common::InstrumentDataController& controller,
                           const instruments::ControlWidget& instrument,
                           signals_feature::SignalsRepository& signalsRepository,
                           signals_feature::SignalDataRepository& signalData);
// A general-property instrument: starts its registration with the property
// value repository, unawaited.
void sendControllerAndSubscribe(std::shared_ptr<instruments::GeneralPropertyEventChannel> channel,
                                const instruments::GeneralPropertyWidget& instrument,
                                property_values::PropertyValueRepository& propertyValues);
// A button: its channel goes to the function service.
void sendControllerAndSubscribe(std::shared_ptr<instruments::ButtonStateChannel> channel,
                                const instruments::ButtonWidget& instrument,
                                instruments::FunctionRepository& functions);

// Gives the FFT repository `signal` to analyse: re-wires the recorded block,
// adds one on the local root device, or takes over the producer of a
// spectrum signal. False when another call is setting the block up, or when
// a new block's input port could not be connected (the block is removed
// again then).
QCoro::Task<bool> addSignal(common::SignalInfo signal,
                            std::shared_ptr<instruments::FftWidgetRepository> repository,
                            connection::OpenDAQRepository& openDaq,
                            connection::OpenDAQDeviceRepository& devices);
// Always true: both lists become exactly `signal` unless it is attached.
QCoro::Task<bool>
addSignalRecorder2D(common::SignalInfo signal,
                    std::shared_ptr<instruments::Recorder2DRepository> repository);
// Writes the block's "BlockSize"; the answer is not examined, an error only
// written to the debug console.
QCoro::Task<> setProperty(std::string functionBlockId, std::int64_t numberOfLines,
                          connection::OpenDAQRepository& repository);
// Starts the removal from the local root device and returns; no call for an
// empty id. A failure is written to the debug console.
void removeFunctionBlock(const std::string& functionBlockId,
                         connection::OpenDAQRepository& repository);

// For the owners of an FFT instrument (the settings page, the views): removes
// the repository's block through its remove callback only when the app added
// it, and forgets the block either way. A block taken over from a spectrum
// signal belongs to the device or to another instrument and stays.
void releaseFunctionBlock(instruments::FftWidgetRepository& repository);

// New repositories with the three (FFT) or two (2-D) callbacks bound to the
// routines above.
std::shared_ptr<instruments::FftWidgetRepository>
makeFftWidgetRepository(connection::OpenDAQRepository& repository,
                        connection::OpenDAQDeviceRepository& devices);
std::shared_ptr<instruments::Recorder2DRepository>
makeRecorder2DRepository(connection::OpenDAQRepository& repository);

// Adds a CheckSignalExistenceEvent for the id; the answer comes on the
// instruments' signal event stream.
std::function<void(const std::string& signalId)>
checkExistenceFor(signals_feature::SignalsBloc& bloc);

namespace detail {
// The producer of a spectrum signal: "/", the root segment of the current
// device's id, "/", and the signal id without its last two segments.
std::string spectrumProducerId(const std::string& deviceId, const std::string& signalId);
// The spectrum record of a new block's first output signal, analysing `input`.
common::SignalInfo spectrumSignalInfo(const std::string& id, const std::string& name,
                                      const common::SignalInfo& input, std::mt19937_64& generator);
// A global id without its first two "/"-separated segments.
std::string withoutRootSegment(const std::string& globalId);
} // namespace detail

} // namespace widget_settings
