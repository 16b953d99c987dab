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
    // Packs the map; the caches of ids without a map entry go.
    FetchDataWire pack(const SignalDataHashMap& map);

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
                   std::int64_t& offset);
    // The entry of this id, made (with its id text) on first use.
    Cached& cached(std::string_view id);

    std::unordered_map<std::string, Cached, Hash, std::equal_to<>> m_caches;
    std::uint64_t m_generation = 0;
    // Kept between fetches, so that a steady poll plans without allocating.
    std::vector<PlanEntry> m_plan;
};

// One signal list encoded for the plug-in, and the caches that go with it.
class FetchSession
{
public:
    // Encodes the ids, or keeps the last encoding when they are unchanged
    // (the plug-in only reorders the pointer array and copies what it keeps).
    ArrayOfStrings request(const QStringList& ids);
    SamplePacker& packer() { return m_packer; }

private:
    QStringList m_ids;
    bool m_encoded = false;
    std::vector<std::string> m_bytes;
    std::vector<char*> m_pointers;
    SamplePacker m_packer;
};

// One fetch: the plug-in's fetch_data over `ids`, then the packing. Every
// block of the call is released on every path. An error record of unknown
// kind throws std::invalid_argument.
OpenDAQResult fetchSamples(native::NativeOpenDAQSupportAppBindings& bindings, AppContext* context,
                           FetchSession& session, const QStringList& ids);

} // namespace bridge::detail
