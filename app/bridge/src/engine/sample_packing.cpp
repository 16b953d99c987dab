/*
 * Turns the signal map of a native fetch into one block of doubles plus slices that tell where
 * each signal's samples and domain values lie. fetchSamples drives a fetch: the session supplies
 * the encoded ids, the packer may offer a sink through which values are written straight into its
 * block, and pack then plans the entries and copies what is not yet in place. Values read in place
 * stay at the front and copies go behind them. A cache per signal remembers the last domain, so
 * that a later entry without domain data can reuse it. A block belongs to one fetch and is given
 * up after it.
 */
#include "engine/sample_packing.h"

#include <QDebug>
#include <algorithm>
#include <cstring>
#include <optional>
#include <quorvanem/common/utf8.h>

namespace bridge::detail {

namespace {

// The bytes after the first "/" at position 1 or later, as stripFirstPathSegment.
std::string_view strippedKey(std::string_view key)
{
    // The search starts at 1 so that a leading slash does not count as the separator:
    // "/dev/io/ai0" gives "io/ai0", "dev/ai0" gives "ai0", and "/dev" stays whole.
    const auto separator = key.empty() ? std::string_view::npos : key.find('/', 1);
    return separator == std::string_view::npos ? key : key.substr(separator + 1);
}

bool aligned(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer) % alignof(double) == 0;
}

// A non-empty array must have an aligned data pointer; the copy could not survive another.
bool readable(const DynamicArray& array)
{
    return array.count == 0 || (array.data.doubles != nullptr && aligned(array.data.doubles));
}

// Strings cannot serve as a domain; they and values outside the enum give nullopt, and planEntry
// then skips the entry.
std::optional<DomainEncoding> encodingOf(DynamicArrayTypeEnum type)
{
    switch (type) {
    case DynamicArrayTypeEnum::DM_LONG_LONG:
        return DomainEncoding::int64;
    case DynamicArrayTypeEnum::DM_DOUBLE:
        return DomainEncoding::float64;
    case DynamicArrayTypeEnum::DM_NONE:
        return DomainEncoding::none;
    case DynamicArrayTypeEnum::DM_STRING:
        break;
    }
    return std::nullopt;
}

bool knownType(DynamicArrayTypeEnum type)
{
    // Compared as unsigned numbers, so a negative or too large value from the native side is
    // refused before anything is read by its type.
    return static_cast<std::uint32_t>(type) <=
           static_cast<std::uint32_t>(DynamicArrayTypeEnum::DM_STRING);
}

// The texts of a string entry; none when one is not valid UTF-8.
std::optional<QStringList> textsOf(const DynamicArray& values)
{
    QStringList texts;
    for (std::size_t i = 0; i < values.count; ++i) {
        // Null texts are skipped, so positions in the result need not match those in the array.
        const char* text = values.data.strings[i];
        if (text == nullptr)
            continue;
        auto decoded = common::tryDecodeUtf8(std::string_view(text));
        if (!decoded)
            return std::nullopt;
        texts.append(std::move(*decoded));
    }
    return texts;
}

// Releases the error list on every path out of a fetch.
class ErrorListRelease
{
public:
    ErrorListRelease(native::NativeOpenDAQSupportAppBindings& bindings,
                     Multi_Reader_Error_List& list)
        : m_bindings(bindings), m_list(list)
    {}
    ~ErrorListRelease() { m_bindings.free_multi_reader_error_list(&m_list); }
    ErrorListRelease(const ErrorListRelease&) = delete;
    ErrorListRelease& operator=(const ErrorListRelease&) = delete;

private:
    native::NativeOpenDAQSupportAppBindings& m_bindings;
    Multi_Reader_Error_List& m_list;
};

// Gathers the ids of the faulty signals of all errors into a wire that carries no samples. Either
// array may be null, which counts as empty.
FetchDataWire faultyWire(native::NativeOpenDAQSupportAppBindings& bindings,
                         const Multi_Reader_Error_List& errors)
{
    FetchDataWire wire;
    wire.hasError = true;
    for (std::size_t i = 0; errors.errors != nullptr && i < errors.count; ++i) {
        const auto& error = errors.errors[i];
        const auto kind = static_cast<std::uint32_t>(error.type);
        qDebug().noquote() << "nativeError type: " + QString::number(kind);
        native::fromValue<Multi_Reader_Error_Enum>(kind);
        const auto& faulty = error.error.faulty_signals;
        for (std::size_t j = 0; faulty.signal_ids != nullptr && j < faulty.count; ++j)
            wire.faulty.append(native::fStringToString(bindings, &faulty.signal_ids[j]));
    }
    return wire;
}

} // namespace

// Remembers a domain given by start and step. Setting explicitCount to 0 keeps older explicit
// values from being replayed, though their storage stays for reuse.
void DomainCache::setUniform(std::int64_t n, double newStart, double newDelta)
{
    count = n;
    uniform = true;
    start = newStart;
    delta = newDelta;
    explicitCount = 0;
}

void DomainCache::setExplicit(std::span<const double> values)
{
    const auto n = values.size();
    if (storage.size() < n) {
        // Growth is by doubling: with room for 100 and 250 values to store, the capacity goes 100,
        // 200, 400. The first use takes exactly the size needed. The old values are not carried
        // over, as the copy below overwrites what counts.
        std::size_t capacity = storage.empty() ? n : storage.size();
        while (capacity < n)
            capacity *= 2;
        storage = std::vector<double>(capacity);
    }
    std::copy(values.begin(), values.end(), storage.begin());
    explicitCount = std::int64_t(n);
    count = std::int64_t(n);
    uniform = false;
}

void DomainCache::clear()
{
    count = 0;
    uniform = false;
    explicitCount = 0;
}

// Decides whether an entry's domain is sent value by value or as start and step, and updates the
// cache on the way. Without domain data the remembered domain is reused if its count matches:
// after 100 samples from 5.0 in steps of 0.1, another 100 get the same start and step, while 120
// fall back to 0.0 and 1.0. Linear ticks are remembered, explicit ticks clear the cache, and
// explicit doubles are remembered by pack once copied.
DomainPlan planDomain(DomainCache& cache, DomainEncoding encoding, bool hasExplicit, bool linear,
                      std::int64_t n, double start, double delta)
{
    switch (encoding) {
    case DomainEncoding::none:
        if (n == cache.count) {
            if (!cache.uniform && cache.explicitCount == cache.count && cache.count > 0)
                return explicitPlan;
            return {false, cache.start, cache.delta};
        }
        cache.setUniform(n, 0.0, 1.0);
        return defaultPlan;
    case DomainEncoding::int64:
        if (linear) {
            cache.setUniform(n, start, delta);
            return {false, start, delta};
        }
        cache.clear();
        return hasExplicit ? explicitPlan : defaultPlan;
    case DomainEncoding::float64:
        break;
    }
    return hasExplicit ? explicitPlan : defaultPlan;
}

void SamplePacker::keepOnly(std::span<const std::string> sortedIds)
{
    // The binary search needs the ids in ascending order; unsorted ones would make it miss and
    // drop caches still in use.
    std::erase_if(m_caches, [sortedIds](const auto& entry) {
        return !std::binary_search(sortedIds.begin(), sortedIds.end(), entry.first);
    });
}

const DomainCache* SamplePacker::cache(std::string_view id) const
{
    const auto found = m_caches.find(id);
    return found == m_caches.end() ? nullptr : &found->second.cache;
}

SamplePacker::Cached& SamplePacker::cached(std::string_view id)
{
    auto at = m_caches.find(id);
    if (at == m_caches.end()) {
        // The id is decoded once, when the signal first delivers, and later slices take the stored
        // text.
        at = m_caches.emplace(std::string(id), Cached{}).first;
        at->second.id = common::decodeUtf8(id);
    }
    return at->second;
}

// Checks one map entry and, if it can be delivered, reserves its place in the block; nothing is
// copied yet except strings. The tail is the next free position, counted in doubles. Entries that
// fail a check are left out without an error.
void SamplePacker::planEntry(const SignalDataHash& item, std::size_t index, FetchDataWire& wire,
                             std::int64_t& tail)
{
    if (item.key == nullptr || item.value == nullptr)
        return;
    const std::string_view key = strippedKey(item.key);
    if (!common::isValidUtf8(key))
        return;
    // Marked before the checks below, so a known signal that is present but delivers nothing in
    // this fetch keeps its remembered domain.
    if (auto known = m_caches.find(key); known != m_caches.end())
        known->second.seen = m_generation;

    const SignalData& entry = *item.value;
    const auto& values = entry.value_array;
    const auto& domain = entry.domain_array;
    if (!knownType(values.data_type) || !readable(values))
        return;
    if (values.data_type == DynamicArrayTypeEnum::DM_STRING) {
        auto texts = textsOf(values);
        if (texts && !texts->isEmpty())
            wire.strings.emplace_back(common::decodeUtf8(key), std::move(*texts));
        return;
    }
    // Only doubles are copied as samples: integers would pass as doubles.
    if (values.data_type != DynamicArrayTypeEnum::DM_DOUBLE || !knownType(domain.data_type) ||
        !readable(domain))
        return;
    const auto encoding = encodingOf(domain.data_type);
    if (!encoding)
        return;
    // Places are matched to map entries by index. A negative offset means the values were not
    // written into the block and must be copied.
    const Placement placement = index < m_placed.size() ? m_placed[index] : Placement{};
    const bool placed = placement.offset >= 0;
    const auto n = placed ? placement.count : std::int64_t(values.count);
    if (n == 0)
        return;

    Cached& signal = cached(key);
    signal.seen = m_generation;
    auto& cache = signal.cache;
    // Explicit domain values are usable only with exactly one per sample.
    bool hasExplicit = std::int64_t(domain.count) == n;
    if (*encoding == DomainEncoding::none)
        hasExplicit = hasExplicit ||
                      (!cache.uniform && cache.explicitCount == cache.count && cache.count > 0);
    const auto plan = planDomain(cache, *encoding, hasExplicit, entry.linear_domain, n,
                                 entry.domain_start, entry.domain_delta);
    std::int64_t offset = placement.offset;
    if (!placed) {
        // Values and domain each take n positions at the tail. Starting from 0, 100 samples with
        // an explicit domain get offsets 0 and 100 and move the tail to 200; 50 samples with start
        // and step then sit at 200 and move it to 250.
        offset = tail;
        tail += n;
    }
    std::int64_t domainOffset = -1;
    if (plan.isExplicit) {
        domainOffset = tail;
        tail += n;
    }
    wire.slices.emplace_back(signal.id, WireSlice{offset, n, domainOffset, plan.start, plan.delta});
    m_plan.push_back({*encoding, &signal, index, plan, n, offset, domainOffset, placed});
}

FetchDataWire SamplePacker::pack(const SignalDataHashMap& map)
{
    // Entries met in this pass are stamped with the new generation, and caches with an older stamp
    // are dropped at the end.
    ++m_generation;
    m_plan.clear();
    FetchDataWire wire;
    wire.slices.reserve(map.count);
    // What the plug-in read in place comes first; everything copied goes behind it.
    const std::int64_t used = m_block ? m_blockUsed : 0;
    std::int64_t tail = used;
    // Planning goes over the whole map first, because the block's final size must be known before
    // the first copy.
    for (std::size_t i = 0; map.items != nullptr && i < map.count; ++i)
        planEntry(map.items[i], i, wire, tail);

    if (!wire.slices.empty() && tail >= 1) {
        std::shared_ptr<double[]> block;
        if (m_block && tail <= m_blockCapacity) {
            block = m_block;
        } else {
            // More to copy than the room left: one block again, at the cost of one more pass
            // over what was read in place.
            block = std::make_shared_for_overwrite<double[]>(std::size_t(tail));
            if (m_block && used > 0)
                std::memcpy(block.get(), m_block.get(), std::size_t(used) * sizeof(double));
        }
        // Extra room for the next fetch, twice what had to go behind the in-place part. With 1000
        // values in place and the tail at 1300 it is 600, so the next block for 1000 values holds
        // 1600 and the same load fits without a second block.
        if (m_block)
            m_headroom = 2 * (tail - used);
        double* out = block.get();
        for (const auto& planned : m_plan) {
            const SignalData& entry = *map.items[planned.nativeIdx].value;
            const auto n = std::size_t(planned.sampleCount);
            if (!planned.placed)
                std::memcpy(out + planned.offset, entry.value_array.data.doubles,
                            n * sizeof(double));
            if (!planned.plan.isExplicit)
                continue;
            double* domain = out + planned.domainOffset;
            auto& cache = planned.signal->cache;
            switch (planned.encoding) {
            case DomainEncoding::int64: {
                const long long* ticks = entry.domain_array.data.long_longs;
                // Ticks are converted one by one, as the block holds only doubles; beyond 2^53
                // neighbouring ticks can fall together.
                for (std::size_t k = 0; k < n; ++k)
                    domain[k] = double(ticks[k]);
                break;
            }
            case DomainEncoding::float64:
                std::memcpy(domain, entry.domain_array.data.doubles, n * sizeof(double));
                // Remembered from the copy in the block, so that a following entry without domain
                // data and with the same count can replay it.
                cache.setExplicit({domain, n});
                break;
            case DomainEncoding::none:
                std::copy_n(cache.xs().begin(), n, domain);
                break;
            }
        }
        wire.buffer = std::make_shared<WireBuffer>(WireBuffer{std::move(block)});
        wire.bufferLength = tail;
    }
    // The plan points into the caches, so it is emptied before they are pruned.
    m_plan.clear();
    dropBlock();
    std::erase_if(m_caches,
                  [this](const auto& entry) { return entry.second.seen != m_generation; });
    return wire;
}

SampleBlockSink SamplePacker::sink()
{
    // A new fetch must not see the block or the places of the last one. The sink carries the
    // address of this packer, which therefore has to stay where it is until the native call
    // returns.
    dropBlock();
    return SampleBlockSink{this, &SamplePacker::reserveBlock, &SamplePacker::placeValues};
}

void SamplePacker::dropBlock()
{
    m_block.reset();
    m_blockUsed = 0;
    m_blockCapacity = 0;
    // The list keeps its length and only its places are reset, so that an offset from one fetch is
    // never applied to the next.
    std::fill(m_placed.begin(), m_placed.end(), Placement{});
}

double* SamplePacker::reserveBlock(void* packer, std::size_t count) noexcept
{
    auto& self = *static_cast<SamplePacker*>(packer);
    try {
        // The headroom learned by pack is added behind the requested values, while m_blockUsed
        // covers just the request, so that copies start right after it. The memory is left
        // uninitialised.
        const auto capacity = std::int64_t(count) + self.m_headroom;
        self.m_block = std::make_shared_for_overwrite<double[]>(std::size_t(capacity));
        self.m_blockUsed = std::int64_t(count);
        self.m_blockCapacity = capacity;
        return self.m_block.get();
    } catch (const std::exception&) {
        // The plug-in then keeps the values in its map, and pack copies them.
        self.dropBlock();
        return nullptr;
    }
}

void SamplePacker::placeValues(void* packer, std::size_t entry, std::size_t offset,
                               std::size_t count) noexcept
{
    auto& self = *static_cast<SamplePacker*>(packer);
    try {
        // Entries may be reported in any order; the list grows up to the highest index, and the
        // gaps count as not placed.
        if (entry >= self.m_placed.size())
            self.m_placed.resize(entry + 1);
        self.m_placed[entry] = {std::int64_t(offset), std::int64_t(count)};
    } catch (const std::exception&) {
        // Without its place the entry delivers nothing in this fetch.
    }
}

ArrayOfStrings FetchSession::request(const QStringList& ids)
{
    // The encoded flag is what tells the first call from a repeated one when the id list is empty.
    // With unchanged ids the earlier bytes and pointers are used again.
    if (!m_encoded || ids != m_ids) {
        m_ids = ids;
        m_bytes.clear();
        for (const auto& id : ids)
            m_bytes.push_back(common::encodeUtf8(id));
        m_pointers.clear();
        // Pointers are taken only after the last byte string is in place, since growth of the list
        // would move the strings. They stay valid until a request with other ids.
        for (auto& bytes : m_bytes)
            m_pointers.push_back(bytes.data());
        m_encoded = true;
        // Sorted as a copy, because the pointers refer to m_bytes and the request keeps the
        // caller's order.
        auto sorted = m_bytes;
        std::sort(sorted.begin(), sorted.end());
        m_packer.keepOnly(sorted);
    }
    return ArrayOfStrings{m_pointers.size(), m_pointers.empty() ? nullptr : m_pointers.data()};
}

bool FetchSession::readsInPlace(native::NativeOpenDAQSupportAppBindings& bindings)
{
    // Asked once and then kept for the life of the session.
    if (!m_inPlace)
        m_inPlace = bindings.provides("fetch_data_in_place");
    return *m_inPlace;
}

OpenDAQResult fetchSamples(native::NativeOpenDAQSupportAppBindings& bindings, AppContext* context,
                           FetchSession& session, const QStringList& ids)
{
    ArrayOfStrings request = session.request(ids);
    bool errorFlag = false;
    Multi_Reader_Error_List errors{};
    SignalDataHashMap header{};
    // Declared after the list it frees, so it runs while the list still exists, and after the
    // return value, which may read the error ids, has been built.
    const ErrorListRelease release(bindings, errors);
    auto& packer = session.packer();

    bool fetched = false;
    if (session.readsInPlace(bindings)) {
        const SampleBlockSink sink = packer.sink();
        fetched =
            bindings.fetch_data_in_place(context, &request, &errorFlag, &errors, &header, &sink);
    } else {
        fetched = bindings.fetch_data(context, &request, &errorFlag, &errors, &header);
    }
    // On these paths pack, which would give up the block itself, is not reached, so the memory is
    // released here.
    if (!fetched || header.count == 0 || errorFlag)
        packer.dropBlock();
    if (!fetched)
        return OpenDAQResult::generalFailure("Fetch data failed!");
    if (header.count == 0)
        return OpenDAQResult::success(QVariant::fromValue(FetchDataWire{}));
    if (errorFlag)
        return OpenDAQResult::success(QVariant::fromValue(faultyWire(bindings, errors)));
    return OpenDAQResult::success(QVariant::fromValue(packer.pack(header)));
}

} // namespace bridge::detail
