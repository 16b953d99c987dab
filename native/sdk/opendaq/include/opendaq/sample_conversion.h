#pragma once

#include <coretypes/exceptions.h>
#include <cstring>
#include <limits>
#include <opendaq/sample_type.h>
#include <type_traits>

namespace daq {

namespace detail {

template <SampleType Type>
struct SampleTypeToCpp;
template <>
struct SampleTypeToCpp<SampleType::Float32>
{
    using Type = float;
};
template <>
struct SampleTypeToCpp<SampleType::Float64>
{
    using Type = double;
};
template <>
struct SampleTypeToCpp<SampleType::UInt8>
{
    using Type = uint8_t;
};
template <>
struct SampleTypeToCpp<SampleType::Int8>
{
    using Type = int8_t;
};
template <>
struct SampleTypeToCpp<SampleType::UInt16>
{
    using Type = uint16_t;
};
template <>
struct SampleTypeToCpp<SampleType::Int16>
{
    using Type = int16_t;
};
template <>
struct SampleTypeToCpp<SampleType::UInt32>
{
    using Type = uint32_t;
};
template <>
struct SampleTypeToCpp<SampleType::Int32>
{
    using Type = int32_t;
};
template <>
struct SampleTypeToCpp<SampleType::UInt64>
{
    using Type = uint64_t;
};
template <>
struct SampleTypeToCpp<SampleType::Int64>
{
    using Type = int64_t;
};

// One sample converted; floating values outside the integer target saturate (NaN gives 0) so
// that a bad sample never becomes undefined behaviour.
template <class Out, class In>
inline Out convertSample(In value)
{
    if constexpr (std::is_floating_point_v<In> && std::is_integral_v<Out>) {
        if (!(value == value))
            return 0;
        constexpr auto low = static_cast<long double>(std::numeric_limits<Out>::lowest());
        constexpr auto high = static_cast<long double>(std::numeric_limits<Out>::max());
        const auto wide = static_cast<long double>(value);
        if (wide <= low)
            return std::numeric_limits<Out>::lowest();
        if (wide >= high)
            return std::numeric_limits<Out>::max();
        return static_cast<Out>(value);
    } else {
        return static_cast<Out>(value);
    }
}

// The whole loop is instantiated per pair, so the compiler sees plain arrays and vectorises it.
template <class Out, class In>
inline void convertLoop(const void* source, Out* target, SizeT count)
{
    if constexpr (std::is_same_v<Out, In>) {
        std::memcpy(target, source, count * sizeof(Out));
    } else {
        const auto* bytes = static_cast<const unsigned char*>(source);
        for (SizeT i = 0; i < count; ++i) {
            In value;
            std::memcpy(&value, bytes + i * sizeof(In), sizeof(In));
            target[i] = convertSample<Out>(value);
        }
    }
}

} // namespace detail

// Copies count samples of sourceType into target converted to Out (double, float, or an
// integer type). The type is dispatched once per call, not per sample. NotSupportedException
// for sample types without a real numeric value.
template <class Out>
void convertSamples(SampleType sourceType, const void* source, Out* target, SizeT count)
{
    using namespace detail;
    switch (sourceType) {
    case SampleType::Float32:
        return convertLoop<Out, float>(source, target, count);
    case SampleType::Float64:
        return convertLoop<Out, double>(source, target, count);
    case SampleType::UInt8:
        return convertLoop<Out, uint8_t>(source, target, count);
    case SampleType::Int8:
        return convertLoop<Out, int8_t>(source, target, count);
    case SampleType::UInt16:
        return convertLoop<Out, uint16_t>(source, target, count);
    case SampleType::Int16:
        return convertLoop<Out, int16_t>(source, target, count);
    case SampleType::UInt32:
        return convertLoop<Out, uint32_t>(source, target, count);
    case SampleType::Int32:
        return convertLoop<Out, int32_t>(source, target, count);
    case SampleType::UInt64:
        return convertLoop<Out, uint64_t>(source, target, count);
    case SampleType::Int64:
        return convertLoop<Out, int64_t>(source, target, count);
    default:
        throw NotSupportedException(std::string("Samples of type ") +
                                    sampleTypeToString(sourceType) +
                                    " cannot be converted to a number.");
    }
}

// The sample at index of a buffer of sourceType, converted.
template <class Out>
Out readSampleAs(SampleType sourceType, const void* source, SizeT index)
{
    Out value{};
    convertSamples<Out>(
        sourceType, static_cast<const unsigned char*>(source) + index * getSampleSize(sourceType),
        &value, 1);
    return value;
}

inline double readSampleAsFloat64(SampleType type, const void* source, SizeT index)
{
    return readSampleAs<double>(type, source, index);
}
inline int64_t readSampleAsInt64(SampleType type, const void* source, SizeT index)
{
    return readSampleAs<int64_t>(type, source, index);
}
inline uint64_t readSampleAsUInt64(SampleType type, const void* source, SizeT index)
{
    return readSampleAs<uint64_t>(type, source, index);
}

} // namespace daq
