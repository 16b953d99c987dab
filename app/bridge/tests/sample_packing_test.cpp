// Packing of hand-built sample maps: what the plug-in cannot be made to send
// on purpose, the domain caches over several polls, and the views that the UI
// side makes of the packed block.

#include "engine/sample_packing.h"
#include "quorvanem/bridge/fetch_data.h"

#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace bridge;
using namespace bridge::detail;

namespace {

// A sample map as the plug-in lays it out, with storage that outlives the packing.
class HandMap
{
public:
    // Adds an entry with no domain and an empty array of doubles, which the other builders then
    // fill. The returned reference stays good while more entries are added, because a deque does
    // not move its elements on emplace_back.
    SignalData& add(const std::string& key)
    {
        m_keys.push_back(key);
        auto& entry = m_entries.emplace_back();
        entry.domain_array.data_type = DynamicArrayTypeEnum::DM_NONE;
        entry.value_array.data_type = DynamicArrayTypeEnum::DM_DOUBLE;
        // The item holds bare pointers to the key's characters and to the entry; both belong to
        // this object and live as long as it does.
        m_items.push_back({m_keys.back().data(), &entry});
        return entry;
    }
    // The samples are moved into storage of this object and the entry points at them. An empty
    // list gives an entry with a count of 0, which is how a signal without new samples is
    // scripted.
    SignalData& values(const std::string& key, std::vector<double> samples)
    {
        auto& entry = add(key);
        auto& stored = m_doubles.emplace_back(std::move(samples));
        entry.value_array.count = stored.size();
        entry.value_array.data.doubles = stored.data();
        return entry;
    }
    // The axis is given by start and delta alone: the domain is typed as 64-bit integers, but its
    // count and data are not set. A start of 1000 with a delta of 20 stands for 1000, 1020, 1040.
    SignalData& linear(const std::string& key, std::vector<double> samples, double start,
                       double delta)
    {
        auto& entry = values(key, std::move(samples));
        entry.domain_array.data_type = DynamicArrayTypeEnum::DM_LONG_LONG;
        entry.linear_domain = true;
        entry.domain_start = start;
        entry.domain_delta = delta;
        return entry;
    }
    // Explicit integer times. Their count comes from their own list, so it can be made to differ
    // from the number of samples.
    SignalData& ticks(const std::string& key, std::vector<double> samples,
                      std::vector<long long> times)
    {
        auto& entry = values(key, std::move(samples));
        auto& stored = m_ticks.emplace_back(std::move(times));
        entry.domain_array.data_type = DynamicArrayTypeEnum::DM_LONG_LONG;
        entry.domain_array.count = stored.size();
        entry.domain_array.data.long_longs = stored.data();
        return entry;
    }
    // Explicit times as doubles. They go into the same deque as the samples, which leaves the
    // pointer already set for the samples valid.
    SignalData& times(const std::string& key, std::vector<double> samples,
                      std::vector<double> domain)
    {
        auto& entry = values(key, std::move(samples));
        auto& stored = m_doubles.emplace_back(std::move(domain));
        entry.domain_array.data_type = DynamicArrayTypeEnum::DM_DOUBLE;
        entry.domain_array.count = stored.size();
        entry.domain_array.data.doubles = stored.data();
        return entry;
    }
    SignalData& texts(const std::string& key, std::vector<const char*> samples)
    {
        auto& entry = add(key);
        auto& stored = m_texts.emplace_back();
        // The entry wants writable char pointers, hence the cast. Null texts are kept as null, and
        // the characters stay with the caller, so string literals fit best.
        for (const char* text : samples)
            stored.push_back(const_cast<char*>(text));
        entry.value_array.data_type = DynamicArrayTypeEnum::DM_STRING;
        entry.value_array.count = stored.size();
        entry.value_array.data.strings = stored.data();
        return entry;
    }

    // Call this after the last add: the header points into m_items, a vector that may move its
    // contents when it grows. The header must not be used once this object is gone.
    SignalDataHashMap map() { return SignalDataHashMap{m_items.size(), m_items.data()}; }

private:
    // Deques and not vectors, since m_items points into the keys and the entries. A short string
    // keeps its characters inside the object itself, so moving the string would leave the key
    // pointer dangling.
    std::deque<std::string> m_keys;
    std::deque<SignalData> m_entries;
    std::deque<std::vector<double>> m_doubles;
    std::deque<std::vector<long long>> m_ticks;
    std::deque<std::vector<char*>> m_texts;
    std::vector<SignalDataHash> m_items;
};

// Turns a view into a vector, which can be compared by content and printed when a test fails.
std::vector<double> copyOf(std::span<const double> values)
{
    return {values.begin(), values.end()};
}

// The whole block as one list, samples and times alike; bufferLength counts doubles, not bytes.
std::vector<double> blockOf(const FetchDataWire& wire)
{
    return {wire.blockData(), wire.blockData() + wire.bufferLength};
}

// Keys in a map carry a leading segment that the ids on the UI side lack; packing strips it, so
// rootA comes out as idA and rootB as idB.
const std::string rootA = "/quorvanem/Dev/QV/ai0";
const std::string rootB = "/quorvanem/Dev/QV/ai1";
const QString idA = QStringLiteral("Dev/QV/ai0");
const QString idB = QStringLiteral("Dev/QV/ai1");

TEST(SamplePacking, AUniformAndAnExplicitSignalShareOneBlockWithoutGaps)
{
    HandMap hand;
    hand.linear(rootA, {1, 2, 3}, 1000.0, 20.0);
    hand.ticks(rootB, {4, 5, 6, 7, 8}, {10, 11, 13, 16, 20});
    SamplePacker packer;
    const auto wire = packer.pack(hand.map());

    // 3 samples of the first signal, 5 of the second and then its 5 times make 13. The linear axis
    // takes no room in the block.
    ASSERT_EQ(wire.bufferLength, 13);
    ASSERT_EQ(wire.slices.size(), 2u);
    EXPECT_EQ(wire.slices[0].first, idA);
    // A slice reads as sample offset, sample count, offset of the times or -1 for none, start and
    // delta. The second signal's samples begin at 3 and its times at 3 + 5 = 8.
    EXPECT_EQ(wire.slices[0].second, (WireSlice{0, 3, -1, 1000.0, 20.0}));
    EXPECT_EQ(wire.slices[1].first, idB);
    EXPECT_EQ(wire.slices[1].second, (WireSlice{3, 5, 8, 0.0, 0.0}));
    EXPECT_EQ(blockOf(wire), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 13, 16, 20}));
    EXPECT_FALSE(wire.hasError);
    EXPECT_TRUE(wire.faulty.isEmpty());
    EXPECT_EQ(packer.cache("Dev/QV/ai1")->count, 0) << "an explicit int64 block clears the cache";
}

TEST(SamplePacking, MaterializedDataAreViewsIntoTheOneBlock)
{
    HandMap hand;
    hand.linear(rootA, {1, 2, 3}, 1000.0, 20.0);
    hand.ticks(rootB, {4, 5, 6, 7, 8}, {10, 11, 13, 16, 20});
    SamplePacker packer;
    auto wire = packer.pack(hand.map());
    // Taken before the wire is moved away, so that the checks below can show by address that
    // nothing was copied.
    const double* block = wire.blockData();
    const auto fetch = FetchDataWireMaterialize::materialize(std::move(wire));

    ASSERT_EQ(fetch.buffer.get(), block);
    const Data* a = fetch.data.find(idA);
    const Data* b = fetch.data.find(idB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->values().data(), block);
    EXPECT_TRUE(a->domain().empty());
    EXPECT_EQ(b->values().data(), block + 3);
    EXPECT_EQ(b->domain().data(), block + 8);
    EXPECT_FALSE(a->strings().has_value());
    // list() interleaves x and y. For the linear signal x is worked out: the second pair is 1000 +
    // 1 * 20 = 1020 with the sample 2. The explicit signal takes x from its times.
    EXPECT_EQ(copyOf(a->list()), (std::vector<double>{1000, 1, 1020, 2, 1040, 3}));
    EXPECT_EQ(copyOf(b->list()), (std::vector<double>{10, 4, 11, 5, 13, 6, 16, 7, 20, 8}));

    const Data copy = *a;
    EXPECT_EQ(copy.list().data(), a->list().data()) << "copies share the pairs, built once";
    EXPECT_EQ(a->list().data(), a->list().data());
}

TEST(SamplePacking, AReplyCopiedOnTheWayHandsItsBlockOverOnce)
{
    HandMap hand;
    hand.values(rootA, {7, 8});
    SamplePacker packer;
    const auto wire = packer.pack(hand.map());
    // A copy of the wire shares the holder of the block and not just the block. Materializing
    // takes the block out of that holder, so the other copies see it gone as well.
    const FetchDataWire leftBehind = wire;
    const auto fetch = FetchDataWireMaterialize::materialize(wire);
    ASSERT_NE(fetch.buffer, nullptr);
    EXPECT_EQ(leftBehind.blockData(), nullptr) << "the copy keeps nothing of the block";
    // A wire whose block was already taken gives no data at all, rather than views into nothing.
    EXPECT_TRUE(FetchDataWireMaterialize::materialize(leftBehind).data.isEmpty());
}

TEST(SamplePacking, ABlockOutlivesTheFetchThroughItsData)
{
    HandMap hand;
    hand.values(rootA, {7, 8});
    SamplePacker packer;
    auto wire = packer.pack(hand.map());
    // Watches the block without keeping it alive, so the test can tell when the last owner lets
    // go.
    std::weak_ptr<const double[]> block = wire.buffer->block;
    std::optional<Data> kept;
    {
        // The fetch dies at the end of this scope and only one copied Data is left. That copy must
        // hold the block by itself, or its views would dangle.
        const auto fetch = FetchDataWireMaterialize::materialize(std::move(wire));
        kept = *fetch.data.find(idA);
    }
    ASSERT_FALSE(block.expired());
    EXPECT_EQ(copyOf(kept->values()), (std::vector<double>{7, 8}));
    kept.reset();
    EXPECT_TRUE(block.expired()) << "nothing but the views held the block";
}

// One row: the cache before, the entry's encoding and flags, the plan and cache after.
struct PlanRow
{
    const char* name;
    // Changed by planDomain when a row runs; the fields at the end say what must be left in it.
    DomainCache before;
    DomainEncoding encoding;
    bool hasExplicit;
    bool linear;
    std::int64_t n;
    DomainPlan plan;
    std::int64_t countAfter;
    bool uniformAfter;
};

// A cache as a poll with a start and delta axis leaves it.
DomainCache uniformCache(std::int64_t count, double start, double delta)
{
    DomainCache cache;
    cache.setUniform(count, start, delta);
    return cache;
}

// A cache as a poll with explicit double times leaves it.
DomainCache explicitCache(std::vector<double> values)
{
    DomainCache cache;
    cache.setExplicit(values);
    return cache;
}

// Covers the choice of the x axis for one entry. With no domain, an equal sample count repeats the
// cached axis; any other count gives the default axis and is itself cached, so 6 samples after 4
// leave a uniform cache of 6. Integer domains are taken from the entry: a linear one is cached,
// while explicit or absent values clear the cache. Explicit doubles leave the old cache as it was,
// because planDomain is not given the times and cannot store them.
TEST(PlanDomain, RowsOfTheDecision)
{
    const std::vector<PlanRow> rows = {
        {"none, same count as a uniform block",
         uniformCache(4, 5.0, 2.0),
         DomainEncoding::none,
         false,
         false,
         4,
         {false, 5.0, 2.0},
         4,
         true},
        {"none, same count as an explicit block", explicitCache({1, 2, 4}), DomainEncoding::none,
         true, false, 3, explicitPlan, 3, false},
        {"none, another count", uniformCache(4, 5.0, 2.0), DomainEncoding::none, false, false, 6,
         defaultPlan, 6, true},
        {"none, fresh cache", DomainCache{}, DomainEncoding::none, false, false, 2, defaultPlan, 2,
         true},
        {"int64 linear",
         DomainCache{},
         DomainEncoding::int64,
         false,
         true,
         10,
         {false, 7.0, 0.5},
         10,
         true},
        {"int64 explicit", uniformCache(3, 1.0, 1.0), DomainEncoding::int64, true, false, 3,
         explicitPlan, 0, false},
        {"int64 without values", uniformCache(3, 1.0, 1.0), DomainEncoding::int64, false, false, 3,
         defaultPlan, 0, false},
        {"float64 explicit", uniformCache(3, 1.0, 1.0), DomainEncoding::float64, true, false, 3,
         explicitPlan, 3, true},
        {"float64, count differs", DomainCache{}, DomainEncoding::float64, false, false, 3,
         defaultPlan, 0, false},
    };
    // Copies the row, because planDomain writes to its cache while the table is const.
    for (auto row : rows) {
        SCOPED_TRACE(row.name);
        // The last two arguments are the entry's start and delta. They show up only in the plan of
        // the linear row; the others must ignore them.
        const auto plan =
            planDomain(row.before, row.encoding, row.hasExplicit, row.linear, row.n, 7.0, 0.5);
        EXPECT_EQ(plan, row.plan);
        EXPECT_EQ(row.before.count, row.countAfter);
        EXPECT_EQ(row.before.uniform, row.uniformAfter);
    }
}

TEST(DomainCache, ExplicitStorageGrowsByDoublingAndClearKeepsIt)
{
    DomainCache cache;
    cache.setExplicit(std::vector<double>{1, 2, 3});
    EXPECT_EQ(cache.storage.size(), 3u);
    // Seven values do not fit in 3, so the size doubles from 3 to 6 and then to 12, the first that
    // holds them.
    cache.setExplicit(std::vector<double>(7, 1.0));
    EXPECT_EQ(cache.storage.size(), 12u);
    cache.setExplicit(std::vector<double>{9, 8});
    EXPECT_EQ(cache.storage.size(), 12u);
    // Storage may be longer than what is in use: xs() shows the 2 current values and none of the
    // older ones behind them.
    EXPECT_EQ(copyOf(cache.xs()), (std::vector<double>{9, 8}));
    // Clearing drops the count but not the storage, so a later explicit block can be stored
    // without allocating.
    cache.clear();
    EXPECT_EQ(cache.storage.size(), 12u);
    EXPECT_TRUE(cache.xs().empty());
}

TEST(SamplePacking, Float64TimesThenNoneAtTheSameCountRepeatTheTimes)
{
    SamplePacker packer;
    HandMap first;
    first.times(rootA, {1, 2, 3}, {0.5, 1.25, 3.0});
    const auto one = packer.pack(first.map());
    EXPECT_EQ(blockOf(one), (std::vector<double>{1, 2, 3, 0.5, 1.25, 3.0}));

    HandMap second;
    second.values(rootA, {4, 5, 6});
    const auto two = packer.pack(second.map());
    // The entry itself has no times. They come from the cache filled by the first poll and are
    // written behind the new samples, at offset 3.
    EXPECT_EQ(two.slices[0].second, (WireSlice{0, 3, 3, 0.0, 0.0}));
    EXPECT_EQ(blockOf(two), (std::vector<double>{4, 5, 6, 0.5, 1.25, 3.0}));

    HandMap third;
    // Two samples cannot be paired with three cached times, so the cached axis is given up as a
    // whole and not cut short.
    third.values(rootA, {7, 8});
    const auto three = packer.pack(third.map());
    EXPECT_EQ(three.slices[0].second, (WireSlice{0, 2, -1, 0.0, 1.0}))
        << "another count: x = 0, 1, 2, ...";
}

TEST(SamplePacking, Float64TimesOfAnotherCountGiveTheDefaultAxis)
{
    SamplePacker packer;
    HandMap hand;
    // Three samples with two times cannot be paired. The times are dropped, so the block holds the
    // 3 samples alone and the axis counts from 0 in steps of 1.
    hand.times(rootA, {1, 2, 3}, {0.5, 1.25});
    const auto wire = packer.pack(hand.map());
    EXPECT_EQ(wire.slices[0].second, (WireSlice{0, 3, -1, 0.0, 1.0}));
    EXPECT_EQ(wire.bufferLength, 3);
}

TEST(SamplePacking, NoneAfterALinearBlockOfTheSameCountRepeatsItsAxis)
{
    SamplePacker packer;
    HandMap first;
    first.linear(rootA, {1, 2}, 100.0, 10.0);
    packer.pack(first.map());
    HandMap second;
    second.values(rootA, {3, 4});
    const auto wire = packer.pack(second.map());
    // The axis is repeated as it was: the start stays at 100 and does not move on to 120, where
    // the first block's two samples would have ended.
    EXPECT_EQ(wire.slices[0].second, (WireSlice{0, 2, -1, 100.0, 10.0}));
}

TEST(SamplePacking, ASignalWithoutNewSamplesKeepsItsCacheAndOneWithoutEntryLosesIt)
{
    SamplePacker packer;
    HandMap first;
    first.linear(rootA, {1, 2}, 100.0, 10.0);
    first.linear(rootB, {1, 2}, 200.0, 10.0);
    packer.pack(first.map());
    ASSERT_EQ(packer.cacheCount(), 2u);

    HandMap second;
    // The entry is there but has no samples, so it gives no slice and leaves its cache alone.
    // rootB is missing from the map altogether, and that is what removes its cache.
    second.values(rootA, {});
    const auto wire = packer.pack(second.map());
    EXPECT_TRUE(wire.slices.empty());
    // With no samples from any signal there is no block, not one of length 0.
    EXPECT_EQ(wire.buffer, nullptr);
    ASSERT_NE(packer.cache("Dev/QV/ai0"), nullptr);
    EXPECT_EQ(packer.cache("Dev/QV/ai0")->start, 100.0);
    EXPECT_EQ(packer.cache("Dev/QV/ai1"), nullptr);
}

TEST(SamplePacking, AnIdNoLongerRequestedLosesItsCacheBeforeTheCall)
{
    FetchSession session;
    session.request({idA, idB});
    HandMap hand;
    hand.linear(rootA, {1}, 1.0, 1.0);
    hand.linear(rootB, {1}, 1.0, 1.0);
    session.packer().pack(hand.map());
    ASSERT_EQ(session.packer().cacheCount(), 2u);

    // Here the cache goes as soon as the request is built, before any new map is packed. A signal
    // that is dropped and later asked for again therefore starts without its old axis.
    const auto request = session.request({idB});
    EXPECT_EQ(request.count, 1u);
    EXPECT_STREQ(request.items[0], "Dev/QV/ai1");
    EXPECT_EQ(session.packer().cache("Dev/QV/ai0"), nullptr);
    EXPECT_NE(session.packer().cache("Dev/QV/ai1"), nullptr);
}

TEST(FetchSession, AnUnchangedListReusesItsEncoding)
{
    FetchSession session;
    const auto first = session.request({idB, idA});
    const auto second = session.request({idB, idA});
    // Compares the pointers: an unchanged list, in the same order, hands out the array that was
    // encoded before.
    EXPECT_EQ(first.items, second.items);
    EXPECT_EQ(second.count, 2u);
    // An empty list gives a count of 0 and null items.
    EXPECT_EQ(session.request({}).count, 0u);
    EXPECT_EQ(session.request({}).items, nullptr);
}

TEST(SamplePacking, StringSignalsGiveTextsOrNothing)
{
    HandMap hand;
    // Null texts are skipped one by one. A signal with nothing but nulls gives no entry, while the
    // other keeps its two texts in order and closes the gap.
    hand.texts(rootA, {nullptr, nullptr});
    hand.texts(rootB, {"on", nullptr, "off"});
    SamplePacker packer;
    auto wire = packer.pack(hand.map());
    EXPECT_EQ(wire.buffer, nullptr);
    ASSERT_EQ(wire.strings.size(), 1u);

    const auto fetch = FetchDataWireMaterialize::materialize(std::move(wire));
    EXPECT_EQ(fetch.data.size(), 1);
    EXPECT_FALSE(fetch.data.contains(idA));
    const Data* texts = fetch.data.find(idB);
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->strings(), (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
    // A text signal has no samples and no times; its start and delta stay at 0 and 1.
    EXPECT_TRUE(texts->values().empty());
    EXPECT_TRUE(texts->domain().empty());
    EXPECT_EQ(texts->start(), 0.0);
    EXPECT_EQ(texts->delta(), 1.0);
}

// Each row spoils one thing in an otherwise good entry. The rest of the map must still be packed,
// and the spoiled entry must leave the signal's cache as the poll before made it.
TEST(SamplePacking, ABadEntrySkipsOnlyItselfAndStillCountsAsSeen)
{
    // alignas makes the start of the array a multiple of 8, so the address one byte further on is
    // certainly not fit for a double.
    alignas(8) static double misalignedStore[4] = {};
    const auto* misaligned =
        reinterpret_cast<double*>(reinterpret_cast<char*>(misalignedStore) + 1);
    struct BadRow
    {
        const char* name;
        std::function<void(SignalData&)> spoil;
    };
    const std::vector<BadRow> rows = {
        {"unknown value type",
         [](SignalData& e) {
             e.value_array.data_type = DynamicArrayTypeEnum(9);
         }},
        {"integer values",
         [](SignalData& e) {
             e.value_array.data_type = DynamicArrayTypeEnum::DM_LONG_LONG;
         }},
        {"unknown domain type",
         [](SignalData& e) {
             e.domain_array.data_type = DynamicArrayTypeEnum(7);
         }},
        {"string domain",
         [](SignalData& e) {
             e.domain_array.data_type = DynamicArrayTypeEnum::DM_STRING;
         }},
        {"null values",
         [](SignalData& e) {
             e.value_array.data.doubles = nullptr;
         }},
        {"misaligned values",
         [misaligned](SignalData& e) {
             e.value_array.data.doubles = const_cast<double*>(misaligned);
         }},
        {"null domain",
         [](SignalData& e) {
             // The entry is still marked as linear. Giving the domain a count makes its pointer
             // matter, and a null one must drop the entry even though start and delta would be
             // enough for an axis.
             e.domain_array.data_type = DynamicArrayTypeEnum::DM_LONG_LONG;
             e.domain_array.count = e.value_array.count;
             e.domain_array.data.long_longs = nullptr;
         }},
        {"misaligned domain",
         [misaligned](SignalData& e) {
             e.domain_array.data_type = DynamicArrayTypeEnum::DM_DOUBLE;
             e.domain_array.count = e.value_array.count;
             e.domain_array.data.doubles = const_cast<double*>(misaligned);
         }},
    };
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue one, so the text is invalid
    // although it ends properly with a zero.
    static const char badText[] = {'o', char(0xC3), char(0x28), 0};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SamplePacker packer;
        HandMap first;
        // Fills the cache with a start of 50. The spoiled entry below brings 60, so finding 50
        // afterwards shows that the entry was rejected before it touched the cache.
        first.linear(rootA, {1, 2}, 50.0, 5.0);
        packer.pack(first.map());

        HandMap hand;
        // A good signal ahead of the two bad ones; its samples alone must make up the block.
        hand.values("/quorvanem/Dev/QV/ok", {9, 9});
        row.spoil(hand.linear(rootA, {1, 2}, 60.0, 5.0));
        hand.texts(rootB, {badText});
        const auto wire = packer.pack(hand.map());
        ASSERT_EQ(wire.slices.size(), 1u);
        EXPECT_EQ(wire.slices[0].first, QStringLiteral("Dev/QV/ok"));
        EXPECT_EQ(blockOf(wire), (std::vector<double>{9, 9}));
        EXPECT_TRUE(wire.strings.empty()) << "a text that is not UTF-8 drops its entry";
        ASSERT_NE(packer.cache("Dev/QV/ai0"), nullptr) << "the skipped entry was seen";
        EXPECT_EQ(packer.cache("Dev/QV/ai0")->start, 50.0);
    }
}

TEST(SamplePacking, AnEmptyMapGivesAnEmptyWire)
{
    SamplePacker packer;
    // A header set to zero: no items and no array behind it.
    const auto wire = packer.pack(SignalDataHashMap{});
    EXPECT_EQ(wire.buffer, nullptr);
    EXPECT_TRUE(wire.slices.empty());
    EXPECT_TRUE(FetchDataWireMaterialize::materialize(FetchDataWire(wire)).data.isEmpty());
}

// fetch_data as a test scripts it: its answer, flag, error records and map header.
struct ScriptedFetch
{
    // The scripted functions are plain function pointers with no argument to find their object, so
    // they go through this one. Only one object may be in use at a time: a second would take over
    // the calls, and its end would set this to null.
    static inline ScriptedFetch* current = nullptr;

    bool answer = true;
    bool flag = false;
    std::vector<Multi_Reader_Error> records;
    // Owns the id texts that the records point to. A deque keeps the earlier lists in place when
    // another fault is added.
    std::deque<std::vector<F_String>> ids;
    SignalDataHashMap header{};
    // Counts the releases, so that a test can require exactly one for a call, whether it succeeds,
    // is refused or throws.
    int listsFreed = 0;
    std::vector<std::string> requested;

    ScriptedFetch() { current = this; }
    ~ScriptedFetch() { current = nullptr; }

    // Adds one error record that lists the given ids. The kind is a bare number, so a test can
    // also script one that the bridge does not know.
    void fault(std::uint32_t kind, const std::vector<const char*>& signalIds)
    {
        auto& texts = ids.emplace_back();
        for (const char* id : signalIds) {
            F_String text{};
            text.length = std::strlen(id);
            // The ids must fit into the inline buffer together with their closing zero.
            std::strcpy(text.inline_buffer, id);
            texts.push_back(text);
        }
        Multi_Reader_Error record{};
        record.type = Multi_Reader_Error_Enum(kind);
        // Taken only after the loop, because adding texts may move the vector's contents.
        record.error.faulty_signals.signal_ids = texts.data();
        record.error.faulty_signals.count = texts.size();
        records.push_back(record);
    }

    static const char* F_String_cstr(const F_String* text) { return text->inline_buffer; }
    static bool fetch_data(AppContext*, ArrayOfStrings* request, bool* flag,
                           Multi_Reader_Error_List* errors, SignalDataHashMap* map)
    {
        // Noted before the answer is decided, so that refused requests are recorded too.
        for (std::size_t i = 0; i < request->count; ++i)
            current->requested.emplace_back(request->items[i]);
        // A refusal leaves the flag, the error list and the map as the caller set them.
        if (!current->answer || request->count == 0)
            return false;
        *flag = current->flag;
        // The list borrows this object's records; releasing it below only counts and clears, and
        // frees no memory.
        errors->errors = current->records.data();
        errors->count = current->records.size();
        *map = current->header;
        return true;
    }
    static void free_multi_reader_error_list(Multi_Reader_Error_List* list)
    {
        ++current->listsFreed;
        *list = Multi_Reader_Error_List{};
    }

    // Gives null for a name it does not know, fetch_data_in_place among them, so a fetch through
    // these bindings takes its samples from the map. The table is static, so the returned function
    // may outlive this call.
    native::SymbolLookup lookup()
    {
        static const std::map<std::string, void*> symbols = {
            {"F_String_cstr", reinterpret_cast<void*>(&ScriptedFetch::F_String_cstr)},
            {"fetch_data", reinterpret_cast<void*>(&ScriptedFetch::fetch_data)},
            {"free_multi_reader_error_list",
             reinterpret_cast<void*>(&ScriptedFetch::free_multi_reader_error_list)},
        };
        return [](const char* symbol, QString&) -> void* {
            const auto found = symbols.find(symbol);
            return found == symbols.end() ? nullptr : found->second;
        };
    }
};

// Unwraps the wire from a result and notes a test failure if the result is not a success.
FetchDataWire wireOf(const OpenDAQResult& result)
{
    EXPECT_TRUE(result.isSuccess());
    return result.value().value<FetchDataWire>();
}

TEST(FetchSamples, FaultySignalsComeWithTheFlagAndNoSamples)
{
    ScriptedFetch plugin;
    HandMap hand;
    hand.values(rootA, {1, 2});
    plugin.header = hand.map();
    plugin.flag = true;
    plugin.fault(0, {"Dev/QV/ai0", "Dev/QV/ai1"});
    plugin.fault(0, {"Dev/QV/ai2"});
    native::NativeOpenDAQSupportAppBindings bindings(plugin.lookup());
    FetchSession session;

    // The map does hold samples, yet the raised flag discards them. The ids of both records are
    // joined in order, and one release covers the whole list.
    const auto wire = wireOf(fetchSamples(bindings, nullptr, session, {idA}));
    EXPECT_TRUE(wire.hasError);
    EXPECT_EQ(wire.faulty, (QStringList{"Dev/QV/ai0", "Dev/QV/ai1", "Dev/QV/ai2"}));
    EXPECT_EQ(wire.buffer, nullptr);
    EXPECT_TRUE(wire.slices.empty());
    EXPECT_EQ(plugin.listsFreed, 1);
    EXPECT_EQ(plugin.requested, (std::vector<std::string>{"Dev/QV/ai0"}));
}

// The flag alone decides: without a single record the samples are still dropped, and the list of
// faulty signals is just empty.
TEST(FetchSamples, TheFlagWithoutRecordsStillMeansNoSamples)
{
    ScriptedFetch plugin;
    HandMap hand;
    hand.values(rootA, {1, 2});
    plugin.header = hand.map();
    plugin.flag = true;
    native::NativeOpenDAQSupportAppBindings bindings(plugin.lookup());
    FetchSession session;
    const auto wire = wireOf(fetchSamples(bindings, nullptr, session, {idA}));
    EXPECT_TRUE(wire.hasError);
    EXPECT_TRUE(wire.faulty.isEmpty());
    EXPECT_EQ(wire.buffer, nullptr);
}

TEST(FetchSamples, AnEmptyMapWinsOverTheFlag)
{
    ScriptedFetch plugin;
    // The header stays empty here. The map is judged first, so the raised flag and its record
    // count for nothing, but the error list is released all the same.
    plugin.flag = true;
    plugin.fault(0, {"Dev/QV/ai0"});
    native::NativeOpenDAQSupportAppBindings bindings(plugin.lookup());
    FetchSession session;
    const auto wire = wireOf(fetchSamples(bindings, nullptr, session, {idA}));
    EXPECT_FALSE(wire.hasError);
    EXPECT_TRUE(wire.faulty.isEmpty());
    EXPECT_EQ(plugin.listsFreed, 1);
}

TEST(FetchSamples, ARefusedCallFailsAndStillReleasesTheErrorList)
{
    ScriptedFetch plugin;
    plugin.answer = false;
    native::NativeOpenDAQSupportAppBindings bindings(plugin.lookup());
    FetchSession session;
    const auto result = fetchSamples(bindings, nullptr, session, {idA});
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.exception()->toString(), "OpenDAQGeneralException: Fetch data failed!");
    // The release is due even though the refused call put nothing in the list.
    EXPECT_EQ(plugin.listsFreed, 1);
}

TEST(FetchSamples, AnUnknownErrorKindFailsTheRequestAndStillReleasesTheErrorList)
{
    ScriptedFetch plugin;
    HandMap hand;
    hand.values(rootA, {1});
    plugin.header = hand.map();
    plugin.flag = true;
    plugin.fault(5, {"Dev/QV/ai0"});
    native::NativeOpenDAQSupportAppBindings bindings(plugin.lookup());
    FetchSession session;
    // This surfaces as an exception and not as a failed result; the release must happen on that
    // way out too.
    EXPECT_THROW(fetchSamples(bindings, nullptr, session, {idA}), std::invalid_argument);
    EXPECT_EQ(plugin.listsFreed, 1);
}

TEST(StripFirstPathSegment, Cases)
{
    // A leading slash is passed over and the text up to and including the next slash is dropped:
    // "/root/Dev/Ch/Sig/ai0" gives "Dev/Ch/Sig/ai0". Without such a slash the id comes back whole,
    // as "/root" does. In "//x" the first segment is empty, which leaves "x".
    const std::vector<std::pair<QString, QString>> rows = {
        {QString(), QString()},
        {QStringLiteral("/root"), QStringLiteral("/root")},
        {QStringLiteral("Dev/ai0"), QStringLiteral("ai0")},
        {QStringLiteral("/root/Dev/Ch/Sig/ai0"), QStringLiteral("Dev/Ch/Sig/ai0")},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("//x"), QStringLiteral("x")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
    };
    for (const auto& [id, stripped] : rows) {
        EXPECT_EQ(stripFirstPathSegment(id), stripped) << id.toStdString();
        // The overload for views must agree with the one for strings.
        EXPECT_EQ(stripFirstPathSegment(QStringView(id)), stripped) << id.toStdString();
    }
}

} // namespace

namespace {

// One signal of one scripted poll. A group signal's values are read into the worker's block:
// `reserved` samples of room each (the group's available count), `values` of them read.
struct ScriptedSignal
{
    std::string key;
    std::vector<double> values;
    // False for signals whose samples travel in the map on both roads: packet reads and texts.
    bool inGroup = true;
    // May be larger than the number of samples read; the unused room stays as a gap in the block.
    std::size_t reserved = 0;
    // Explicit times; none: a linear axis from start with the step.
    std::vector<long long> ticks;
    double start = 0;
    double delta = 1;
    std::vector<const char*> texts;
};

// The plug-in of both roads over the same scripted samples: fetch_data with every value in its
// map, and fetch_data_in_place with the group signals' values written into the worker's block.
struct ScriptedRoads
{
    static inline ScriptedRoads* current = nullptr;

    std::vector<ScriptedSignal> signals;
    // Keeps the storage of the last map alive after the scripted call has returned, since the
    // bridge reads it then. The next build replaces it.
    std::unique_ptr<HandMap> hand;
    // The block of the last in-place call, kept to compare addresses with; null if that call
    // reserved nothing.
    const double* reservedBlock = nullptr;
    std::size_t reservedCount = 0;
    int reserves = 0;

    ScriptedRoads() { current = this; }
    ~ScriptedRoads() { current = nullptr; }

    // Builds the same signals for either road. In place, a group signal gets an entry without
    // samples but keeps its key and axis, because its samples arrive through the sink. Each signal
    // adds exactly one entry, in order, so its index in the list is also its index in the map.
    SignalDataHashMap build(bool inPlace)
    {
        hand = std::make_unique<HandMap>();
        for (const auto& signal : signals) {
            if (!signal.texts.empty()) {
                hand->texts(signal.key, signal.texts);
                continue;
            }
            const bool placed = inPlace && signal.inGroup;
            const std::vector<double> values = placed ? std::vector<double>{} : signal.values;
            SignalData& entry = signal.ticks.empty()
                                    ? hand->linear(signal.key, values, signal.start, signal.delta)
                                    : hand->ticks(signal.key, values, signal.ticks);
            // An empty read carries no axis.
            if (signal.values.empty())
                entry.linear_domain = false;
        }
        return hand->map();
    }

    static bool fetchIntoMap(AppContext*, ArrayOfStrings*, bool*, Multi_Reader_Error_List*,
                             SignalDataHashMap* map)
    {
        *map = current->build(false);
        return true;
    }
    // Builds the map first, then reserves room once for the whole group, and last writes each
    // signal's samples and reports where they are. Signals outside the group take no room.
    static bool fetchInPlace(AppContext*, ArrayOfStrings*, bool*, Multi_Reader_Error_List*,
                             SignalDataHashMap* map, const SampleBlockSink* sink)
    {
        auto& self = *current;
        *map = self.build(true);
        std::size_t total = 0;
        for (const auto& signal : self.signals)
            if (signal.inGroup && signal.texts.empty())
                total += signal.reserved;
        // Cleared before the early return, so that a poll without a group is not compared with the
        // block of an earlier one.
        self.reservedBlock = nullptr;
        self.reservedCount = total;
        if (total == 0)
            return true;
        ++self.reserves;
        double* block = sink->reserve(sink->user, total);
        self.reservedBlock = block;
        std::size_t offset = 0;
        for (std::size_t i = 0; i < self.signals.size(); ++i) {
            const auto& signal = self.signals[i];
            if (!signal.inGroup || !signal.texts.empty())
                continue;
            std::copy(signal.values.begin(), signal.values.end(), block + offset);
            // Reports the signal's index in the map, its offset and the count really read, not the
            // count reserved.
            sink->placed(sink->user, i, offset, signal.values.size());
            // Moves on by the room and not by the samples: with three of five read, the second
            // signal starts at 5, and places 3 and 4 stay unused.
            offset += signal.reserved;
        }
        return true;
    }
    static void free_multi_reader_error_list(Multi_Reader_Error_List* list)
    {
        *list = Multi_Reader_Error_List{};
    }

    static native::SymbolLookup lookup(bool inPlace)
    {
        static const std::map<std::string, void*> symbols = {
            {"fetch_data", reinterpret_cast<void*>(&ScriptedRoads::fetchIntoMap)},
            {"fetch_data_in_place", reinterpret_cast<void*>(&ScriptedRoads::fetchInPlace)},
            {"free_multi_reader_error_list",
             reinterpret_cast<void*>(&ScriptedRoads::free_multi_reader_error_list)},
        };
        return [inPlace](const char* symbol, QString&) -> void* {
            // Hiding this one symbol makes the bindings fall back to fetch_data, so the same
            // script serves as the reference road.
            if (!inPlace && std::string_view(symbol) == "fetch_data_in_place")
                return nullptr;
            const auto found = symbols.find(symbol);
            return found == symbols.end() ? nullptr : found->second;
        };
    }
};

// One step of the comparison. The steps run in order on the same two sessions, so each starts from
// the caches and blocks that the earlier ones left.
struct RoadPoll
{
    const char* name;
    std::vector<ScriptedSignal> signals;
    // The group's values stay where the plug-in read them: the block is the one it reserved.
    bool publishedWhereRead;
};

// A signal of the group with a linear axis, unless times are added to it later.
ScriptedSignal grouped(const std::string& key, std::vector<double> values, std::size_t reserved,
                       double start = 0, double delta = 1)
{
    ScriptedSignal signal;
    signal.key = key;
    signal.values = std::move(values);
    signal.reserved = reserved;
    signal.start = start;
    signal.delta = delta;
    return signal;
}

// Reserves as much room as there are times, so it should be given as many samples as times.
ScriptedSignal groupedWithTimes(const std::string& key, std::vector<double> values,
                                std::vector<long long> ticks)
{
    ScriptedSignal signal = grouped(key, std::move(values), ticks.size());
    signal.ticks = std::move(ticks);
    return signal;
}

// A signal beside the group: it reserves nothing, and its samples are copied out of the map on
// both roads.
ScriptedSignal packetRead(const std::string& key, std::vector<double> values, double start,
                          double delta)
{
    ScriptedSignal signal = grouped(key, std::move(values), 0, start, delta);
    signal.inGroup = false;
    return signal;
}

ScriptedSignal texts(const std::string& key, std::vector<const char*> samples)
{
    ScriptedSignal signal;
    signal.key = key;
    signal.inGroup = false;
    signal.texts = std::move(samples);
    return signal;
}

// Steps of a quarter are exact in binary, so exact comparison is sound here: ramp(1, 5) gives 1,
// 1.25, 1.5, 1.75, 2.
std::vector<double> ramp(double from, std::size_t count)
{
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = from + double(i) * 0.25;
    return values;
}

} // namespace

TEST(FetchSamplesInPlace, EveryBlockCarriesTheSamplesAndTimesOfTheTwoPassRoad)
{
    const std::string rootC = "/quorvanem/Dev/QV/bi0";
    const std::string rootT = "/quorvanem/Dev/QV/text";
    // The order matters. The first step with explicit times needs 4 + 4 samples and 4 times, 12
    // doubles, while no step before it needs more than 10, so its samples end up in another block.
    // The next step needs 12 again and is expected to fit. The packet-read step needs 3 + 3 + 3 =
    // 9.
    const std::vector<RoadPoll> polls = {
        {"an empty read", {grouped(rootA, {}, 0), grouped(rootB, {}, 0)}, false},
        {"a full read",
         {grouped(rootA, ramp(1, 5), 5, 100, 10), grouped(rootB, ramp(-3, 5), 5, 100, 10)},
         true},
        {"a partial read: three of five",
         {grouped(rootA, ramp(7, 3), 5, 150, 10), grouped(rootB, ramp(9, 3), 5, 150, 10)},
         true},
        {"one sample", {grouped(rootA, {4.5}, 1, 180, 0), grouped(rootB, {-4.5}, 1, 180, 0)}, true},
        {"explicit times: copied behind the group, the block grown once",
         {grouped(rootA, ramp(2, 4), 4, 190, 10),
          groupedWithTimes(rootB, ramp(3, 4), {200, 210, 225, 230})},
         false},
        {"explicit times again: they fit",
         {grouped(rootA, ramp(5, 4), 4, 230, 10),
          groupedWithTimes(rootB, ramp(6, 4), {240, 250, 265, 270})},
         true},
        {"a packet-read signal and texts beside the group",
         {grouped(rootA, ramp(1, 2), 3, 270, 10), grouped(rootB, ramp(2, 2), 3, 270, 10),
          packetRead(rootC, ramp(8, 3), 5, 2), texts(rootT, {"{\"a\":1}", "{\"a\":2}"})},
         true},
        {"an empty read after samples", {grouped(rootA, {}, 0), grouped(rootB, {}, 0)}, false},
    };

    ScriptedRoads plugin;
    native::NativeOpenDAQSupportAppBindings inPlaceBindings(ScriptedRoads::lookup(true));
    native::NativeOpenDAQSupportAppBindings twoPassBindings(ScriptedRoads::lookup(false));
    // Each road has its own session, so neither can borrow the axis cache of the other.
    FetchSession inPlaceSession;
    FetchSession twoPassSession;
    const QStringList ids = {idA, idB};
    for (const auto& poll : polls) {
        SCOPED_TRACE(poll.name);
        plugin.signals = poll.signals;
        // Materialized before the in-place call, which replaces the map's storage; by then the
        // expected samples have a block of their own.
        const auto expected = FetchDataWireMaterialize::materialize(
            wireOf(fetchSamples(twoPassBindings, nullptr, twoPassSession, ids)));
        const int reservesBefore = plugin.reserves;
        const auto actual = FetchDataWireMaterialize::materialize(
            wireOf(fetchSamples(inPlaceBindings, nullptr, inPlaceSession, ids)));
        // A poll may ask for the block once at most, and not at all when the group has no room to
        // reserve.
        EXPECT_EQ(plugin.reserves - reservesBefore, plugin.reservedCount > 0 ? 1 : 0);

        // Equal sizes, together with finding each expected id below, mean that both roads gave the
        // same set of signals.
        ASSERT_EQ(actual.data.size(), expected.data.size());
        for (const auto& [id, data] : expected.data) {
            const Data* found = actual.data.find(id);
            ASSERT_NE(found, nullptr) << id.toStdString();
            EXPECT_EQ(copyOf(found->values()), copyOf(data.values())) << id.toStdString();
            EXPECT_EQ(copyOf(found->domain()), copyOf(data.domain())) << id.toStdString();
            EXPECT_EQ(found->start(), data.start()) << id.toStdString();
            EXPECT_EQ(found->delta(), data.delta()) << id.toStdString();
            EXPECT_TRUE(found->strings() == data.strings()) << id.toStdString();
            EXPECT_EQ(copyOf(found->list()), copyOf(data.list())) << id.toStdString();
        }
        if (!poll.publishedWhereRead && plugin.reservedBlock != nullptr)
            EXPECT_NE(actual.buffer.get(), plugin.reservedBlock)
                << "what was copied did not fit behind the group: one block again";
        // Follows the plug-in's own offsets and compares addresses, so an equal copy elsewhere
        // would fail. Signals outside the group are skipped, as they were when the room was handed
        // out.
        if (poll.publishedWhereRead) {
            EXPECT_EQ(actual.buffer.get(), plugin.reservedBlock);
            std::size_t offset = 0;
            for (const auto& signal : poll.signals) {
                if (!signal.inGroup)
                    continue;
                const Data* data =
                    actual.data.find(stripFirstPathSegment(QString::fromStdString(signal.key)));
                ASSERT_NE(data, nullptr);
                EXPECT_EQ(data->values().data(), plugin.reservedBlock + offset)
                    << signal.key << ": published where the plug-in read it";
                offset += signal.reserved;
            }
        }
    }
}

TEST(FetchSamplesInPlace, AFailedPollDropsTheReservedBlock)
{
    ScriptedFetch failing;
    failing.flag = true;
    HandMap hand;
    hand.values(rootA, {1, 2});
    failing.header = hand.map();
    native::NativeOpenDAQSupportAppBindings bindings(failing.lookup());
    FetchSession session;
    SamplePacker& packer = session.packer();
    // This plug-in has no in-place function, so the test uses the sink itself, standing in for a
    // call that reserved a block and placed two samples for entry 0 before the poll failed.
    const SampleBlockSink sink = packer.sink();
    ASSERT_NE(sink.reserve(sink.user, 4), nullptr);
    sink.placed(sink.user, 0, 0, 2);
    EXPECT_TRUE(wireOf(fetchSamples(bindings, nullptr, session, {idA})).hasError);

    // The next pack of a map finds neither the block nor the place of the failed poll.
    HandMap next;
    next.values(rootA, {5, 6, 7});
    // Packed from the map alone: 3 samples at offset 0. A place left over for entry 0 could show
    // up as a count of 2 or as samples that were not in this map.
    const auto wire = packer.pack(next.map());
    ASSERT_EQ(wire.slices.size(), 1u);
    EXPECT_EQ(wire.slices[0].second, (WireSlice{0, 3, -1, 0.0, 1.0}));
    EXPECT_EQ(blockOf(wire), (std::vector<double>{5, 6, 7}));
}
