#include "quorvanem/common/utf8.h"

#include <cstdint>
#include <cstring>

namespace common {
namespace {

std::string describe(const Utf8Fault& fault)
{
    const auto at = std::to_string(fault.offset);
    switch (fault.problem) {
    case Utf8Problem::InvalidByte:
        return "Invalid UTF-8 byte at offset " + at;
    case Utf8Problem::Unfinished:
        return "Unfinished UTF-8 sequence at offset " + at;
    case Utf8Problem::Overlong:
        return "Overlong UTF-8 encoding at offset " + at;
    case Utf8Problem::Surrogate:
        return "Encoded surrogate in UTF-8 at offset " + at;
    case Utf8Problem::OutOfRange:
        return "UTF-8 character beyond U+10FFFF at offset " + at;
    case Utf8Problem::LoneSurrogate:
        return "Unpaired surrogate at index " + at;
    }
    return "Invalid UTF-8 at offset " + at;
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

Utf8Error::Utf8Error(Utf8Fault fault) : std::runtime_error(describe(fault)), m_fault(fault) {}

std::optional<Utf8Fault> findUtf8Fault(std::string_view bytes) noexcept
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time: the common case for ids and JSON.
        if (i + 8 <= size) {
            std::uint64_t chunk;
            std::memcpy(&chunk, data + i, sizeof chunk);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t codePoint;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else if (lead == 0xC0 || lead == 0xC1) {
            return Utf8Fault{Utf8Problem::Overlong, i};
        } else {
            return Utf8Fault{Utf8Problem::InvalidByte, i};
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= size || !isContinuation(data[i + k]))
                return Utf8Fault{Utf8Problem::Unfinished, i};
            codePoint = (codePoint << 6) | (data[i + k] & 0x3F);
        }
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000))
            return Utf8Fault{Utf8Problem::Overlong, i};
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
            return Utf8Fault{Utf8Problem::Surrogate, i};
        if (codePoint > 0x10FFFF)
            return Utf8Fault{Utf8Problem::OutOfRange, i};
        i += length;
    }
    return std::nullopt;
}

void requireValidUtf8(std::string_view bytes)
{
    if (auto fault = findUtf8Fault(bytes))
        throw Utf8Error(*fault);
}

QString decodeUtf8(std::string_view bytes)
{
    requireValidUtf8(bytes);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString decodeUtf8(const char* zeroTerminated)
{
    if (!zeroTerminated)
        return {};
    return decodeUtf8(std::string_view(zeroTerminated));
}

std::optional<QString> tryDecodeUtf8(std::string_view bytes)
{
    if (findUtf8Fault(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string encodeUtf8(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            throw Utf8Error(Utf8Fault{Utf8Problem::LoneSurrogate, static_cast<std::size_t>(i)});
        }
    }
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace common
