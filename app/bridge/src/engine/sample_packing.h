#pragma once

// The worker's half of the live-sample road: the plug-in's sample map, read
// in place during the call, packed into one FetchDataWire; and the domain
// caches that let a block without domain values repeat the axis of the block
// before it. Worker-only.

#include "plugin/native_bindings.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_result.h"

#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bridge::detail {

struct DomainCache
{
    std::int64_t count = 0;
    bool uniform = false;
    double start = 0.0;
    double delta = 1.0;
    // Its size is its capacity; the first explicitCount values are valid.
    std::vector<double> storage;
    std::int64_t explicitCount = 0;

    std::span<const double> xs() const { return {storage.data(), std::size_t(explicitCount)}; }
    void setUniform(std::int64_t n, double newStart, double newDelta);
    void setExplicit(std::span<const double> values);
    void clear();
};

enum class DomainEncoding
{
    int64,
    float64,
    none,
};

struct DomainPlan
{
    bool isExplicit = false;
    double start = 0.0;
    double delta = 1.0;

    friend bool operator==(const DomainPlan&, const DomainPlan&) = default;
};

inline constexpr DomainPlan explicitPlan{true, 0.0, 0.0};
inline constexpr DomainPlan defaultPlan{false, 0.0, 1.0};

// Whether a signal's block of n samples carries a uniform axis or explicit
// domain values; may change the cache.
DomainPlan planDomain(DomainCache& cache, DomainEncoding encoding, bool hasExplicit, bool linear,
                      std::int64_t n, double start, double delta);

// The domain caches between fetches, and the packing of one sample map.
class SamplePacker
{
public:
    // Drops the caches whose ids (UTF-8) are not in `sortedIds`.
    void keepOnly(std::span<const std::string> sortedIds);
    // Packs the map; the caches of ids without a map entry go. Values that the plug-in read
    // into this packer's block (through sink()) are published where they lie; everything else
    // is copied behind them.
    FetchDataWire pack(const SignalDataHashMap& map);

    // For fetch_data_in_place: the block it reserves is the one the next pack publishes.
    SampleBlockSink sink();
    // Forgets the block and what was placed in it, for a fetch whose samples are not packed.
    void dropBlock();

    const DomainCache* cache(std::string_view id) const;
    std::size_t cacheCount() const { return m_caches.size(); }

private:
    struct Cached
    {
        QString id;
        DomainCache cache;
        std::uint64_t seen = 0;
    };
    struct PlanEntry
    {
        DomainEncoding encoding;
        Cached* signal;
        std::size_t nativeIdx;
        DomainPlan plan;
        std::int64_t sampleCount;
        std::int64_t offset;
        std::int64_t domainOffset;
        bool placed;
    };
    // Where the plug-in put the values of one map entry; offset -1: it did not.
    struct Placement
    {
        std::int64_t offset = -1;
        std::int64_t count = 0;
    };
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const noexcept
        {
            return std::hash<std::string_view>{}(id);
        }
    };

    void planEntry(const SignalDataHash& item, std::size_t index, FetchDataWire& wire,
                   std::int64_t& tail);
    // The entry of this id, made (with its id text) on first use.
    Cached& cached(std::string_view id);
    static double* reserveBlock(void* packer, std::size_t count) noexcept;
    static void placeValues(void* packer, std::size_t entry, std::size_t offset,
                            std::size_t count) noexcept;

    std::unordered_map<std::string, Cached, Hash, std::equal_to<>> m_caches;
    std::uint64_t m_generation = 0;
    // Kept between fetches, so that a steady poll plans without allocating.
    std::vector<PlanEntry> m_plan;
    // The block of this fetch: its first m_blockUsed doubles are the plug-in's, the rest is
    // room for what pack copies behind them, sized after the previous fetch.
    std::shared_ptr<double[]> m_block;
    std::int64_t m_blockUsed = 0;
    std::int64_t m_blockCapacity = 0;
    std::int64_t m_headroom = 0;
    // By map entry index.
    std::vector<Placement> m_placed;
};

// One signal list encoded for the plug-in, and the caches that go with it.
class FetchSession
{
public:
    // Encodes the ids, or keeps the last encoding when they are unchanged
    // (the plug-in only reorders the pointer array and copies what it keeps).
    ArrayOfStrings request(const QStringList& ids);
    SamplePacker& packer() { return m_packer; }
    // Whether the plug-in reads into the packer's block; asked of the library once.
    bool readsInPlace(native::NativeOpenDAQSupportAppBindings& bindings);

private:
    std::optional<bool> m_inPlace;
    QStringList m_ids;
    bool m_encoded = false;
    std::vector<std::string> m_bytes;
    std::vector<char*> m_pointers;
    SamplePacker m_packer;
};

// One fetch: the plug-in's fetch_data over `ids` (fetch_data_in_place where the library has it,
// so that the groups' values are read once, into the published block), then the packing. Every
// block of the call is released on every path. An error record of unknown
// kind throws std::invalid_argument.
OpenDAQResult fetchSamples(native::NativeOpenDAQSupportAppBindings& bindings, AppContext* context,
                           FetchSession& session, const QStringList& ids);

} // namespace bridge::detail
