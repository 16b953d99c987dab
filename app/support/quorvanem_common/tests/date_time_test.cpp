#include "quorvanem/common/date_time.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using common::DateFields;
using common::DateTime;

// Central European time with summer time, as a POSIX rule so that no zone
// database is needed.
class DateTimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            m_previous = tz;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override
    {
        if (m_previous)
            setenv("TZ", m_previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_previous;
};

struct ParseCase
{
    const char* text;
    const char* shown;    // toString()
    const char* isoShown; // toIso8601String()
};

class DateTimeParsing : public DateTimeTest, public testing::WithParamInterface<ParseCase>
{};

TEST_P(DateTimeParsing, ReadsIsoTextsAndShowsThem)
{
    const auto& [text, shown, isoShown] = GetParam();
    const DateTime value = DateTime::parse(text);
    EXPECT_EQ(value.toString(), shown) << text;
    EXPECT_EQ(value.toIso8601String(), isoShown) << text;
    EXPECT_EQ(DateTime::parse(value.toIso8601String()), value) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DateTimeParsing,
    testing::Values(
        // Without offset: local time, shown as written.
        ParseCase{"2024-03-05", "2024-03-05 00:00:00.000", "2024-03-05T00:00:00.000"},
        ParseCase{"2024-03-05 14:07", "2024-03-05 14:07:00.000", "2024-03-05T14:07:00.000"},
        ParseCase{"2024-03-05T14:07:09", "2024-03-05 14:07:09.000", "2024-03-05T14:07:09.000"},
        ParseCase{"2024-07-05T14:07:09.5", "2024-07-05 14:07:09.500", "2024-07-05T14:07:09.500"},
        ParseCase{"2024-03-05T14:07:09.123456789", "2024-03-05 14:07:09.123456",
                  "2024-03-05T14:07:09.123456"},
        ParseCase{"2024-03-05T14:07:09,25", "2024-03-05 14:07:09.250", "2024-03-05T14:07:09.250"},
        ParseCase{"20240305T140709", "2024-03-05 14:07:09.000", "2024-03-05T14:07:09.000"},
        ParseCase{"20240305", "2024-03-05 00:00:00.000", "2024-03-05T00:00:00.000"},
        ParseCase{"2024-03-05T14", "2024-03-05 14:00:00.000", "2024-03-05T14:00:00.000"},
        // With "Z" or an offset: UTC.
        ParseCase{"2024-03-05T14:07:09Z", "2024-03-05 14:07:09.000Z", "2024-03-05T14:07:09.000Z"},
        ParseCase{"2024-03-05T14:07:09.000001z", "2024-03-05 14:07:09.000001Z",
                  "2024-03-05T14:07:09.000001Z"},
        ParseCase{"2024-03-05T14:07:09+02:00", "2024-03-05 12:07:09.000Z",
                  "2024-03-05T12:07:09.000Z"},
        ParseCase{"2024-03-05T01:00:00-0530", "2024-03-05 06:30:00.000Z",
                  "2024-03-05T06:30:00.000Z"},
        ParseCase{"2024-03-05T00:30+01", "2024-03-04 23:30:00.000Z", "2024-03-04T23:30:00.000Z"},
        ParseCase{"2024-03-05 14:07:09 Z", "2024-03-05 14:07:09.000Z", "2024-03-05T14:07:09.000Z"},
        ParseCase{"2024-02-29T00:00:00Z", "2024-02-29 00:00:00.000Z", "2024-02-29T00:00:00.000Z"},
        ParseCase{"1969-12-31T23:59:59.999Z", "1969-12-31 23:59:59.999Z",
                  "1969-12-31T23:59:59.999Z"},
        ParseCase{"0099-01-01T00:00:00Z", "0099-01-01 00:00:00.000Z", "0099-01-01T00:00:00.000Z"},
        ParseCase{"-0001-06-01T00:00:00Z", "-0001-06-01 00:00:00.000Z",
                  "-000001-06-01T00:00:00.000Z"},
        ParseCase{"+012024-01-02T00:00:00Z", "12024-01-02 00:00:00.000Z",
                  "+012024-01-02T00:00:00.000Z"}));

TEST_F(DateTimeTest, LocalTextsAreLocalInstants)
{
    const DateTime winter = DateTime::parse("2024-01-15T12:00:00");
    EXPECT_FALSE(winter.isUtc());
    EXPECT_EQ(winter.toUtc().toString(), "2024-01-15 11:00:00.000Z");
    const DateTime summer = DateTime::parse("2024-07-15T12:00:00");
    EXPECT_EQ(summer.toUtc().toString(), "2024-07-15 10:00:00.000Z");
    EXPECT_EQ(DateTime::parse("2024-07-15T10:00:00Z").toLocal().toString(),
              "2024-07-15 12:00:00.000");
    EXPECT_EQ(DateTime::parse("2024-07-15T10:00:00Z").microsecondsSinceEpoch(),
              1721037600LL * 1000000);
}

TEST_F(DateTimeTest, EqualityNeedsTheSameInstantAndZoneKind)
{
    const DateTime utc = DateTime::parse("2024-01-15T11:00:00Z");
    const DateTime local = DateTime::parse("2024-01-15T12:00:00");
    EXPECT_EQ(utc.instant(), local.instant());
    EXPECT_NE(utc, local);
    EXPECT_EQ(utc.toLocal(), local);
}

TEST_F(DateTimeTest, RefusesWhatIsNoDateTime)
{
    for (const char* text : {"",
                             "2024",
                             "2024-3-5",
                             "2024-13-01",
                             "2023-02-29",
                             "2024-04-31",
                             "2024-00-10",
                             "2024-03-05T24:00:00",
                             "2024-03-05T12:60",
                             "2024-03-05T12:00:60",
                             "2024-03-05T",
                             "2024-03-05T1",
                             "2024-03-05T12:00:00.",
                             "2024-03-05T12:00:00+1",
                             "2024-03-05T12:00Zx",
                             "2024-03-05T12:00:00+24:00",
                             "2024-03-05x",
                             " 2024-03-05",
                             "2024-03-05 ",
                             "2024/03/05",
                             "05.03.2024",
                             "2024-03-05T12:00:00 +",
                             "yesterday",
                             "Z"}) {
        EXPECT_FALSE(DateTime::tryParse(text).has_value()) << text;
        EXPECT_THROW(DateTime::parse(text), common::DateFormatError) << text;
    }
}

TEST_F(DateTimeTest, FieldsInEitherZone)
{
    const DateFields fields{2024, 10, 27, 2, 30, 0, 5, 7};
    const DateTime utc = DateTime::fromUtcFields(fields);
    EXPECT_EQ(utc.fields(), fields);
    EXPECT_EQ(utc.toString(), "2024-10-27 02:30:00.005007Z");
    const DateTime local = DateTime::fromLocalFields({2024, 3, 5, 14, 7, 9, 0, 0});
    EXPECT_EQ(local.toIso8601String(), "2024-03-05T14:07:09.000");
    EXPECT_THROW(DateTime::fromUtcFields({2024, 2, 30}), common::DateFormatError);
}

TEST_F(DateTimeTest, NowIsLocalAndCurrent)
{
    const DateTime now = DateTime::now();
    EXPECT_FALSE(now.isUtc());
    const auto seconds = now.microsecondsSinceEpoch() / 1000000;
    EXPECT_LE(std::abs(seconds - static_cast<std::int64_t>(std::time(nullptr))), 2);
}

} // namespace
