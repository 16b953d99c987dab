// Storing and XCP status through the facade over the bench, and the status
// models on values the bench cannot produce.

#include "bench_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <variant>

using namespace bridge_test;
using bridge::IsolateCommand;

namespace {

// Compares two roads to the same blocks: the id set asked straight from the engine is the
// reference, and each status read through the facade must belong to it.
TEST(BenchStatus, TheRecordingBlocksOfADevice)
{
    const QString device = connectBenchDevice(quenbyConnection);
    ASSERT_FALSE(device.isEmpty());
    const auto ids = askEngine(IsolateCommand::getDeviceStoringFunctionBlockIdList, {device});
    ASSERT_TRUE(ids.isSuccess()) << ids.exception()->toString();
    EXPECT_EQ(ids.value().value<bridge::FunctionBlockIdSet>().size(), 2u);

    const auto status = await(benchFacade().getStoringStatus(device));
    ASSERT_TRUE(status.ok()) << status.text;
    // The plug-in lists the recording blocks it can read a status of.
    ASSERT_GE(status.value->functionBlockStoringStatusList.size(), 1);
    // The id set holds two blocks, but one status is enough: a block whose status cannot be read
    // may be absent, and none may be added.
    ASSERT_LE(status.value->functionBlockStoringStatusList.size(), 2);
    for (const auto& block : status.value->functionBlockStoringStatusList) {
        EXPECT_TRUE(ids.value().value<bridge::FunctionBlockIdSet>().contains(block.id))
            << block.toString();
        EXPECT_FALSE(block.name.isEmpty());
    }
    // A prefix test: rfind limited to position 0 returns 0 just when the text begins with this, so
    // the status itself is not fixed.
    EXPECT_EQ(status.value->toString().rfind("SystemStoringStatus{systemStatus: ", 0), 0u);
}

TEST(BenchStatus, TheXcpSlaveBlocksOfADeviceAndOfAnEmptySet)
{
    const QString device = connectBenchDevice(quenbyConnection);
    ASSERT_FALSE(device.isEmpty());
    // The facade hands out the request as a callable here, so the first call fetches the function
    // and the second one, with the device, sends the request.
    const auto ids = await(benchFacade().deviceXcpFunctionBlockIdListFunction()(device));
    ASSERT_TRUE(ids.ok()) << ids.text;
    ASSERT_EQ(ids.value->size(), 3u);

    const auto status = await(benchFacade().xcpStatusListFunction()(*ids.value));
    ASSERT_TRUE(status.ok()) << status.text;
    // Three ids went in and three statuses must come back; together with the membership check
    // below, no foreign block can fill a gap.
    ASSERT_EQ(status.value->xcpStoringStatusList.size(), 3);
    for (const auto& block : status.value->xcpStoringStatusList)
        EXPECT_TRUE(ids.value->contains(block.globalId)) << block.globalId.toStdString();

    // The plug-in reads the XCP status of a whole device here.
    const auto all = askEngine(IsolateCommand::getXcpStatus, {device});
    ASSERT_TRUE(all.isSuccess()) << all.exception()->toString();
    EXPECT_EQ(all.value().value<bridge::XcpStatus>().xcpStoringStatusList.size(), 3);

    // An empty id set is a valid request: it succeeds with an empty list and is not reported as an
    // error.
    const auto empty = await(benchFacade().getXcpStatusList({}));
    ASSERT_TRUE(empty.ok()) << empty.text;
    EXPECT_TRUE(empty.value->xcpStoringStatusList.isEmpty());
}

// Four inputs go in, of which numbers 1 and 3 are connected. All four must come out as
// measurements, and two of them must keep the connected flag, so unconnected inputs are not
// filtered away.
TEST(NativeXcpRecords, EveryInputIsAMeasurement)
{
    XCP_Measurement inputs[4];
    // Zeroing gives each pointer and flag a defined value, so the reading meets null texts and
    // unconnected inputs, not leftovers of the stack.
    std::memset(inputs, 0, sizeof inputs);
    inputs[1].connected = true;
    inputs[3].connected = true;
    XCP_Storing_Status block;
    std::memset(&block, 0, sizeof block);
    block.measurements = inputs;
    block.measurement_count = 4;
    XCP_Storing_Status_List list{};
    list.items = &block;
    list.count = 1;
    bridge::XcpStatus status;
    // The records and the arrays they point to live in this test's frame, so they must stay in
    // place until the reading is over. The result is checked right after the call.
    onEngine([&](bridge::OpenDAQ& engine) { status = engine.readXcpStatus(list); });
    ASSERT_EQ(status.xcpStoringStatusList.size(), 1);
    const auto& measurements = status.xcpStoringStatusList.front().measurements;
    ASSERT_EQ(measurements.size(), 4);
    EXPECT_EQ(std::count_if(measurements.begin(), measurements.end(),
                            [](const bridge::XcpMeasurement& m) { return m.connected; }),
              2);
}

// Builds native storing records for the reading tests. The records hold bare pointers to the
// strings made by text(), so this object has to live as long as a reading uses them.
struct StoringRecords : NativeTexts
{
    // A vector keeps the records side by side, as the C list needs. Adding may move them, which is
    // harmless because read() fetches data() anew each time.
    std::vector<Function_Block_Storing_Status> blocks;

    void add(const std::string& id, std::uint32_t status)
    {
        auto& block = blocks.emplace_back();
        std::memset(&block, 0, sizeof block);
        block.function_block_id = text(id);
        block.function_block_name = text("Recorder");
        block.filename = text("run.vrk");
        block.storage_location = text("/data");
        // The local id is what follows the last slash: "/dev/FB/rec1" gives "rec1". Without a
        // slash, rfind returns npos, adding 1 wraps to 0 and the whole id is used.
        block.local_id = text(id.substr(id.rfind('/') + 1));
        block.number_of_channels = 4;
        // The cast lets a test store a number that the models do not know, such as 6.
        block.status = static_cast<Storing_Status>(status);
    }

    // The models, or the reading's error text.
    std::variant<bridge::SystemStoringStatus, std::string> read(std::uint32_t systemStatus)
    {
        Function_Block_Storing_Status_List list{blocks.data(), blocks.size(),
                                                static_cast<Storing_Status>(systemStatus)};
        std::variant<bridge::SystemStoringStatus, std::string> outcome;
        // The exception is caught inside the callback and carried out as text, so a failed reading
        // becomes the second alternative of the variant and the test can compare its message.
        onEngine([&](bridge::OpenDAQ& engine) {
            try {
                outcome = engine.readStoringStatus(list);
            } catch (const std::exception& error) {
                outcome = std::string(error.what());
            }
        });
        return outcome;
    }
};

// Readings run on a growing list: first no blocks, then two good ones, then a third with a bad
// status. The order matters, since each later reading still includes the blocks added before.
TEST(NativeStoringRecords, EveryBlockInOrderAndUnknownNumbersFail)
{
    StoringRecords records;
    // With no blocks the count is 0, and the reading still yields a model with the system status
    // and an empty list.
    const auto none = records.read(1);
    ASSERT_TRUE(std::holds_alternative<bridge::SystemStoringStatus>(none));
    EXPECT_EQ(std::get<0>(none).systemStatus, bridge::StoringStatus::available);
    EXPECT_TRUE(std::get<0>(none).functionBlockStoringStatusList.isEmpty());

    // Status 5 must read as writing to file and 2 as not storing; the system status 3 passed below
    // is converted separately and reads as continuous.
    records.add("/dev/FB/rec1", 5);
    records.add("/dev/FB/rec2", 2);
    const auto two = records.read(3);
    ASSERT_TRUE(std::holds_alternative<bridge::SystemStoringStatus>(two));
    const auto& list = std::get<0>(two).functionBlockStoringStatusList;
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toString(),
              "FunctionBlockStoringStatus{id: /dev/FB/rec1, name: Recorder, filename: run.vrk, "
              "storingLocation: /data, status: Writing to File, numberOfChannels: 4, localId: "
              "rec1}");
    EXPECT_EQ(list[1].status, bridge::StoringStatus::notStoring);
    EXPECT_EQ(std::get<0>(two).systemStatus, bridge::StoringStatus::continuous);

    // An unknown system status, then a block status of 6: nothing is partly answered.
    EXPECT_EQ(std::get<1>(records.read(7)), "Unknown value for Storing_Status: 7");
    // The system status 1 is valid and the first two blocks are good, so the failure can come only
    // from the third block. std::get<1> would throw if a model were returned.
    records.add("/dev/FB/rec3", 6);
    EXPECT_EQ(std::get<1>(records.read(1)), "Unknown value for Storing_Status: 6");
}

TEST(StoringStatusModels, NumbersTextsAndSets)
{
    EXPECT_EQ(bridge::storingStatusFromValue(4), bridge::StoringStatus::waitingForTrigger);
    EXPECT_EQ(bridge::storingStatusText(bridge::StoringStatus::waitingForTrigger),
              "Waiting for Trigger");
    // The error is caught by hand because its text is checked as well as its type. FAIL is reached
    // only if nothing was thrown.
    try {
        (void)bridge::storingStatusFromValue(6);
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unknown value for Storing_Status: 6");
    }
    // The second "a" adds nothing, so the text shows two ids.
    bridge::FunctionBlockIdSet ids;
    ids.insert(QStringLiteral("a"));
    ids.insert(QStringLiteral("b"));
    ids.insert(QStringLiteral("a"));
    EXPECT_EQ(bridge::idSetText(ids), "{a, b}");
    EXPECT_EQ(bridge::idSetText({}), "{}");
    // The fields are filled by position: id, name, filename, storing location, status, channel
    // count and local id. Reordering the members would silently mix up the texts, which the
    // expected string below would reveal.
    bridge::FunctionBlockStoringStatus block{QStringLiteral("/fb"),
                                             QStringLiteral("Rec"),
                                             QStringLiteral("f.vrk"),
                                             QStringLiteral("/data"),
                                             bridge::StoringStatus::writingToFile,
                                             3,
                                             QStringLiteral("fb")};
    EXPECT_EQ(block.toString(),
              "FunctionBlockStoringStatus{id: /fb, name: Rec, filename: f.vrk, storingLocation: "
              "/data, status: Writing to File, numberOfChannels: 3, localId: fb}");
}

} // namespace
