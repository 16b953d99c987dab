#include "quorvane/fft/spectrum_settings.h"

#include "quorvane/instruments/instrument_json.h"
#include "quorvanem/common/json_access.h"

namespace instruments::spectrum {

void SpectrumSettings::clearSignals()
{
    selectedSignals.clear();
    functionBlockSignals.clear();
}

void SpectrumSettings::copyLook(const SpectrumSettings& other)
{
    yRange = other.yRange;
    xRange = other.xRange;
    yAutoscale = other.yAutoscale;
    xAutoscale = other.xAutoscale;
    lineColor = other.lineColor;
    lineThickness = other.lineThickness;
    currentSignal = other.currentSignal;
}

bool readSpectrumSettings(const common::Json& object, const std::vector<std::string>& inputs,
                          SpectrumSettings& settings)
{
    settings.yRange = readRange(object, "minY", "maxY");
    settings.xRange = readRange(object, "minX", "maxX");
    settings.yAutoscale = common::optionalBool(object, "yAutoscale").value_or(true);
    settings.xAutoscale = common::optionalBool(object, "xAutoscale").value_or(true);
    const auto* color = common::findMember(object, "lineColor");
    settings.lineColor = color && !color->is_null() ? readColor(object, "lineColor") : 0x00FFFFFF;
    settings.lineThickness = common::optionalInt(object, "lineThickness").value_or(1);
    if (const auto current = common::optionalString(object, "currentSignal")) {
        settings.currentSignal = *current;
        return true;
    }
    settings.currentSignal = inputs.empty() ? std::string() : inputs.front();
    return !inputs.empty();
}

void writeSpectrumSettings(const SpectrumSettings& settings, common::Json& object)
{
    object["minY"] = storedRangeEnd(settings.yRange.first, 0.0);
    object["maxY"] = storedRangeEnd(settings.yRange.second, 10.0);
    object["minX"] = storedRangeEnd(settings.xRange.first, 0.0);
    object["maxX"] = storedRangeEnd(settings.xRange.second, 100.0);
    object["xAutoscale"] = settings.xAutoscale;
    object["lineColor"] = static_cast<std::int64_t>(settings.lineColor);
    object["lineThickness"] = settings.lineThickness;
    object["currentSignal"] = settings.currentSignal;
}

} // namespace instruments::spectrum
