#pragma once

#include <coretypes/common.h>
#include <cstdint>

namespace daq {

// The numbers travel over the wire and through the C bindings unchanged.
enum class SampleType : uint32_t
{
    Invalid = 0,
    Undefined = 0,
    Float32 = 1,
    Float64 = 2,
    UInt8 = 3,
    Int8 = 4,
    UInt16 = 5,
    Int16 = 6,
    UInt32 = 7,
    Int32 = 8,
    UInt64 = 9,
    Int64 = 10,
    RangeInt64 = 11,
    ComplexFloat32 = 12,
    ComplexFloat64 = 13,
    Binary = 14,
    String = 15,
    Struct = 16,
    Null = 17,
};

constexpr uint32_t SampleTypeCount = 18;

// The sample types a post scaling may produce.
enum class ScaledSampleType : uint32_t
{
    Invalid = 0,
    Float32 = 1,
    Float64 = 2,
};

// A [start, end] pair of ticks, the RangeInt64 sample.
struct RangeInt64Sample
{
    int64_t start = 0;
    int64_t end = 0;
};

struct ComplexFloat32Sample
{
    float real = 0.0f;
    float imaginary = 0.0f;
};

// Bytes of one scalar sample; 0 for types without a fixed size (Binary, String, Struct, Null,
// Undefined and unknown numbers).
constexpr SizeT getSampleSize(SampleType type)
{
    switch (type) {
    case SampleType::UInt8:
    case SampleType::Int8:
        return 1;
    case SampleType::UInt16:
    case SampleType::Int16:
        return 2;
    case SampleType::Float32:
    case SampleType::UInt32:
    case SampleType::Int32:
        return 4;
    case SampleType::Float64:
    case SampleType::UInt64:
    case SampleType::Int64:
    case SampleType::ComplexFloat32:
        return 8;
    case SampleType::RangeInt64:
    case SampleType::ComplexFloat64:
        return 16;
    default:
        return 0;
    }
}

// Real-valued integer and floating types: the ones readers convert to float64 and int64.
constexpr bool isNumericSampleType(SampleType type)
{
    return type >= SampleType::Float32 && type <= SampleType::Int64;
}

constexpr SampleType toSampleType(ScaledSampleType type)
{
    switch (type) {
    case ScaledSampleType::Float32:
        return SampleType::Float32;
    case ScaledSampleType::Float64:
        return SampleType::Float64;
    default:
        return SampleType::Invalid;
    }
}

// "Float64", "Struct", ...; "Invalid" for numbers outside the enumeration.
const char* sampleTypeToString(SampleType type);

} // namespace daq
