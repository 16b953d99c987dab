/*
 * Turns ISO 8601 texts written in several ways into one form and parses that into a time point.
 * Texts the normalising step does not recognise pass through it trimmed but otherwise unchanged,
 * which leaves the verdict to the parser.
 */
#include <cctype>
#include <coretypes/exceptions.h>
#include <date/date.h>
#include <opendaq/origin.h>
#include <sstream>

namespace daq {

namespace {

std::string_view trimmed(std::string_view text)
{
    // The cast is needed because std::isspace is undefined for negative char values.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Looks only at the shape; whether month and day exist is left to the parser.
bool isDate(std::string_view text)
{
    return text.size() == 10 && text[4] == '-' && text[7] == '-' && isDigit(text[0]) &&
           isDigit(text[9]);
}

// The zone suffix as "+hhmm"; empty when none was written.
std::string normalisedZone(std::string_view zone)
{
    if (zone == "Z" || zone == "z")
        return "+0000";
    std::string digits;
    // Skips the sign, so the zone must not be empty. "+01:30" becomes "+0130", and "+02" becomes
    // "+0200".
    for (char c : zone.substr(1))
        if (c != ':')
            digits += c;
    if (digits.size() == 2)
        digits += "00";
    return std::string(1, zone.front()) + digits;
}

} // namespace

std::string fixupIso8601(std::string_view origin)
{
    const std::string_view text = trimmed(origin);
    if (isDate(text))
        return std::string(text) + "T00:00:00+0000";
    // 19 is the length of a date and time down to the seconds, as in "2024-01-31T12:00:00".
    if (text.size() < 19 || !isDate(text.substr(0, 10)) ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' '))
        return std::string(text);

    std::string result(text.substr(0, 10));
    result += 'T';
    std::string_view rest = text.substr(11);

    // Time part: up to the zone, keeping at most 7 fractional digits.
    size_t end = 0;
    while (end < rest.size() && (isDigit(rest[end]) || rest[end] == ':'))
        ++end;
    result += rest.substr(0, end);
    if (end < rest.size() && (rest[end] == '.' || rest[end] == ',')) {
        size_t fractionEnd = end + 1;
        while (fractionEnd < rest.size() && isDigit(rest[fractionEnd]))
            ++fractionEnd;
        // ",123456789" becomes ".1234567"; the surplus digits are cut, not rounded.
        const auto fraction = rest.substr(end + 1, std::min<size_t>(fractionEnd - end - 1, 7));
        if (!fraction.empty())
            result += "." + std::string(fraction);
        end = fractionEnd;
    }
    rest = rest.substr(end);
    // A time without a zone is taken as UTC.
    result += rest.empty() ? std::string("+0000") : normalisedZone(rest);
    return result;
}

OriginTimePoint parseOrigin(std::string_view origin)
{
    const std::string fixed = fixupIso8601(origin);
    std::istringstream stream(fixed);
    OriginTimePoint instant;
    stream >> date::parse("%FT%T%z", instant);
    // Looking for the end of the text refuses input with anything left over after a valid time.
    if (stream.fail() || stream.peek() != std::char_traits<char>::eof())
        throw ParseFailedException("\"" + std::string(origin) + "\" is not an ISO 8601 time.");
    return instant;
}

} // namespace daq
