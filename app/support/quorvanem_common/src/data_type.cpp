#include "quorvanem/common/data_type.h"

#include <array>
#include <utility>

namespace common {

namespace {

constexpr std::array<std::pair<DataType, std::string_view>, 8> kDataTypeNames{{
    {DataType::recorder, "recorder"},
    {DataType::fft, "fft"},
    {DataType::act, "act"},
    {DataType::min, "min"},
    {DataType::max, "max"},
    {DataType::avg, "avg"},
    {DataType::rms, "rms"},
    {DataType::undefined, "undefined"},
}};

} // namespace

std::string_view dataTypeName(DataType type)
{
    for (const auto& [value, name] : kDataTypeNames) {
        if (value == type)
            return name;
    }
    return "undefined";
}

DataType getDataTypeFromString(std::string_view name)
{
    for (const auto& [value, valueName] : kDataTypeNames) {
        if (valueName == name)
            return value;
    }
    return DataType::undefined;
}

std::string dataTypeText(DataType type)
{
    std::string text = "DataType.";
    text += dataTypeName(type);
    return text;
}

std::string_view pausedDataTypeName(PausedDataType type)
{
    switch (type) {
    case PausedDataType::zoom:
        return "zoom";
    case PausedDataType::panLeft:
        return "panLeft";
    case PausedDataType::panRight:
        return "panRight";
    }
    return "zoom";
}

std::string pausedDataTypeText(PausedDataType type)
{
    std::string text = "PausedDataType.";
    text += pausedDataTypeName(type);
    return text;
}

} // namespace common
