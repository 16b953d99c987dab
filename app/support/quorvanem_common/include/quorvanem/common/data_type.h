#pragma once

// What a signal subscription delivers, and the kinds of history request a
// paused recorder makes. Instruments store a data type as its bare value name
// ("act") and show it upper-cased ("ACT").

#include <optional>
#include <string>
#include <string_view>

namespace common {

enum class DataType
{
    recorder,
    fft,
    act,
    min,
    max,
    avg,
    rms,
    undefined,
};

std::string_view dataTypeName(DataType type);
// undefined for any text that is not a value name.
DataType getDataTypeFromString(std::string_view name);
// "DataType." and the name.
std::string dataTypeText(DataType type);

enum class PausedDataType
{
    zoom,
    panLeft,
    panRight,
};

std::string_view pausedDataTypeName(PausedDataType type);
// "PausedDataType." and the name.
std::string pausedDataTypeText(PausedDataType type);

} // namespace common
