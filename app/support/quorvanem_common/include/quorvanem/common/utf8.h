#pragma once

// Strict UTF-8: bad input is reported with its place, never replaced, so that a
// broken text from a device or a file shows up as an error instead of as
// silently changed characters.

#include <QString>
#include <QStringView>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

enum class Utf8Problem
{
    InvalidByte,   // a byte that cannot start a sequence (stray continuation, 0xC0, 0xF5...)
    Unfinished,    // a sequence cut short by the end of the text or by another byte
    Overlong,      // a longer encoding than the character needs
    Surrogate,     // an encoded UTF-16 surrogate (U+D800..U+DFFF)
    OutOfRange,    // beyond U+10FFFF
    LoneSurrogate, // (encoding only) an unpaired UTF-16 surrogate
};

struct Utf8Fault
{
    Utf8Problem problem;
    std::size_t offset; // byte offset (decoding) or UTF-16 index (encoding)
};

class Utf8Error : public std::runtime_error
{
public:
    explicit Utf8Error(Utf8Fault fault);
    const Utf8Fault& fault() const noexcept { return m_fault; }

private:
    Utf8Fault m_fault;
};

// The first fault of the bytes, or nothing for valid UTF-8.
std::optional<Utf8Fault> findUtf8Fault(std::string_view bytes) noexcept;
inline bool isValidUtf8(std::string_view bytes) noexcept
{
    return !findUtf8Fault(bytes);
}

// Throws Utf8Error on the first fault.
void requireValidUtf8(std::string_view bytes);
QString decodeUtf8(std::string_view bytes);
// Reads up to the terminating NUL; a null pointer gives an empty text.
QString decodeUtf8(const char* zeroTerminated);
std::optional<QString> tryDecodeUtf8(std::string_view bytes);

// Throws Utf8Error (LoneSurrogate) for an unpaired surrogate.
std::string encodeUtf8(QStringView text);

} // namespace common
