#include "quorvanem/common/date_time.h"

#include <cerrno>
#include <ctime>

namespace common {
namespace {

using std::int64_t;

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
// About 275,000 years either side of 1970, well inside 64-bit microseconds.
constexpr int64_t kLimitMicros = 8'640'000'000'000'000'000LL;

int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = floorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;
    const int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(int64_t days, DateFields& out)
{
    days += 719468;
    const int64_t era = floorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    out.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    out.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    out.year = yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0);
}

bool isLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int64_t year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

void checkFields(const DateFields& f)
{
    const bool valid = f.month >= 1 && f.month <= 12 && f.day >= 1 &&
                       f.day <= daysInMonth(f.year, f.month) && f.hour >= 0 && f.hour <= 23 &&
                       f.minute >= 0 && f.minute <= 59 && f.second >= 0 && f.second <= 59 &&
                       f.millisecond >= 0 && f.millisecond <= 999 && f.microsecond >= 0 &&
                       f.microsecond <= 999 && f.year > -300000 && f.year < 300000;
    if (!valid)
        throw DateFormatError("Date-time fields out of range");
}

Microseconds checkedInstant(int64_t micros)
{
    if (micros > kLimitMicros || micros < -kLimitMicros)
        throw DateFormatError("Date-time out of range");
    return Microseconds(std::chrono::microseconds(micros));
}

int64_t subSecondMicros(const DateFields& f)
{
    return f.millisecond * 1000 + f.microsecond;
}

int64_t utcMicrosOf(const DateFields& f)
{
    const int64_t seconds = (f.hour * 60 + f.minute) * 60 + f.second;
    return daysFromCivil(f.year, f.month, f.day) * kMicrosPerDay + seconds * kMicrosPerSecond +
           subSecondMicros(f);
}

void splitSubSecond(int64_t micros, DateFields& out)
{
    const int64_t sub = micros - floorDiv(micros, kMicrosPerSecond) * kMicrosPerSecond;
    out.millisecond = static_cast<int>(sub / 1000);
    out.microsecond = static_cast<int>(sub % 1000);
}

std::string paddedNumber(int64_t value, int width)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return (value < 0 ? "-" : "") + digits;
}

std::string sixDigitYear(int64_t year)
{
    return (year < 0 ? "-" : "+") + paddedNumber(year < 0 ? -year : year, 6);
}

std::string formatted(const DateTime& value, char separator, bool wideYears)
{
    const DateFields f = value.fields();
    std::string out =
        wideYears && (f.year < 0 || f.year > 9999) ? sixDigitYear(f.year) : paddedNumber(f.year, 4);
    out += '-';
    out += paddedNumber(f.month, 2);
    out += '-';
    out += paddedNumber(f.day, 2);
    out += separator;
    out += paddedNumber(f.hour, 2);
    out += ':';
    out += paddedNumber(f.minute, 2);
    out += ':';
    out += paddedNumber(f.second, 2);
    out += '.';
    out += paddedNumber(f.millisecond, 3);
    if (f.microsecond != 0)
        out += paddedNumber(f.microsecond, 3);
    if (value.isUtc())
        out += 'Z';
    return out;
}

// A hand-written reader of the accepted ISO 8601 subset; a regular expression
// would cost more than the whole parse.
class Iso8601Reader
{
public:
    explicit Iso8601Reader(std::string_view text) : m_text(text) {}

    bool read(DateFields& fields, std::optional<int>& offsetMinutes)
    {
        std::size_t pos = 0;
        bool negativeYear = false;
        if (pos < m_text.size() && (m_text[pos] == '+' || m_text[pos] == '-')) {
            negativeYear = m_text[pos] == '-';
            ++pos;
        }
        std::size_t run = 0;
        while (pos + run < m_text.size() && isDigit(m_text[pos + run]))
            ++run;
        // The year takes four to six digits; the compact form "20240305" needs
        // the longest choice that still leaves a valid rest.
        for (std::size_t yearDigits = 6; yearDigits >= 4; --yearDigits) {
            if (yearDigits > run)
                continue;
            DateFields candidate;
            std::optional<int> offset;
            candidate.year = number(pos, yearDigits);
            if (negativeYear)
                candidate.year = -candidate.year;
            if (readAfterYear(pos + yearDigits, candidate, offset)) {
                fields = candidate;
                offsetMinutes = offset;
                return true;
            }
        }
        return false;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool digitsAt(std::size_t pos, std::size_t count) const
    {
        if (pos + count > m_text.size())
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            if (!isDigit(m_text[pos + i]))
                return false;
        }
        return true;
    }

    int64_t number(std::size_t pos, std::size_t count) const
    {
        int64_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = value * 10 + (m_text[pos + i] - '0');
        return value;
    }

    bool at(std::size_t pos, char c) const { return pos < m_text.size() && m_text[pos] == c; }

    // Two digits, optionally preceded by `separator`.
    bool twoDigits(std::size_t& pos, char separator, int& out) const
    {
        std::size_t p = pos;
        if (at(p, separator))
            ++p;
        if (!digitsAt(p, 2))
            return false;
        out = static_cast<int>(number(p, 2));
        pos = p + 2;
        return true;
    }

    bool readAfterYear(std::size_t pos, DateFields& f, std::optional<int>& offset) const
    {
        if (!twoDigits(pos, '-', f.month) || !twoDigits(pos, '-', f.day))
            return false;
        if (pos == m_text.size())
            return true;
        if (!at(pos, ' ') && !at(pos, 'T'))
            return false;
        ++pos;
        if (!digitsAt(pos, 2))
            return false;
        f.hour = static_cast<int>(number(pos, 2));
        pos += 2;
        if (twoDigits(pos, ':', f.minute) && twoDigits(pos, ':', f.second) &&
            (at(pos, '.') || at(pos, ','))) {
            ++pos;
            std::size_t run = 0;
            while (digitsAt(pos + run, 1))
                ++run;
            if (run == 0)
                return false;
            int64_t micros = 0;
            for (std::size_t i = 0; i < 6; ++i)
                micros = micros * 10 + (i < run ? m_text[pos + i] - '0' : 0);
            f.millisecond = static_cast<int>(micros / 1000);
            f.microsecond = static_cast<int>(micros % 1000);
            pos += run;
        }
        return readOffset(pos, offset);
    }

    bool readOffset(std::size_t pos, std::optional<int>& offset) const
    {
        if (pos == m_text.size())
            return true;
        if (at(pos, ' '))
            ++pos;
        if (at(pos, 'Z') || at(pos, 'z')) {
            offset = 0;
            return pos + 1 == m_text.size();
        }
        if (!at(pos, '+') && !at(pos, '-'))
            return false;
        const int sign = at(pos, '-') ? -1 : 1;
        ++pos;
        int hours = 0;
        int minutes = 0;
        if (!digitsAt(pos, 2))
            return false;
        hours = static_cast<int>(number(pos, 2));
        pos += 2;
        if (pos != m_text.size() && !twoDigits(pos, ':', minutes))
            return false;
        if (pos != m_text.size() || hours > 23 || minutes > 59)
            return false;
        offset = sign * (hours * 60 + minutes);
        return true;
    }

    std::string_view m_text;
};

} // namespace

DateTime DateTime::fromUtcFields(const DateFields& fields)
{
    checkFields(fields);
    return utc(checkedInstant(utcMicrosOf(fields)));
}

DateTime DateTime::fromLocalFields(const DateFields& fields)
{
    checkFields(fields);
    std::tm broken{};
    broken.tm_year = static_cast<int>(fields.year - 1900);
    broken.tm_mon = fields.month - 1;
    broken.tm_mday = fields.day;
    broken.tm_hour = fields.hour;
    broken.tm_min = fields.minute;
    broken.tm_sec = fields.second;
    broken.tm_isdst = -1;
    errno = 0;
    const std::time_t seconds = std::mktime(&broken);
    if (seconds == static_cast<std::time_t>(-1) && errno != 0)
        throw DateFormatError("Local date-time out of range");
    return local(
        checkedInstant(static_cast<int64_t>(seconds) * kMicrosPerSecond + subSecondMicros(fields)));
}

DateTime DateTime::now()
{
    return local(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

DateTime DateTime::parse(std::string_view text)
{
    DateFields fields;
    std::optional<int> offsetMinutes;
    if (!Iso8601Reader(text).read(fields, offsetMinutes))
        throw DateFormatError("Invalid date format: " + std::string(text));
    try {
        if (!offsetMinutes)
            return fromLocalFields(fields);
        checkFields(fields);
        return utc(
            checkedInstant(utcMicrosOf(fields) - int64_t{*offsetMinutes} * 60 * kMicrosPerSecond));
    } catch (const DateFormatError&) {
        throw DateFormatError("Invalid date: " + std::string(text));
    }
}

std::optional<DateTime> DateTime::tryParse(std::string_view text)
{
    try {
        return parse(text);
    } catch (const DateFormatError&) {
        return std::nullopt;
    }
}

DateFields DateTime::fields() const
{
    const int64_t micros = microsecondsSinceEpoch();
    DateFields out;
    splitSubSecond(micros, out);
    const int64_t seconds = floorDiv(micros, kMicrosPerSecond);
    if (m_isUtc) {
        const int64_t days = floorDiv(seconds, 86'400);
        const int64_t secondOfDay = seconds - days * 86'400;
        civilFromDays(days, out);
        out.hour = static_cast<int>(secondOfDay / 3600);
        out.minute = static_cast<int>(secondOfDay / 60 % 60);
        out.second = static_cast<int>(secondOfDay % 60);
        return out;
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm broken{};
    localtime_r(&time, &broken);
    out.year = int64_t{broken.tm_year} + 1900;
    out.month = broken.tm_mon + 1;
    out.day = broken.tm_mday;
    out.hour = broken.tm_hour;
    out.minute = broken.tm_min;
    out.second = broken.tm_sec;
    return out;
}

std::string DateTime::toString() const
{
    return formatted(*this, ' ', false);
}

std::string DateTime::toIso8601String() const
{
    return formatted(*this, 'T', true);
}

} // namespace common
