#pragma once

#include <coretypes/exceptions.h>
#include <cstring>
#include <limits>
#include <opendaq/sample_type.h>
#include <type_traits>

namespace daq {

namespace detail {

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

// Calls f with std::type_identity<T> of the C++ type of a real numeric sample type, so that
// one switch serves whole loops. NotSupportedException for the other sample types.
template <class F>
decltype(auto) visitNumericSampleType(SampleType type, F&& f)
{
    switch (type) {
    case SampleType::Float32:
        return f(std::type_identity<float>{});
    case SampleType::Float64:
        return f(std::type_identity<double>{});
    case SampleType::UInt8:
        return f(std::type_identity<uint8_t>{});
    case SampleType::Int8:
        return f(std::type_identity<int8_t>{});
    case SampleType::UInt16:
        return f(std::type_identity<uint16_t>{});
    case SampleType::Int16:
        return f(std::type_identity<int16_t>{});
    case SampleType::UInt32:
        return f(std::type_identity<uint32_t>{});
    case SampleType::Int32:
        return f(std::type_identity<int32_t>{});
    case SampleType::UInt64:
        return f(std::type_identity<uint64_t>{});
    case SampleType::Int64:
        return f(std::type_identity<int64_t>{});
    default:
        throw NotSupportedException(std::string("Samples of type ") + sampleTypeToString(type) +
                                    " have no real numeric value.");
    }
}

// Copies count samples of sourceType into target converted to Out (double, float, or an
// integer type). The type is dispatched once per call, not per sample.
template <class Out>
void convertSamples(SampleType sourceType, const void* source, Out* target, SizeT count)
{
    visitNumericSampleType(sourceType, [&](auto in) {
        detail::convertLoop<Out, typename decltype(in)::type>(source, target, count);
    });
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
