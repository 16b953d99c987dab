/*
 * Computes interface ids as constants: fromName hashes the DNS namespace followed by the interface
 * name and its suffix, stamps the version and variant bits, and splits the first 16 of the 20
 * digest bytes into the fields. Equal names therefore give equal ids in every build. data4AsUInt64
 * and fromParts take an id apart and put it together again by copying raw bytes, so the 64-bit
 * word depends on the machine's byte order.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace daq {

namespace detail {

// bits must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
constexpr uint32_t rotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// SHA-1 evaluated at compile time, so that every interface id is a constant.
constexpr std::array<uint8_t, 20> sha1(std::string_view prefix, std::string_view text)
{
    constexpr size_t maxBlocks = 8;
    const size_t length = prefix.size() + text.size();
    // The text is followed by the byte 0x80 and an 8-byte length, so 9 more bytes must fit: 55
    // bytes give 63 / 64 + 1 = 1 block, 56 give 64 / 64 + 1 = 2. With eight blocks, prefix and
    // text together may have at most 503 bytes.
    const size_t blockCount = (length + 8) / 64 + 1;
    std::array<uint8_t, maxBlocks * 64> message{};
    for (size_t i = 0; i < prefix.size(); ++i)
        message[i] = static_cast<uint8_t>(prefix[i]);
    for (size_t i = 0; i < text.size(); ++i)
        message[prefix.size() + i] = static_cast<uint8_t>(text[i]);
    message[length] = 0x80;
    const uint64_t bitLength = static_cast<uint64_t>(length) * 8;
    // The bit length goes big-endian into the last 8 bytes of the last block; the zeros the array
    // started with form the padding before it.
    for (size_t i = 0; i < 8; ++i)
        message[blockCount * 64 - 1 - i] = static_cast<uint8_t>(bitLength >> (8 * i));

    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    for (size_t block = 0; block < blockCount; ++block) {
        uint32_t w[80]{};
        for (size_t t = 0; t < 16; ++t) {
            const size_t at = block * 64 + t * 4;
            w[t] = (uint32_t{message[at]} << 24) | (uint32_t{message[at + 1]} << 16) |
                   (uint32_t{message[at + 2]} << 8) | uint32_t{message[at + 3]};
        }
        for (size_t t = 16; t < 80; ++t)
            w[t] = rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (size_t t = 0; t < 80; ++t) {
            uint32_t f = 0;
            uint32_t k = 0;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            const uint32_t next = rotateLeft(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = rotateLeft(b, 30);
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }

    std::array<uint8_t, 20> digest{};
    // Each word is written high byte first: i = 5 takes h[1] shifted right by 16, its second byte.
    for (size_t i = 0; i < 20; ++i)
        digest[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// The DNS namespace of RFC 4122, in network byte order.
inline constexpr char dnsNamespace[] =
    "\x6b\xa7\xb8\x10\x9d\xad\x11\xd1\x80\xb4\x00\xc0\x4f\xd4\x30\xc8";

} // namespace detail

// An interface id: the version-5 UUID of "<InterfaceName>.daq" in the DNS namespace, laid out
// as Data1, Data2, Data3 (host order) and the last eight UUID bytes as they stand.
struct IntfID
{
    uint32_t Data1{};
    uint16_t Data2{};
    uint16_t Data3{};
    std::array<uint8_t, 8> Data4{};

    static constexpr IntfID fromName(std::string_view interfaceName)
    {
        // interfaceName may have at most 124 characters, since the suffix takes the other 4.
        char name[128]{};
        size_t length = 0;
        for (char c : interfaceName)
            name[length++] = c;
        for (char c : std::string_view(".daq"))
            name[length++] = c;
        // The length 16 is spelled out because the namespace contains a zero byte, where a scan
        // for the terminator would stop early.
        auto hash = detail::sha1(std::string_view(detail::dnsNamespace, 16),
                                 std::string_view(name, length));
        // The high four bits become the version, e.g. 0x3A turns into 0x5A; below, the top two
        // bits become the variant, e.g. 0x17 turns into 0x97.
        hash[6] = static_cast<uint8_t>((hash[6] & 0x0F) | 0x50);
        hash[8] = static_cast<uint8_t>((hash[8] & 0x3F) | 0x80);

        IntfID id;
        id.Data1 = (uint32_t{hash[0]} << 24) | (uint32_t{hash[1]} << 16) |
                   (uint32_t{hash[2]} << 8) | uint32_t{hash[3]};
        id.Data2 = static_cast<uint16_t>((hash[4] << 8) | hash[5]);
        id.Data3 = static_cast<uint16_t>((hash[6] << 8) | hash[7]);
        for (size_t i = 0; i < 8; ++i)
            id.Data4[i] = hash[8 + i];
        return id;
    }

    // Data4 read as one 64-bit word, the form the C bindings carry.
    uint64_t data4AsUInt64() const
    {
        uint64_t value = 0;
        std::memcpy(&value, Data4.data(), sizeof(value));
        return value;
    }

    static IntfID fromParts(uint32_t data1, uint16_t data2, uint16_t data3, uint64_t data4)
    {
        IntfID id{data1, data2, data3, {}};
        std::memcpy(id.Data4.data(), &data4, sizeof(data4));
        return id;
    }

    // Canonical text, e.g. "9c911f6d-1664-5aa2-97bd-90fe3143e881".
    std::string toString() const;

    friend constexpr bool operator==(const IntfID&, const IntfID&) = default;
};

static_assert(sizeof(IntfID) == 16, "IntfID crosses the C bindings as 16 bytes");

} // namespace daq
