#pragma once

// Date-times with microsecond resolution that are either UTC or local time, as
// the device and the logs exchange them, with ISO 8601 parsing and the two
// text forms the app writes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

using Microseconds = std::chrono::sys_time<std::chrono::microseconds>;

// Broken-down calendar fields in some time zone.
struct DateFields
{
    std::int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59
    int millisecond = 0;
    int microsecond = 0;

    friend bool operator==(const DateFields&, const DateFields&) = default;
};

class DateFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class DateTime
{
public:
    // An instant shown in UTC or in the local time zone of the process.
    static DateTime utc(Microseconds instant) { return DateTime(instant, true); }
    static DateTime local(Microseconds instant) { return DateTime(instant, false); }
    // Throws DateFormatError for fields outside their ranges.
    static DateTime fromUtcFields(const DateFields& fields);
    static DateTime fromLocalFields(const DateFields& fields);
    static DateTime now();

    // ISO 8601 as devices and files write it: "2024-03-05", "2024-03-05 14:07",
    // "2024-03-05T14:07:09.123456", "20240305T140709", with an optional "Z" or
    // offset ("+01:00", "-0130", "+01"), "T" or a blank between date and time,
    // "." or "," before the fraction (digits beyond microseconds are cut off).
    // Without an offset the text is local time; with one the result is UTC.
    // Fields out of range (month 13, February 30, hour 24) are refused rather
    // than rolled over. Throws DateFormatError.
    static DateTime parse(std::string_view text);
    static std::optional<DateTime> tryParse(std::string_view text);

    Microseconds instant() const noexcept { return m_instant; }
    std::int64_t microsecondsSinceEpoch() const noexcept
    {
        return m_instant.time_since_epoch().count();
    }
    bool isUtc() const noexcept { return m_isUtc; }
    DateTime toUtc() const { return DateTime(m_instant, true); }
    DateTime toLocal() const { return DateTime(m_instant, false); }
    // The calendar fields in this value's own zone.
    DateFields fields() const;

    // "2024-03-05 14:07:09.123" (microseconds appended when not zero), with a
    // trailing "Z" for UTC.
    std::string toString() const;
    // "2024-03-05T14:07:09.123" likewise; years outside 0..9999 get six digits
    // and a sign ("+012024").
    std::string toIso8601String() const;

    // Same instant and same zone kind.
    friend bool operator==(const DateTime&, const DateTime&) = default;

private:
    DateTime(Microseconds instant, bool isUtc) : m_instant(instant), m_isUtc(isUtc) {}

    Microseconds m_instant{};
    bool m_isUtc = false;
};

} // namespace common
