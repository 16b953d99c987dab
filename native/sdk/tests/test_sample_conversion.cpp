/*
 * Checks the numbering, sizes and numeric conversion of sample types. Typed values are packed into
 * raw bytes, and the conversion functions then read those bytes back according to the sample type
 * passed at run time. The cases concentrate on the ends of each range, where truncation,
 * saturation and rounding show.
 */
#include <cmath>
#include <coretypes/coretypes.h>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <opendaq/sample_conversion.h>
#include <vector>

using namespace daq;

namespace {

// One sample type with its number and its size in bytes. A size of 0 is expected for types such as
// String and Struct, so code that divides by the size has to handle them first.
struct SizeCase
{
    SampleType type;
    uint32_t number;
    SizeT size;
};

TEST(SampleTypes, KeepTheWireNumbersAndSizes)
{
    const SizeCase cases[] = {
        {SampleType::Undefined, 0, 0},
        {SampleType::Float32, 1, 4},
        {SampleType::Float64, 2, 8},
        {SampleType::UInt8, 3, 1},
        {SampleType::Int8, 4, 1},
        {SampleType::UInt16, 5, 2},
        {SampleType::Int16, 6, 2},
        {SampleType::UInt32, 7, 4},
        {SampleType::Int32, 8, 4},
        {SampleType::UInt64, 9, 8},
        {SampleType::Int64, 10, 8},
        {SampleType::RangeInt64, 11, 16},
        {SampleType::ComplexFloat32, 12, 8},
        {SampleType::ComplexFloat64, 13, 16},
        {SampleType::Binary, 14, 0},
        {SampleType::String, 15, 0},
        {SampleType::Struct, 16, 0},
        {SampleType::Null, 17, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sampleTypeToString(c.type));
        EXPECT_EQ(static_cast<uint32_t>(c.type), c.number);
        EXPECT_EQ(getSampleSize(c.type), c.size);
    }
    // A number outside the enumeration still yields a usable text, so a type taken from foreign
    // data can be printed.
    EXPECT_STREQ(sampleTypeToString(static_cast<SampleType>(99)), "Invalid");
}

// Packs the values as they lie in memory, in the byte order of the host. The two uint16 values 0
// and 65535, for example, give four bytes. T must be trivially copyable because of the memcpy.
template <class T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// Raw samples and what they become in each target type. Both result vectors must have one entry
// per raw sample, since the length of asFloat64 alone sets the count.
struct ConversionCase
{
    const char* name;
    SampleType type;
    std::vector<uint8_t> raw;
    std::vector<double> asFloat64;
    std::vector<int64_t> asInt64;
};

TEST(SampleConversion, EveryNumericTypeToFloat64AndInt64)
{
    using I64 = std::numeric_limits<int64_t>;
    // Conversion to integers drops the fraction towards zero, so -2.75 gives -2 and -1.5 gives -1.
    // Doubles beyond the int64 range stop at its ends: 1e300 gives the maximum and -1e300 the
    // minimum. NaN becomes 0.
    const ConversionCase cases[] = {
        {"uint8", SampleType::UInt8, bytesOf<uint8_t>({0, 255}), {0, 255}, {0, 255}},
        {"int8", SampleType::Int8, bytesOf<int8_t>({-128, 127}), {-128, 127}, {-128, 127}},
        {"uint16", SampleType::UInt16, bytesOf<uint16_t>({0, 65535}), {0, 65535}, {0, 65535}},
        {"int16",
         SampleType::Int16,
         bytesOf<int16_t>({-32768, 32767}),
         {-32768, 32767},
         {-32768, 32767}},
        {"uint32",
         SampleType::UInt32,
         bytesOf<uint32_t>({0, 4294967295u}),
         {0, 4294967295.0},
         {0, 4294967295}},
        {"int32",
         SampleType::Int32,
         bytesOf<int32_t>({-2147483647 - 1, 2147483647}),
         {-2147483648.0, 2147483647.0},
         {-2147483648LL, 2147483647}},
        {"int64",
         SampleType::Int64,
         bytesOf<int64_t>({I64::min(), I64::max(), -5}),
         {-9223372036854775808.0, 9223372036854775807.0, -5},
         {I64::min(), I64::max(), -5}},
        {"uint64", SampleType::UInt64, bytesOf<uint64_t>({0, 42}), {0, 42}, {0, 42}},
        {"float32", SampleType::Float32, bytesOf<float>({-1.5f, 3.25f}), {-1.5, 3.25}, {-1, 3}},
        {"float64",
         SampleType::Float64,
         bytesOf<double>({-2.75, 1e300, -1e300, NAN}),
         {-2.75, 1e300, -1e300, NAN},
         {-2, I64::max(), I64::min(), 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SizeT count = c.asFloat64.size();
        std::vector<double> floats(count);
        std::vector<int64_t> ints(count);
        convertSamples<double>(c.type, c.raw.data(), floats.data(), count);
        convertSamples<int64_t>(c.type, c.raw.data(), ints.data(), count);
        for (SizeT i = 0; i < count; ++i) {
            // NaN never compares equal, not even to itself, so it needs its own check.
            if (std::isnan(c.asFloat64[i]))
                EXPECT_TRUE(std::isnan(floats[i]));
            else
                EXPECT_EQ(floats[i], c.asFloat64[i]) << i;
            EXPECT_EQ(ints[i], c.asInt64[i]) << i;
            // Reading a single sample by index has to agree with converting the whole block.
            EXPECT_EQ(readSampleAsInt64(c.type, c.raw.data(), i), c.asInt64[i]);
        }
    }
}

// The first value is 2^63 + 12345, beyond int64, and a detour through double would lose its low
// digits, as a double has 53 significant bits. Reading as float64 does round: the largest uint64
// becomes 2^64, and so does the literal it is compared with.
TEST(SampleConversion, UInt64AboveInt64RangeStaysExactAsUInt64)
{
    const uint64_t big = (uint64_t{1} << 63) + 12345;
    const auto raw = bytesOf<uint64_t>({big, std::numeric_limits<uint64_t>::max()});
    EXPECT_EQ(readSampleAsUInt64(SampleType::UInt64, raw.data(), 0), big);
    EXPECT_EQ(readSampleAsUInt64(SampleType::UInt64, raw.data(), 1),
              std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(readSampleAsFloat64(SampleType::UInt64, raw.data(), 1), 18446744073709551615.0);
}

TEST(SampleConversion, NonNumericTypesAreRefused)
{
    // Sixteen bytes hold one sample of the widest types tried, RangeInt64 and ComplexFloat64, so
    // the refusal must come from the type and not from a short buffer.
    const uint8_t raw[16]{};
    double target[1];
    for (auto type : {SampleType::String, SampleType::Struct, SampleType::ComplexFloat64,
                      SampleType::RangeInt64, SampleType::Binary, SampleType::Null})
        EXPECT_THROW(convertSamples<double>(type, raw, target, 1), NotSupportedException)
            << sampleTypeToString(type);
}

} // namespace
