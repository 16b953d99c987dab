#pragma once

// Instrument records of every kind for the settings page's tests, with
// repositories whose device callbacks are recorded instead of run.

#include "quorvane/button/button_widget.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/image/image_widget.h"
#include "quorvane/map/map_widget.h"
#include "quorvane/meters/meter_records.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane/vector_scope/vector_scope_widget.h"
#include "quorvanem/common/signal_info.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace settings_test {

// What the FFT repositories' device callbacks were asked.
struct DeviceCalls
{
    std::vector<std::pair<std::string, std::int64_t>> blockSizes;
    std::vector<std::string> removedBlocks;
};

common::SignalInfo signalInfo(std::string id, double min = 0.0, double max = 10.0,
                              std::uint32_t color = 0xFF112233);

std::shared_ptr<instruments::Led> led(std::vector<std::string> ids);
std::shared_ptr<instruments::Bar> bar(std::vector<std::string> ids);
std::shared_ptr<instruments::AnalogMeter> analogMeter(std::vector<std::string> ids);
std::shared_ptr<instruments::DigitalMeter> digitalMeter(std::vector<std::string> ids);
// With a per-signal axis for each id (autoscale on, limits 0..10).
std::shared_ptr<instruments::Recorder> recorder(std::vector<std::string> ids);
std::shared_ptr<instruments::ButtonWidget> button();
std::shared_ptr<instruments::ImageWidget> image();
std::shared_ptr<instruments::GeneralPropertyWidget> generalProperty();
std::shared_ptr<instruments::VectorScopeWidget> vectorScope(std::vector<std::string> ids);
std::shared_ptr<map::MapWidget> mapWidget(std::vector<std::string> ids);
// `calls` records BlockSize writes and removals; the add-signal callback
// answers false and does nothing.
std::shared_ptr<instruments::FFTWidget> fft(std::vector<std::string> inputs,
                                            std::shared_ptr<DeviceCalls> calls);
std::shared_ptr<instruments::Recorder2DWidget> recorder2D(std::vector<std::string> inputs);

} // namespace settings_test
