// The live-data road end to end over the simulated bench: devices connected beneath the
// stand-in root through the native module, samples produced on the bench's manual clock.
#include "fault_injection.h"
#include "live_tree.h"
#include "mossbrine/mossbrine_plugin.h"
#include "signals/signal_catalogue.h"
#include "sim_modules.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <opendaq/add_device_config.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using mossbrine::testing::StandInBench;
using mossbrine::testing::text;

constexpr int64_t startMicros = 1'700'000'000'000'000;

class LiveDataBench : public ::testing::Test
{
protected:
    LiveDataBench()
    {
        auto benchSpec = daq::sim::parseBench(daq::sim::defaultBenchText());
        benchSpec.folder = folder;
        bench = std::make_shared<daq::sim::Bench>(std::move(benchSpec), clock);
        module = daq::ModulePtr::adopt(
            daq::createObject<daq::IModule, daq::sim::NativeSimModule>(stand.context, bench));
    }
    ~LiveDataBench() override
    {
        free_context(&context);
        for (const auto& device : devices)
            devicesFolder().removeItem(device);
        devices.clear();
        module = nullptr;
        std::filesystem::remove_all(folder);
    }

    daq::FolderConfigPtr devicesFolder() const
    {
        return stand.rootDevice.getItem("Dev").asPtr<daq::IFolderConfig>();
    }
    std::string connect(const char* connectionString)
    {
        const auto device =
            module.createDevice(connectionString, devicesFolder(),
                                daq::sim::addDeviceConfig(daq::sim::ClientType::Control));
        devicesFolder().addItem(device);
        devices.push_back(device);
        return "Dev/" + device.getLocalId().toStdString();
    }
    void advance(int64_t micros)
    {
        clock->advance(micros);
        bench->pump();
    }
    SignalDataHashMap fetch(std::vector<std::string>& ids, bool& failed,
                            std::vector<std::string>* faulty = nullptr)
    {
        std::vector<char*> items;
        for (auto& id : ids)
            items.push_back(id.data());
        ArrayOfStrings request{items.size(), items.data()};
        Multi_Reader_Error_List errors{};
        SignalDataHashMap map{};
        EXPECT_TRUE(fetch_data(&context, &request, &failed, &errors, &map));
        for (size_t i = 0; faulty && i < errors.count; ++i) {
            EXPECT_EQ(errors.errors[i].type, Multi_Reader_Error_Enum::FAULTY_SIGNALS_ERROR);
            const auto& record = errors.errors[i].error.faulty_signals;
            for (size_t j = 0; j < record.count; ++j)
                faulty->push_back(text(record.signal_ids[j]));
        }
        free_multi_reader_error_list(&errors);
        return map;
    }
    void inject(const char* fault, const char* argument = "")
    {
        ASSERT_EQ(daq::sim::injectFault(*bench, "QV-1001", fault, argument), OPENDAQ_SUCCESS)
            << fault;
    }
    // Samples of the signal in the map, 0 when it has no entry.
    static size_t samplesOf(const SignalDataHashMap& map, const std::string& id)
    {
        const SignalData* data = entry(map, id);
        return data ? data->value_array.count : 0;
    }
    static const SignalData* entry(const SignalDataHashMap& map, const std::string& id)
    {
        for (size_t i = 0; i < map.count; ++i)
            if (map.items[i].key == "/quorvanem/" + id)
                return map.items[i].value;
        return nullptr;
    }
    const SignalInfo* find(const std::string& prefix, bool (*wanted)(const SignalInfo&)) const
    {
        for (size_t i = 0; i < context.signals.count; ++i)
            if (text(context.signals.items[i].id).starts_with(prefix) &&
                wanted(context.signals.items[i]))
                return &context.signals.items[i];
        return nullptr;
    }

    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("mossbrine_bench_road_" + std::to_string(::getpid()));
    std::shared_ptr<daq::sim::ManualClock> clock =
        std::make_shared<daq::sim::ManualClock>(startMicros);
    std::shared_ptr<daq::sim::Bench> bench;
    StandInBench stand;
    daq::ModulePtr module;
    std::vector<daq::DevicePtr> devices;
    AppContext context = stand.makeContext();
};

TEST_F(LiveDataBench, ASimulatedDeviceDeliversEverySampleAtItsTicks)
{
    const std::string device = connect("daq.nd://127.0.0.1:7420");
    ASSERT_TRUE(get_instance_signals(&context));
    std::vector<std::string> ids{device + "/IO/AI0/Sig/AI0", device + "/IO/AI1/Sig/AI1",
                                 device + "/IO/AI2/Sig/AI2"};
    for (const auto& id : ids)
        ASSERT_NE(mossbrine::findCatalogued(context, id), nullptr) << id;
    EXPECT_DOUBLE_EQ(mossbrine::findCatalogued(context, ids[0])->sample_interval, 0.001);

    bool failed = false;
    fetch(ids, failed);
    EXPECT_EQ(context.reader_group_count, 1u) << "AI0 and AI1 share 1 kS/s; AI2 reads alone";

    advance(1'000'000);
    auto map = fetch(ids, failed);
    EXPECT_FALSE(failed);
    const SignalData* ai0 = entry(map, ids[0]);
    ASSERT_NE(ai0, nullptr);
    EXPECT_EQ(ai0->value_array.count, 1000u);
    EXPECT_TRUE(ai0->linear_domain);
    EXPECT_EQ(ai0->domain_array.data_type, DynamicArrayTypeEnum::DM_LONG_LONG);
    EXPECT_EQ(ai0->domain_delta, 1000.0);
    EXPECT_EQ(entry(map, ids[1])->value_array.count, 1000u);
    const double firstStart = ai0->domain_start;

    advance(500'000);
    map = fetch(ids, failed);
    ai0 = entry(map, ids[0]);
    EXPECT_EQ(ai0->value_array.count, 500u);
    EXPECT_EQ(ai0->domain_start, firstStart + 1'000'000.0) << "no sample lost or repeated";
    const SignalData* ai2 = entry(map, ids[2]);
    ASSERT_NE(ai2, nullptr);
    EXPECT_EQ(ai2->value_array.count, 5000u) << "10 kS/s over the 0.5 s since the last call";
    EXPECT_EQ(ai2->domain_delta, 100.0);
}

TEST_F(LiveDataBench, ArrayAndStructSignalsOfASimulatedDevice)
{
    const std::string device = connect("daq.nd://127.0.0.4:7421");
    ASSERT_TRUE(get_instance_signals(&context));
    const SignalInfo* array =
        find(device, [](const SignalInfo& info) { return info.dimension_count > 0; });
    const SignalInfo* structured =
        find(device, [](const SignalInfo& info) { return text(info.data_type) == "Struct"; });
    ASSERT_NE(array, nullptr);
    ASSERT_NE(structured, nullptr);
    EXPECT_TRUE(structured->non_linear_domain);

    std::vector<std::string> ids{text(array->id), text(structured->id)};
    bool failed = false;
    fetch(ids, failed);
    for (int poll = 0; poll < 2; ++poll) {
        advance(1'000'000);
        const auto map = fetch(ids, failed);
        const SignalData* bins = entry(map, ids[0]);
        ASSERT_NE(bins, nullptr);
        EXPECT_GT(bins->value_array.count, 0u) << "read on every call, poll " << poll;
        EXPECT_EQ(bins->domain_array.count, bins->value_array.count);
        const SignalData* status = entry(map, ids[1]);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->value_array.data_type, DynamicArrayTypeEnum::DM_STRING);
        EXPECT_EQ(status->value_array.count, 10u) << "10 S/s for 1 s, poll " << poll;
    }
    const auto map = fetch(ids, failed);
    EXPECT_EQ(entry(map, ids[1])->value_array.count, 0u) << "nothing new";
}

TEST_F(LiveDataBench, TheChannelTagsOfASimulatedDevice)
{
    connect("daq.nd://127.0.0.1:7420");
    Array_Of_F_String tags{};
    OpenDAQ_Error error{};
    ASSERT_TRUE(get_instance_channel_tags(&context, &tags, &error));
    std::vector<std::string> names;
    for (size_t i = 0; i < tags.count; ++i)
        names.push_back(text(tags.items[i]));
    EXPECT_EQ(names, (std::vector<std::string>{"AI", "AO", "CAN", "CNT", "DIPort", "DO", "Nav"}));
    free_array_of_f_strings(&tags);
}

// A lost connection stops the device's stream: nothing while it is down, then samples from the
// time of the recovery on, with a gap and no burst; the readers re-align once.
TEST_F(LiveDataBench, ALostDeviceDeliversNothingUntilItRecovers)
{
    const std::string device = connect("daq.nd://127.0.0.1:7420");
    ASSERT_TRUE(get_instance_signals(&context));
    std::vector<std::string> ids{device + "/IO/AI0/Sig/AI0", device + "/IO/AI1/Sig/AI1"};
    bool failed = false;
    fetch(ids, failed);
    advance(1'000'000);
    ASSERT_EQ(samplesOf(fetch(ids, failed), ids[0]), 1000u);

    inject("ConnectionLost");
    int rebuilds = 0;
    for (int poll = 0; poll < 5; ++poll) {
        advance(50'000);
        const auto map = fetch(ids, failed);
        rebuilds += context.readers_reset_pending ? 1 : 0;
        EXPECT_EQ(samplesOf(map, ids[0]), 0u) << "poll " << poll << " during the loss";
        EXPECT_EQ(samplesOf(map, ids[1]), 0u) << "poll " << poll << " during the loss";
    }

    inject("ConnectionRecovered");
    const int64_t recoveredAt = clock->nowMicros();
    bool resumed = false;
    for (int poll = 0; poll < 5 && !resumed; ++poll) {
        advance(50'000);
        const auto map = fetch(ids, failed);
        rebuilds += context.readers_reset_pending ? 1 : 0;
        const SignalData* ai0 = entry(map, ids[0]);
        if (!ai0 || ai0->value_array.count == 0)
            continue;
        resumed = true;
        EXPECT_FALSE(failed);
        ASSERT_TRUE(ai0->linear_domain);
        EXPECT_GE(ai0->domain_start, static_cast<double>(recoveredAt)) << "a gap, no old samples";
        EXPECT_LE(ai0->value_array.count,
                  static_cast<size_t>((clock->nowMicros() - recoveredAt) / 1000))
            << "no burst";
        EXPECT_GT(samplesOf(map, ids[1]), 0u);
    }
    EXPECT_TRUE(resumed) << "samples again within a few polls of the recovery";
    EXPECT_LE(rebuilds, 1) << "the gap re-aligns the readers at most once";

    inject("ConnectionUnrecoverable");
    inject("ConnectionRecovered");
    for (int poll = 0; poll < 3; ++poll) {
        advance(100'000);
        EXPECT_EQ(samplesOf(fetch(ids, failed), ids[0]), 0u) << "lost for good, poll " << poll;
    }
}

// A rate change that reaches a group's new readers before they synchronised invalidates the
// group, and its multi reader answers Fail: that one poll names the group's signals in one
// record, the readers are rebuilt on the next, and from then on every signal delivers again. The
// other group delivers throughout.
TEST_F(LiveDataBench, AnInvalidatedGroupIsNamedOnceThenRebuilt)
{
    const std::string device = connect("daq.nd://127.0.0.1:7420");
    ASSERT_TRUE(get_instance_signals(&context));
    std::vector<std::string> ids{device + "/IO/AI0/Sig/AI0", device + "/IO/AI1/Sig/AI1",
                                 device + "/IO/AI3/Sig/AI3", device + "/IO/CNT0/Sig/CNT0"};
    for (const auto& id : ids)
        ASSERT_NE(mossbrine::findCatalogued(context, id), nullptr) << id;
    bool failed = false;
    fetch(ids, failed);
    ASSERT_EQ(context.reader_group_count, 2u) << "AI0 and AI1 at 1 kS/s, AI3 and CNT0 at 100 S/s";

    // The new domain's event waits in AI1's connection ahead of any data.
    inject("SampleRateChange", "AI1:2000");
    int faultyPolls = 0;
    std::vector<std::string> faulty;
    for (int poll = 0; poll < 4 && faultyPolls == 0; ++poll) {
        advance(100'000);
        const auto map = fetch(ids, failed, &faulty);
        if (faulty.empty()) {
            EXPECT_FALSE(failed) << "poll " << poll;
            continue;
        }
        ++faultyPolls;
        EXPECT_TRUE(failed);
        EXPECT_EQ(samplesOf(map, ids[0]), 0u);
        EXPECT_EQ(samplesOf(map, ids[1]), 0u);
        EXPECT_GT(samplesOf(map, ids[2]), 0u) << "the other group still delivers";
        EXPECT_TRUE(context.readers_reset_pending) << "a failed reader asks for new readers";
    }
    ASSERT_EQ(faultyPolls, 1) << "the group never answered Fail";
    std::sort(faulty.begin(), faulty.end());
    EXPECT_EQ(faulty, (std::vector<std::string>{ids[0], ids[1]})) << "one record, the group's ids";

    // The rebuild; the new readers start empty.
    fetch(ids, failed);
    EXPECT_FALSE(context.readers_reset_pending);
    advance(100'000);
    faulty.clear();
    const auto map = fetch(ids, failed, &faulty);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(faulty.empty());
    EXPECT_EQ(samplesOf(map, ids[0]), 100u);
    EXPECT_EQ(samplesOf(map, ids[1]), 200u) << "the new rate";
    EXPECT_EQ(samplesOf(map, ids[2]), 10u);
    EXPECT_EQ(samplesOf(map, ids[3]), 10u);
}

// A domain that reads without tick resolution right after a rebuild makes the group's read
// throw in the SDK: the same call rebuilds the catalogue and the readers, sets no flag and adds
// no record, and once the domain reads well again the next poll delivers every signal.
TEST_F(LiveDataBench, AnSdkFailureDuringTheReadRebuildsCatalogueAndReaders)
{
    const std::string device = connect("daq.nd://127.0.0.1:7420");
    ASSERT_TRUE(get_instance_signals(&context));
    std::vector<std::string> ids{device + "/IO/AI0/Sig/AI0", device + "/IO/AI1/Sig/AI1",
                                 device + "/IO/AI2/Sig/AI2"};
    bool failed = false;
    fetch(ids, failed);
    advance(100'000);
    ASSERT_EQ(samplesOf(fetch(ids, failed), ids[0]), 100u);
    ASSERT_EQ(context.reader_group_count, 1u);
    ASSERT_GT(mossbrine::findCatalogued(context, ids[0])->sample_interval, 0.0);

    inject("DomainWithoutResolution", "AI0:true");
    reset_readers(&context);
    advance(100'000);
    std::vector<std::string> faulty;
    fetch(ids, failed, &faulty);
    EXPECT_FALSE(failed) << "an exception sets no flag";
    EXPECT_TRUE(faulty.empty());
    EXPECT_FALSE(context.readers_reset_pending);
    const SignalInfo* ai0 = mossbrine::findCatalogued(context, ids[0]);
    ASSERT_NE(ai0, nullptr) << "the catalogue was built again, AI0 in it";
    EXPECT_LE(ai0->sample_interval, 0.0) << "built again from the domain as it reads now";
    EXPECT_EQ(context.reader_group_count, 0u) << "the readers were built again over it";

    inject("DomainWithoutResolution", "AI0:false");
    advance(100'000);
    const auto map = fetch(ids, failed, &faulty);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(faulty.empty());
    for (const auto& id : ids)
        EXPECT_GT(samplesOf(map, id), 0u) << id;
}

} // namespace
