#pragma once

// The part of the FFT and 2-D recorder repositories that the live views
// change in place: the drawn and the chosen signal, the ranges, autoscale
// flags and line style; and its stored keys.

#include "quorvane/fft/spectrum_axes.h"
#include "quorvanem/common/json.h"
#include "quorvanem/common/signal_info.h"

#include <cstdint>
#include <string>
#include <vector>

namespace instruments::spectrum {

struct SpectrumSettings
{
    // The signal the data comes from (at most one).
    std::vector<common::SignalInfo> selectedSignals;
    // The signal whose samples are drawn (at most one).
    std::vector<common::SignalInfo> functionBlockSignals;
    std::string functionBlockId;
    Range yRange = kUnsetRange;
    Range xRange = kUnsetRange;
    bool yAutoscale = true;
    bool xAutoscale = true;
    std::uint32_t lineColor = 0xFFFFFFFF;
    std::int64_t lineThickness = 1;
    // The signal whose colour lineColor last took.
    std::string currentSignal;

    void clearSignals();
    // The ranges, flags, line style and current signal of `other`.
    void copyLook(const SpectrumSettings& other);
};

// Reads the ranges ("minY", "maxY", "minX", "maxX"), the autoscale flags, the
// line style (an absent colour is white with alpha 0) and the current signal
// (absent: the first input). False when neither that nor an input is there.
bool readSpectrumSettings(const common::Json& object, const std::vector<std::string>& inputs,
                          SpectrumSettings& settings);
// Appends "minY" … "maxX" (unset ends as their defaults), "xAutoscale",
// "lineColor", "lineThickness" and "currentSignal".
void writeSpectrumSettings(const SpectrumSettings& settings, common::Json& object);

} // namespace instruments::spectrum
