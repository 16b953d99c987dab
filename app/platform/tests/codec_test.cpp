#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "quorvane/platform/standard_codec.h"

using namespace platform;

namespace {

struct RoundTripCase
{
    const char* name;
    EncodableValue value;
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(CodecRoundTrip, DecodesToTheSameValueAndKind)
{
    const EncodableValue& value = GetParam().value;
    const EncodableValue back = StandardMessageCodec::decode(StandardMessageCodec::encode(value));
    EXPECT_EQ(back.index(), value.index()) << describe(back);
    EXPECT_EQ(back, value) << describe(back);
}

EncodableMap sampleMap()
{
    EncodableMap map;
    map[EncodableValue("name")] = EncodableValue("Device 0");
    map[EncodableValue(std::int32_t{7})] = EncodableValue(EncodableList{true, 2.5});
    map[EncodableValue()] = EncodableValue(std::int64_t{-1});
    return map;
}

INSTANTIATE_TEST_SUITE_P(
    Values, CodecRoundTrip,
    ::testing::Values(
        RoundTripCase{"null", EncodableValue()}, RoundTripCase{"true", EncodableValue(true)},
        RoundTripCase{"false", EncodableValue(false)},
        RoundTripCase{"int32_min", EncodableValue(std::numeric_limits<std::int32_t>::min())},
        RoundTripCase{"int64_max", EncodableValue(std::numeric_limits<std::int64_t>::max())},
        RoundTripCase{"double", EncodableValue(0.1)},
        RoundTripCase{"negative_zero", EncodableValue(-0.0)},
        RoundTripCase{"infinity", EncodableValue(std::numeric_limits<double>::infinity())},
        RoundTripCase{"empty_string", EncodableValue(std::string())},
        RoundTripCase{"utf8_string", EncodableValue("Grüße °C")},
        RoundTripCase{"long_string", EncodableValue(std::string(70000, 'x'))},
        RoundTripCase{"bytes", EncodableValue(std::vector<std::uint8_t>{0, 1, 255})},
        RoundTripCase{"int32_list", EncodableValue(std::vector<std::int32_t>{-1, 0, 1})},
        RoundTripCase{"int64_list", EncodableValue(std::vector<std::int64_t>{1LL << 40})},
        RoundTripCase{"double_list", EncodableValue(std::vector<double>{1.5, -2.25})},
        RoundTripCase{"float_list", EncodableValue(std::vector<float>{0.5f})},
        RoundTripCase{"nested_list",
                      EncodableValue(EncodableList{std::int32_t{1}, "a", EncodableList{}, 3.0})},
        RoundTripCase{"map", EncodableValue(sampleMap())}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, AlignsDoublesAfterTheirTag)
{
    // A double inside a list starts on an 8-byte boundary of the message.
    const ByteBuffer bytes = StandardMessageCodec::encode(EncodableList{2.0});
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[0], 12); // list
    EXPECT_EQ(bytes[1], 1);  // one item
    EXPECT_EQ(bytes[2], 6);  // float64
    double value = 0;
    std::memcpy(&value, bytes.data() + 8, sizeof value);
    EXPECT_EQ(value, 2.0);
}

TEST(Codec, WritesLongSizesInTheWideForms)
{
    EXPECT_EQ(StandardMessageCodec::encode(std::string(253, 'a'))[1], 253);
    const ByteBuffer mid = StandardMessageCodec::encode(std::string(300, 'a'));
    EXPECT_EQ(mid[1], 254);
    EXPECT_EQ(mid[2] | (mid[3] << 8), 300);
    EXPECT_EQ(StandardMessageCodec::encode(std::string(70000, 'a'))[1], 255);
}

TEST(Codec, RefusesMalformedInput)
{
    const std::vector<ByteBuffer> malformed = {
        {},                          // nothing at all
        {3, 1, 2},                   // truncated int32
        {7, 5, 'a'},                 // string shorter than its size
        {12, 200},                   // list claims more items than bytes
        {99},                        // unknown type
        {0, 0},                      // trailing bytes
        {9, 255, 255, 255, 255, 127} // huge typed list
    };
    for (const auto& bytes : malformed)
        EXPECT_THROW(StandardMessageCodec::decode(bytes), CodecError) << bytes.size();
}

TEST(Codec, RefusesNestingDeeperThanItCanRead)
{
    ByteBuffer bytes;
    for (int i = 0; i < 100000; ++i) {
        bytes.push_back(12);
        bytes.push_back(1);
    }
    bytes.push_back(0);
    EXPECT_THROW(StandardMessageCodec::decode(bytes), CodecError);
}

TEST(MethodCodec, EnvelopesRoundTrip)
{
    const MethodCall call =
        StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(
            {"playShortBeep", EncodableValue(EncodableList{std::int32_t{1}})}));
    EXPECT_EQ(call.method, "playShortBeep");
    EXPECT_EQ(call.arguments, EncodableValue(EncodableList{std::int32_t{1}}));

    const auto success =
        StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(4.5));
    ASSERT_TRUE(std::holds_alternative<MethodSuccess>(success));
    EXPECT_EQ(std::get<MethodSuccess>(success).value, EncodableValue(4.5));

    const auto error = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeErrorEnvelope("SOUND_PLAY_ERROR", "Could not play", "x"));
    ASSERT_TRUE(std::holds_alternative<MethodError>(error));
    EXPECT_EQ(std::get<MethodError>(error).code, "SOUND_PLAY_ERROR");
    EXPECT_EQ(std::get<MethodError>(error).message, "Could not play");
    EXPECT_EQ(std::get<MethodError>(error).details, EncodableValue("x"));

    EXPECT_TRUE(
        std::holds_alternative<MethodNotImplemented>(StandardMethodCodec::decodeEnvelope({})));
}

} // namespace
