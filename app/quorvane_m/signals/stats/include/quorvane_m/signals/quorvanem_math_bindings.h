#pragma once

// The statistics workers' binding of the math library. The library is opened
// by file name beside the executable at the first use and each function is
// resolved at its first call, so the app starts and its other parts run
// without it. The records come from the library's header; nothing links it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <quorvanem/math/quorvanem_math.h>
#include <stdexcept>
#include <string>

namespace signals_feature::math {

inline constexpr const char* kMathLibraryFileName = "libquorvanem_math.so";

// The library could not be opened, or a function could not be resolved.
class MathLibraryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The app's result of one window (the library has a record of the same name).
struct Stat
{
    double lastValue = 0.0;
    double min = 0.0;
    double max = 0.0;
    std::optional<double> avg;
    std::optional<double> rms;

    // "lastValue: <lastValue>, min: <min>, max: <max>, avg: <avg>, rms: <rms>"
    std::string toString() const;
};

using WindowWidths = std::array<std::int32_t, QUORVANEM_MATH_WINDOW_COUNT>;

class QuorvanemMathBindings
{
public:
    // A bare file name is looked up beside the executable; a path is used as it stands.
    explicit QuorvanemMathBindings(std::string fileName = kMathLibraryFileName);
    ~QuorvanemMathBindings();
    QuorvanemMathBindings(const QuorvanemMathBindings&) = delete;
    QuorvanemMathBindings& operator=(const QuorvanemMathBindings&) = delete;

    // Each throws MathLibraryError when the library or the function is missing.
    ::Packet_Array packet_array_init(const std::int32_t* windows);
    ::Packet_Array packet_array_init_with_capacity(const std::int32_t* windows,
                                                   std::uint64_t capacity);
    std::uint64_t packet_array_ring_capacity(const std::int32_t* windows, double samplesPerUnit,
                                             std::uint64_t blockDoubles, std::uint64_t maxDoubles);
    void packet_array_set_windows(::Packet_Array* array, const std::int32_t* windows);
    void packet_array_add_packet(::Packet_Array* array, const double* samples, std::size_t n);
    void packet_array_free(::Packet_Array* array);

private:
    void* resolve(const char* name, void*& slot);

    std::string m_fileName;
    void* m_library = nullptr;
    void* m_init = nullptr;
    void* m_initWithCapacity = nullptr;
    void* m_ringCapacity = nullptr;
    void* m_setWindows = nullptr;
    void* m_addPacket = nullptr;
    void* m_free = nullptr;
};

// One worker's packet array on the C heap, with the sample buffer that blocks
// are interleaved into before the library copies them into its ring. Owned by
// one thread.
class PacketArray
{
public:
    // Opens the library if needed and creates the record with all widths off,
    // its ring `ringCapacity` doubles long (0: the library's default).
    explicit PacketArray(QuorvanemMathBindings& bindings, std::uint64_t ringCapacity = 0);
    ~PacketArray();
    PacketArray(const PacketArray&) = delete;
    PacketArray& operator=(const PacketArray&) = delete;

    void setWindows(const WindowWidths& widths);
    // Room for `doubles` interleaved doubles; the buffer only grows, and its
    // contents are not kept across a growth.
    double* reserve(std::size_t doubles);
    // Adds the first `doubles` doubles of the buffer and reads the windows back:
    // one entry per slot that holds a valid statistic, keyed by the slot's width
    // as set (the library's own width field shrinks when its ring drops samples).
    std::map<std::int64_t, Stat> addReserved(std::size_t doubles);
    // Doubles the ring holds.
    std::uint64_t ringCapacity() const { return m_record->ring.capacity; }
    // Takes over the blocks that `older` still keeps, oldest first, under this
    // array's windows, so that a new ring starts with the history of the old one.
    void adoptBlocksOf(const PacketArray& older);

private:
    QuorvanemMathBindings& m_bindings;
    ::Packet_Array* m_record = nullptr;
    double* m_samples = nullptr;
    std::size_t m_capacity = 0;
    WindowWidths m_widths;
};

} // namespace signals_feature::math
