#pragma once

// What a new instrument is given besides its own fields, the same whether the
// view reader or the add-instrument sheet makes it: the common callbacks bound
// to its view's page, the button's and the general property's own services,
// the recorder's paused-data operations and fresh FFT and 2-D recorder models.

#include "quorvane/button/button_widget.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/live_views/view_deserialization_deps.h"

#include <memory>
#include <optional>
#include <string>

namespace live_views {

// Initialise (data wiring, then the page index), settings, change, existence
// check and, unless `withEventStream` is false (the button), the catalogue's
// message stream.
instruments::ControlWidgetCallbacks commonCallbacks(const ViewDeserializationDeps& deps,
                                                    int viewIndex, bool withEventStream);
// The same with changeWidgetLive, for the recorder, FFT, 2-D recorder and map.
instruments::ControlWidgetCallbacks liveChangingCallbacks(const ViewDeserializationDeps& deps,
                                                          int viewIndex);

// The device current now; none without a device repository or device.
std::optional<connection::OpenDAQDevice> currentDevice(const ViewDeserializationDeps& deps);
bool isViewOnly(const connection::OpenDAQDevice& device);

// The button's channel registration and its tap, which starts or stops
// acquisition on the device that is current at the tap.
instruments::ButtonCallbacks buttonCallbacks(const ViewDeserializationDeps& deps, int viewIndex,
                                             const std::string& instrumentId);
instruments::GeneralPropertyCallbacks
generalPropertyCallbacks(const ViewDeserializationDeps& deps, int viewIndex,
                         const instruments::PropertyBinding& binding,
                         const instruments::ProcedureArguments& arguments);
instruments::RecorderCallbacks recorderCallbacks(const ViewDeserializationDeps& deps);

// Empty ranges, both autoscales on, a white line of thickness 1, no signals
// and no block; the callbacks go to the data wiring.
std::shared_ptr<instruments::FftWidgetRepository>
newFftWidgetRepository(const ViewDeserializationDeps& deps);
std::shared_ptr<instruments::Recorder2DRepository>
newRecorder2DRepository(const ViewDeserializationDeps& deps);

} // namespace live_views
