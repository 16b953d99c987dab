// fetch_data_in_place against fetch_data: two contexts over the same devices get the same
// packets, one reads its groups into a caller's block, the other into the map; every poll of a
// table must deliver the same samples and times on both.
#include "live_tree.h"
#include "mossbrine/mossbrine_plugin.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

// Named, so that the unity build keeps its names apart from fetch_data's tests.
namespace fetch_in_place {
namespace {

using mossbrine::testing::addLiveDevice;
using mossbrine::testing::addSignal;
using mossbrine::testing::Feed;
using mossbrine::testing::LiveDevice;
using mossbrine::testing::StandInBench;
using mossbrine::testing::timeDescriptor;
using mossbrine::testing::valueDescriptor;

constexpr const char* ai0 = "Dev/dev1/IO/AI/ch0/Sig/ai0";
constexpr const char* ai1 = "Dev/dev1/IO/AI/ch0/Sig/ai1";
constexpr const char* ai2 = "Dev/dev1/IO/AI/ch0/Sig/ai2";
constexpr const char* bi0 = "Dev/dev2/IO/AI/ch0/Sig/bi0";

// The caller's block, as the bridge's worker keeps one.
struct BlockSink
{
    bool refuse = false;
    int reserves = 0;
    std::vector<double> block;
    // By map entry: offset and count.
    std::map<size_t, std::pair<size_t, size_t>> placed;

    static double* reserve(void* user, size_t count)
    {
        auto& self = *static_cast<BlockSink*>(user);
        ++self.reserves;
        if (self.refuse)
            return nullptr;
        self.block.assign(count, std::numeric_limits<double>::quiet_NaN());
        return self.block.data();
    }
    static void place(void* user, size_t entry, size_t offset, size_t count)
    {
        static_cast<BlockSink*>(user)->placed[entry] = {offset, count};
    }
    SampleBlockSink sink()
    {
        reserves = 0;
        block.clear();
        placed.clear();
        return SampleBlockSink{this, &BlockSink::reserve, &BlockSink::place};
    }
};

// What one signal delivered in one call, wherever its values lay.
struct Delivered
{
    std::vector<double> values;
    bool linear = false;
    double start = 0;
    double delta = 0;
    DynamicArrayTypeEnum domainType = DynamicArrayTypeEnum::DM_NONE;
    std::vector<long long> ticks;

    friend bool operator==(const Delivered&, const Delivered&) = default;
};

struct Poll
{
    bool result = false;
    bool errorFlag = false;
    std::map<std::string, Delivered> signals;
};

std::ostream& operator<<(std::ostream& out, const Delivered& delivered)
{
    out << delivered.values.size() << " values";
    if (!delivered.values.empty())
        out << " from " << delivered.values.front() << " to " << delivered.values.back();
    out << (delivered.linear ? ", linear " : ", explicit ") << delivered.start << " + "
        << delivered.delta << ", " << delivered.ticks.size() << " times";
    return out;
}

Delivered deliveredBy(const SignalData& data, const double* values, size_t count)
{
    Delivered delivered;
    delivered.values.assign(values, values + count);
    delivered.linear = data.linear_domain;
    delivered.start = data.domain_start;
    delivered.delta = data.domain_delta;
    delivered.domainType = data.domain_array.data_type;
    if (data.domain_array.count > 0)
        delivered.ticks.assign(data.domain_array.data.long_longs,
                               data.domain_array.data.long_longs + data.domain_array.count);
    return delivered;
}

class FetchDataInPlace : public ::testing::Test
{
protected:
    FetchDataInPlace()
        : first(addLiveDevice(bench, "dev1")), second(addLiveDevice(bench, "dev2")),
          firstChannel(first.addChannel("ch0")), secondChannel(second.addChannel("ch0")),
          firstFeed(addSignal(firstChannel, "time", timeDescriptor(1000))),
          secondFeed(addSignal(secondChannel, "time", timeDescriptor(1000)))
    {
        const auto time = firstChannel.getSignals()[0];
        firstFeed.add(addSignal(firstChannel, "ai0", valueDescriptor(), time));
        firstFeed.add(addSignal(firstChannel, "ai1", valueDescriptor(daq::SampleType::Int16), time),
                      [](uint64_t i) { return -static_cast<double>(i); });
        firstFeed.add(addSignal(firstChannel, "ai2", valueDescriptor(), time),
                      [](uint64_t i) { return 0.5 * static_cast<double>(i * i % 97); });
        secondFeed.add(
            addSignal(secondChannel, "bi0", valueDescriptor(), secondChannel.getSignals()[0]));
    }
    ~FetchDataInPlace() override
    {
        free_context(&twoPass);
        free_context(&inPlace);
    }

    static ArrayOfStrings request(std::vector<char*>& items)
    {
        items = {const_cast<char*>(ai0), const_cast<char*>(ai1), const_cast<char*>(ai2),
                 const_cast<char*>(bi0)};
        return ArrayOfStrings{items.size(), items.data()};
    }

    Poll fetchIntoMap()
    {
        std::vector<char*> items;
        ArrayOfStrings ids = request(items);
        Multi_Reader_Error_List errors{};
        SignalDataHashMap map{};
        Poll poll;
        poll.result = fetch_data(&twoPass, &ids, &poll.errorFlag, &errors, &map);
        free_multi_reader_error_list(&errors);
        for (size_t i = 0; i < map.count; ++i) {
            const SignalData& data = *map.items[i].value;
            poll.signals[map.items[i].key] =
                deliveredBy(data, data.value_array.data.doubles, data.value_array.count);
        }
        return poll;
    }

    Poll fetchIntoBlock()
    {
        std::vector<char*> items;
        ArrayOfStrings ids = request(items);
        Multi_Reader_Error_List errors{};
        SignalDataHashMap map{};
        Poll poll;
        const SampleBlockSink sink = block.sink();
        poll.result = fetch_data_in_place(&inPlace, &ids, &poll.errorFlag, &errors, &map, &sink);
        free_multi_reader_error_list(&errors);
        for (size_t i = 0; i < map.count; ++i) {
            const SignalData& data = *map.items[i].value;
            const auto placed = block.placed.find(i);
            if (placed == block.placed.end()) {
                poll.signals[map.items[i].key] =
                    deliveredBy(data, data.value_array.data.doubles, data.value_array.count);
                continue;
            }
            const auto [offset, count] = placed->second;
            EXPECT_LE(offset + count, block.block.size()) << map.items[i].key;
            EXPECT_EQ(data.value_array.count, 0u)
                << map.items[i].key << ": values placed in the block are not also in the map";
            poll.signals[map.items[i].key] = deliveredBy(data, block.block.data() + offset, count);
        }
        return poll;
    }

    StandInBench bench;
    LiveDevice& first;
    LiveDevice& second;
    daq::ChannelPtr firstChannel;
    daq::ChannelPtr secondChannel;
    Feed firstFeed;
    Feed secondFeed;
    AppContext twoPass = bench.makeContext();
    AppContext inPlace = bench.makeContext();
    BlockSink block;
};

struct Step
{
    const char* name;
    size_t groupSamples;
    size_t packetSamples;
    // Samples left out before the step: the group's domain jumps.
    size_t gap = 0;
};

TEST_F(FetchDataInPlace, EveryPollDeliversTheSamplesAndTimesOfTheMapRoad)
{
    ASSERT_TRUE(get_instance_signals(&twoPass));
    ASSERT_TRUE(get_instance_signals(&inPlace));
    // The first call builds the readers on both.
    ASSERT_TRUE(fetchIntoMap().result);
    ASSERT_TRUE(fetchIntoBlock().result);
    ASSERT_EQ(inPlace.reader_group_count, 1u) << "ai0, ai1 and ai2 share one multi reader";

    const std::vector<Step> steps = {
        {"an empty read", 0, 0},
        {"one sample", 1, 1},
        {"a poll's worth", 50, 3},
        {"fewer than the poll before: the storage partly filled", 7, 0},
        {"several packets in one read", 2500, 40},
        {"an empty read after a large one", 0, 2},
        {"a gap in the group's time domain", 20, 1, 5},
        {"after the gap", 30, 4},
        {"after the readers were rebuilt", 12, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.gap > 0)
            firstFeed.skip(step.gap);
        for (size_t sent = 0; sent < step.groupSamples;) {
            const size_t packet = std::min<size_t>(step.groupSamples - sent, 1000);
            firstFeed.send(packet);
            sent += packet;
        }
        if (step.packetSamples > 0)
            secondFeed.send(step.packetSamples);

        const Poll expected = fetchIntoMap();
        const Poll actual = fetchIntoBlock();
        EXPECT_EQ(actual.result, expected.result);
        EXPECT_EQ(actual.errorFlag, expected.errorFlag);
        ASSERT_EQ(actual.signals.size(), expected.signals.size());
        for (const auto& [key, delivered] : expected.signals) {
            const auto found = actual.signals.find(key);
            ASSERT_NE(found, actual.signals.end()) << key;
            EXPECT_EQ(found->second, delivered) << key;
        }
        // Only a group that has samples asks for room, once for all of its signals.
        const size_t grouped =
            actual.signals.count("/quorvanem/" + std::string(ai0)) != 0
                ? actual.signals.at("/quorvanem/" + std::string(ai0)).values.size()
                : 0;
        EXPECT_EQ(block.reserves, grouped > 0 ? 1 : 0);
        if (grouped > 0)
            EXPECT_EQ(block.placed.size(), 3u);
    }
}

TEST_F(FetchDataInPlace, ABlockRefusedKeepsTheValuesInTheMap)
{
    ASSERT_TRUE(get_instance_signals(&twoPass));
    ASSERT_TRUE(get_instance_signals(&inPlace));
    fetchIntoMap();
    fetchIntoBlock();
    block.refuse = true;
    firstFeed.send(10);

    const Poll expected = fetchIntoMap();
    const Poll actual = fetchIntoBlock();
    EXPECT_EQ(block.reserves, 1);
    EXPECT_TRUE(block.placed.empty());
    ASSERT_TRUE(actual.result);
    const std::string key = "/quorvanem/" + std::string(ai1);
    EXPECT_EQ(actual.signals.at(key), expected.signals.at(key));
    EXPECT_EQ(actual.signals.at(key).values.size(), 10u);
}

TEST_F(FetchDataInPlace, WithoutASinkItIsFetchData)
{
    ASSERT_TRUE(get_instance_signals(&inPlace));
    std::vector<char*> items;
    ArrayOfStrings ids = request(items);
    bool flag = false;
    Multi_Reader_Error_List errors{};
    SignalDataHashMap map{};
    ASSERT_TRUE(fetch_data_in_place(&inPlace, &ids, &flag, &errors, &map, nullptr));
    firstFeed.send(4);
    ASSERT_TRUE(fetch_data_in_place(&inPlace, &ids, &flag, &errors, &map, nullptr));
    free_multi_reader_error_list(&errors);
    size_t delivered = 0;
    for (size_t i = 0; i < map.count; ++i)
        delivered += map.items[i].value->value_array.count;
    EXPECT_EQ(delivered, 12u) << "three group signals of four samples, in the map";

    ArrayOfStrings empty{0, nullptr};
    EXPECT_FALSE(fetch_data_in_place(&inPlace, &empty, &flag, &errors, &map, nullptr));
}

} // namespace
} // namespace fetch_in_place
