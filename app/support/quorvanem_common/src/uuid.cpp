#include "quorvanem/common/uuid.h"

#include <QRandomGenerator>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace common {

namespace {

// 100 ns intervals between 1582-10-15 and 1970-01-01.
constexpr std::uint64_t kGregorianOffset = 0x01B21DD213814000ULL;

struct UuidSource
{
    std::mutex mutex;
    std::uint64_t lastTicks = 0;
    std::uint16_t clockSequence = 0;
    std::array<std::uint8_t, 6> node{};

    UuidSource()
    {
        auto& random = *QRandomGenerator::system();
        clockSequence = static_cast<std::uint16_t>(random.generate() & 0x3FFF);
        const std::uint64_t bits = random.generate64();
        for (std::size_t i = 0; i < node.size(); ++i)
            node[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        // A random node must not pass for a network card's address.
        node[0] |= 0x01;
    }
};

UuidSource& source()
{
    static UuidSource instance;
    return instance;
}

} // namespace

std::string newUuidV1()
{
    auto& from = source();
    std::uint64_t ticks = 0;
    std::uint16_t sequence = 0;
    {
        const std::lock_guard lock(from.mutex);
        const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        ticks = static_cast<std::uint64_t>(since.count() / 100) + kGregorianOffset;
        // Same tick or a clock set back: step on, so ids stay distinct.
        if (ticks <= from.lastTicks)
            ticks = from.lastTicks + 1;
        from.lastTicks = ticks;
        sequence = from.clockSequence;
    }
    const auto timeLow = static_cast<std::uint32_t>(ticks & 0xFFFFFFFF);
    const auto timeMid = static_cast<std::uint16_t>((ticks >> 32) & 0xFFFF);
    const auto timeHigh = static_cast<std::uint16_t>(((ticks >> 48) & 0x0FFF) | 0x1000);
    const auto clockSeq = static_cast<std::uint16_t>((sequence & 0x3FFF) | 0x8000);
    const auto& n = from.node;
    std::array<char, 37> text{};
    std::snprintf(text.data(), text.size(), "%08x-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x", timeLow,
                  timeMid, timeHigh, clockSeq, n[0], n[1], n[2], n[3], n[4], n[5]);
    return std::string(text.data(), 36);
}

} // namespace common
