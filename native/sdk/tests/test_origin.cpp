#include <coretypes/coretypes.h>
#include <date/date.h>
#include <gtest/gtest.h>
#include <opendaq/origin.h>

using namespace daq;

namespace {

struct OriginCase
{
    const char* text;
    const char* expected; // what the instant reads as, in UTC with 100 ns digits
};

std::string asText(OriginTimePoint instant)
{
    return date::format("%F %T", instant);
}

TEST(Origins, DeviceFormsParseToTheSameInstant)
{
    const OriginCase cases[] = {
        {"2024-01-01T00:00:00Z", "2024-01-01 00:00:00.0000000"},
        {"2024-01-01T00:00:00+00:00", "2024-01-01 00:00:00.0000000"},
        {"2024-01-01T00:00:00+0000", "2024-01-01 00:00:00.0000000"},
        {"2024-01-01 00:00:00", "2024-01-01 00:00:00.0000000"},
        {"2024-01-01", "2024-01-01 00:00:00.0000000"},
        {"  1970-01-01T00:00:00Z ", "1970-01-01 00:00:00.0000000"},
        {"2024-03-05T12:34:56.5Z", "2024-03-05 12:34:56.5000000"},
        {"2024-03-05T12:34:56.123456789Z", "2024-03-05 12:34:56.1234567"},
        {"2024-03-05T14:34:56+02:00", "2024-03-05 12:34:56.0000000"},
        {"2024-03-05T10:04:56-02:30", "2024-03-05 12:34:56.0000000"},
        {"2024-03-05T14:34:56+02", "2024-03-05 12:34:56.0000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(asText(parseOrigin(c.text)), c.expected);
    }
}

TEST(Origins, FixupGivesTheFormTheParserReads)
{
    EXPECT_EQ(fixupIso8601("2024-01-01T00:00:00Z"), "2024-01-01T00:00:00+0000");
    EXPECT_EQ(fixupIso8601("2024-01-01T00:00:00+00:00"), "2024-01-01T00:00:00+0000");
    EXPECT_EQ(fixupIso8601("2024-01-01 08:00:00.25"), "2024-01-01T08:00:00.25+0000");
}

TEST(Origins, GarbageFailsCleanly)
{
    for (const char* text : {"", "garbage", "2024-13-01T00:00:00Z", "2024-01-01T25:00:00Z",
                             "2024-01-01T00:00:00Zjunk", "01/02/2024", "2024-01-01T00:00"})
        EXPECT_THROW(parseOrigin(text), ParseFailedException) << text;
}

} // namespace
