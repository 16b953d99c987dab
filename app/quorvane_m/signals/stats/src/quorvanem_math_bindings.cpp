/*
 * Loads a statistics library with dlopen on first use and wraps one of its records.
 * QuorvanemMathBindings opens the library and looks up a function when it is first called, then
 * keeps both; a failure becomes a MathLibraryError. PacketArray owns a library record and a sample
 * buffer: callers set the windows, fill the memory that reserve() returns and call addReserved(),
 * which adds the samples and reads back the statistics per window. Its destructor calls the
 * library, so a PacketArray must not outlive its bindings.
 */
#include "quorvane_m/signals/quorvanem_math_bindings.h"

#include "quorvanem/common/number_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <new>
#include <system_error>

namespace signals_feature::math {

namespace {

std::string optionalNumberText(const std::optional<double>& value)
{
    return value ? common::numberText(*value) : std::string("null");
}

// Beside the executable rather than on the loader's path: that is where the build and the
// installation put the library, and a sanitizer's dlopen wrapper hides the caller's run path.
std::string besideExecutable(const std::string& fileName)
{
    if (fileName.find('/') != std::string::npos)
        return fileName;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return fileName;
    return (executable.parent_path() / fileName).string();
}

// dlsym gives an untyped address, so the Function type named in a wrapper must match the library's
// C signature; the compiler cannot check that.
template <typename Function>
Function as(void* address)
{
    return reinterpret_cast<Function>(address);
}

} // namespace

std::string Stat::toString() const
{
    return "lastValue: " + common::numberText(lastValue) + ", min: " + common::numberText(min) +
           ", max: " + common::numberText(max) + ", avg: " + optionalNumberText(avg) +
           ", rms: " + optionalNumberText(rms);
}

QuorvanemMathBindings::QuorvanemMathBindings(std::string fileName) : m_fileName(std::move(fileName))
{}

QuorvanemMathBindings::~QuorvanemMathBindings()
{
    if (m_library != nullptr)
        dlclose(m_library);
}

void* QuorvanemMathBindings::resolve(const char* name, void*& slot)
{
    if (slot != nullptr)
        return slot;
    if (m_library == nullptr) {
        // Clears an earlier error, so that the reason read below belongs to this dlopen.
        dlerror();
        const std::string path = besideExecutable(m_fileName);
        // RTLD_NOW makes unresolved symbols fail here rather than in a later call, and RTLD_LOCAL
        // keeps the library's symbols from libraries loaded afterwards.
        m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_library == nullptr) {
            const char* reason = dlerror();
            throw MathLibraryError("Failed to open " + path + ": " +
                                   (reason != nullptr ? reason : "unknown error"));
        }
    }
    dlerror();
    // slot refers to the caller's member, so the address is kept there for later calls; a failed
    // lookup leaves it null and the next call tries again.
    slot = dlsym(m_library, name);
    if (slot == nullptr) {
        const char* reason = dlerror();
        throw MathLibraryError("Failed to resolve " + std::string(name) + ": " +
                               (reason != nullptr ? reason : "unknown error"));
    }
    return slot;
}

::Packet_Array QuorvanemMathBindings::packet_array_init(const std::int32_t* windows)
{
    using Function = ::Packet_Array (*)(const std::int32_t*);
    return as<Function>(resolve("packet_array_init", m_init))(windows);
}

::Packet_Array QuorvanemMathBindings::packet_array_init_with_capacity(const std::int32_t* windows,
                                                                      std::uint64_t capacity)
{
    using Function = ::Packet_Array (*)(const std::int32_t*, std::uint64_t);
    return as<Function>(resolve("packet_array_init_with_capacity", m_initWithCapacity))(windows,
                                                                                        capacity);
}

std::uint64_t QuorvanemMathBindings::packet_array_ring_capacity(const std::int32_t* windows,
                                                                double samplesPerUnit,
                                                                std::uint64_t blockDoubles,
                                                                std::uint64_t maxDoubles)
{
    using Function = std::uint64_t (*)(const std::int32_t*, double, std::uint64_t, std::uint64_t);
    return as<Function>(resolve("packet_array_ring_capacity", m_ringCapacity))(
        windows, samplesPerUnit, blockDoubles, maxDoubles);
}

void QuorvanemMathBindings::packet_array_set_windows(::Packet_Array* array,
                                                     const std::int32_t* windows)
{
    using Function = void (*)(::Packet_Array*, const std::int32_t*);
    as<Function>(resolve("packet_array_set_windows", m_setWindows))(array, windows);
}

void QuorvanemMathBindings::packet_array_add_packet(::Packet_Array* array, const double* samples,
                                                    std::size_t n)
{
    using Function = void (*)(::Packet_Array*, const double*, std::uint64_t);
    as<Function>(resolve("packet_array_add_packet", m_addPacket))(array, samples, n);
}

void QuorvanemMathBindings::packet_array_free(::Packet_Array* array)
{
    using Function = void (*)(::Packet_Array*);
    as<Function>(resolve("packet_array_free", m_free))(array);
}

PacketArray::PacketArray(QuorvanemMathBindings& bindings, std::uint64_t ringCapacity)
    : m_bindings(bindings)
{
    // A width of -1 marks a slot as unused; addReserved() passes over widths of 0 or less.
    m_widths.fill(-1);
    const ::Packet_Array initial =
        ringCapacity == 0
            ? m_bindings.packet_array_init(m_widths.data())
            : m_bindings.packet_array_init_with_capacity(m_widths.data(), ringCapacity);
    // The record comes back by value and is copied byte by byte to the heap, which gives later
    // calls one fixed address.
    m_record = static_cast<::Packet_Array*>(std::malloc(sizeof(::Packet_Array)));
    if (m_record == nullptr) {
        ::Packet_Array orphan = initial;
        // No destructor runs for an object whose constructor throws, so the library's part is
        // released here, through a copy that is not const.
        m_bindings.packet_array_free(&orphan);
        throw std::bad_alloc();
    }
    std::memcpy(m_record, &initial, sizeof(::Packet_Array));
}

PacketArray::~PacketArray()
{
    try {
        m_bindings.packet_array_free(m_record);
    } catch (...) {
        // The library was open when the record was made, so the function resolves.
    }
    std::free(m_record);
    std::free(m_samples);
}

void PacketArray::setWindows(const WindowWidths& widths)
{
    m_widths = widths;
    m_bindings.packet_array_set_windows(m_record, m_widths.data());
}

// Hands out memory for at least this many doubles; growing it discards the old contents and makes
// pointers from earlier calls invalid.
double* PacketArray::reserve(std::size_t doubles)
{
    if (m_capacity < doubles) {
        std::free(m_samples);
        m_samples = nullptr;
        // Zeroed before malloc so that, if that fails, the next call allocates again and does not
        // take the null buffer for a large enough one.
        m_capacity = 0;
        m_samples = static_cast<double*>(std::malloc(doubles * sizeof(double)));
        if (m_samples == nullptr)
            throw std::bad_alloc();
        m_capacity = doubles;
    }
    return m_samples;
}

// Replays the blocks of the older array into this one in index order. The older array must stay
// alive meanwhile, since its memory is read directly.
void PacketArray::adoptBlocksOf(const PacketArray& older)
{
    const ::Packet_Array& record = *older.m_record;
    for (std::uint64_t i = 0; record.packets != nullptr && i < record.count; ++i) {
        const ::Packet& block = record.packets[i];
        // A block without samples is kept by the library but holds nothing to carry over.
        if (block.data != nullptr && block.length >= 2)
            m_bindings.packet_array_add_packet(m_record, block.data, block.length);
    }
}

// reserve() must have been called for at least this many doubles and the memory filled. Results
// are keyed by width, so if two slots had the same width, the later one would win.
std::map<std::int64_t, Stat> PacketArray::addReserved(std::size_t doubles)
{
    m_bindings.packet_array_add_packet(m_record, m_samples, doubles);
    std::map<std::int64_t, Stat> result;
    for (std::size_t slot = 0; slot < m_widths.size(); ++slot) {
        const ::Stat& stat = m_record->stats[slot];
        if (stat.valid == 0 || m_widths[slot] <= 0)
            continue;
        Stat value{.lastValue = stat.last, .min = stat.min, .max = stat.max, .avg = {}, .rms = {}};
        // Without samples avg and rms stay empty, which avoids a division by zero. For the values
        // 3 and 4 the sum is 7 and the squares add up to 25, so avg is 3.5 and rms about 3.54.
        if (stat.count != 0) {
            const auto count = static_cast<double>(stat.count);
            value.avg = stat.sum / count;
            value.rms = std::sqrt(stat.sum_squares / count);
        }
        result[m_widths[slot]] = value;
    }
    return result;
}

} // namespace signals_feature::math
