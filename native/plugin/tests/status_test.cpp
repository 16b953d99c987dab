#include "admin_bench.h"
#include "disconnect/signal_state.h"
#include "discovery/connection_info.h"
#include "growable_array.h"
#include "mossbrine/mossbrine_plugin.h"
#include "record_text.h"
#include "strings/f_string.h"

#include <coreobjects/property_ptr.h>
#include <gtest/gtest.h>
#include <opendaq/context.h>
#include <string>

namespace {

using mossbrine::testing::AdminBench;
using mossbrine::testing::FixtureBlock;
using mossbrine::testing::FixtureDevice;

using mossbrine::testing::text;

FixtureBlock& fixture(const daq::FunctionBlockPtr& block)
{
    return *static_cast<FixtureBlock*>(static_cast<daq::IFunctionBlock*>(block));
}

daq::EnumerationPtr statusValue(const char* value)
{
    const auto type = daq::EnumerationType(
        "StatusType",
        daq::List<daq::IString>({daq::String("Ok"), daq::String("Warning"),
                                 daq::String("Connected"), daq::String("Disconnected")}));
    return daq::EnumerationWithType(type, value);
}

class StatusTest : public ::testing::Test
{
protected:
    ~StatusTest() override { release(context); }

    static void release(AppContext& released)
    {
        free_signal_info_list(&released.signals);
        mossbrine::releaseConnectionInfoList(released.connected_devices);
        free_context(&released);
    }

    // Lists a signal in the catalogue under `id`, as the catalogue does for its tail.
    void catalogue(const daq::SignalPtr& signal, const std::string& id)
    {
        SignalInfo& entry = mossbrine::arrayAppendZeroed(context.signals.items);
        context.signals.count = mossbrine::arrayLength(context.signals.items);
        mossbrine::setText(entry.id, id);
        entry.signal = signal.addRefAndReturn();
    }

    void connect(FixtureDevice& device)
    {
        ConnectionInfo& entry = mossbrine::arrayAppendZeroed(context.connected_devices.items);
        context.connected_devices.count = mossbrine::arrayLength(context.connected_devices.items);
        const daq::DevicePtr pointer(static_cast<daq::IDevice*>(&device));
        mossbrine::setText(entry.id, pointer.getGlobalId().toStdString());
        entry.device = pointer.addRefAndReturn();
    }

    AdminBench bench;
    AppContext context = bench.makeContext();
};

// ---- Storing status ---------------------------------------------------------------------------

class StoringStatus : public StatusTest
{
protected:
    struct Report
    {
        Function_Block_Storing_Status_List list{};
        ~Report() { free_function_block_storing_status_list(&list); }
    };

    daq::FunctionBlockPtr storingBlock(FixtureDevice& device, const std::string& localId,
                                       const char* mode, const char* status = "Ok")
    {
        auto block = device.addBlock("QNStoringVrk", localId);
        block.addProperty(daq::StringProperty("Filename", localId + ".dat"));
        block.addProperty(daq::StringProperty("StorageLocation", "/data"));
        block.addProperty(daq::SelectionProperty(
            "Mode",
            daq::List<daq::IBaseObject>({daq::String("Continuous"), daq::String("Triggered")}),
            std::string(mode) == "Continuous" ? 0 : 1));
        if (status)
            block.getStatusContainer().addStatus("ComponentStatus", statusValue(status));
        return block;
    }

    // A triggered block with its trigger's "Active" signal; catalogued unless told otherwise.
    daq::SignalPtr triggered(FixtureDevice& device, bool catalogued = true)
    {
        auto block = storingBlock(device, "Storing", "Triggered");
        auto trigger = fixture(block).addNested("QNTrigger", "StoringTrigger");
        auto active = fixture(trigger).addOutput("ActiveSig", "Active");
        if (catalogued)
            catalogue(active, "Dev/Dev1/FB/Storing/FB/StoringTrigger/Sig/ActiveSig");
        return active;
    }

    Storing_Status onlyStatus()
    {
        Report report;
        EXPECT_TRUE(get_storing_status(&context, "/quorvanem", &report.list));
        EXPECT_EQ(report.list.count, 1u);
        return report.list.count == 1 ? report.list.items[0].status : Storing_Status::available;
    }
};

TEST_F(StoringStatus, WithoutStoringBlocksTheSystemIsUnavailable)
{
    bench.root->attach("Dev1", "S1").addBlock("Other", "Scaling");
    Report report;
    ASSERT_TRUE(get_storing_status(&context, "/quorvanem/Dev/Dev1", &report.list));
    EXPECT_EQ(report.list.count, 0u);
    EXPECT_EQ(report.list.items, nullptr);
    EXPECT_EQ(report.list.system_status, Storing_Status::unavailable);
}

TEST_F(StoringStatus, ARecordDescribesTheBlock)
{
    auto block = storingBlock(bench.root->attach("Dev1", "S1"), "Storing", "Continuous");
    fixture(block).addPorts(2);
    Report report;
    ASSERT_TRUE(get_storing_status(&context, "any", &report.list));
    ASSERT_EQ(report.list.count, 1u);
    const auto& record = report.list.items[0];
    EXPECT_EQ(text(record.function_block_id), "/quorvanem/Dev/Dev1/FB/Storing");
    EXPECT_EQ(text(record.function_block_name), "Storing");
    EXPECT_EQ(text(record.local_id), "Storing");
    EXPECT_EQ(text(record.filename), "Storing.dat");
    EXPECT_EQ(text(record.storage_location), "/data");
    EXPECT_EQ(record.number_of_channels, 1);
    EXPECT_EQ(record.status, Storing_Status::continuous);
    EXPECT_EQ(report.list.system_status, Storing_Status::available);
}

TEST_F(StoringStatus, ABlockThatIsOffOrNotOkStoresNothing)
{
    auto& device = bench.root->attach("Dev1", "S1");
    auto switchedOff = storingBlock(device, "Off", "Continuous");
    switchedOff.addProperty(daq::BoolProperty("OperationMode", false));
    storingBlock(device, "Warning", "Continuous", "Warning");
    storingBlock(device, "NoStatus", "Continuous", nullptr);
    auto switchedOn = storingBlock(device, "On", "Continuous");
    switchedOn.addProperty(daq::BoolProperty("OperationMode", true));
    Report report;
    ASSERT_TRUE(get_storing_status(&context, "/quorvanem", &report.list));
    ASSERT_EQ(report.list.count, 4u);
    EXPECT_EQ(report.list.items[0].status, Storing_Status::notStoring);
    EXPECT_EQ(report.list.items[1].status, Storing_Status::notStoring);
    EXPECT_EQ(report.list.items[2].status, Storing_Status::notStoring);
    EXPECT_EQ(report.list.items[3].status, Storing_Status::continuous);
}

TEST_F(StoringStatus, ABlockOfAnIdleDeviceStoresNothing)
{
    auto& device = bench.root->attach("Dev1", "S1");
    storingBlock(device, "Storing", "Continuous");
    daq::DevicePtr(static_cast<daq::IDevice*>(&device))
        .setOperationMode(daq::OperationModeType::Idle);
    EXPECT_EQ(onlyStatus(), Storing_Status::notStoring);
}

TEST_F(StoringStatus, TheTriggerDecidesForTriggeredBlocks)
{
    struct Case
    {
        std::optional<double> sample;
        Storing_Status expected;
    };
    for (const Case& c :
         {Case{1.0, Storing_Status::writingToFile}, Case{0.5, Storing_Status::writingToFile},
          Case{0.4, Storing_Status::waitingForTrigger},
          Case{std::nullopt, Storing_Status::waitingForTrigger}}) {
        AdminBench caseBench;
        AppContext caseContext = caseBench.makeContext();
        std::swap(context, caseContext);
        const auto active = triggered(caseBench.root->attach("Dev1", "S1"));
        // The first report makes the tail reader, which sees the samples sent after it.
        EXPECT_EQ(onlyStatus(), Storing_Status::waitingForTrigger);
        if (c.sample)
            mossbrine::testing::sendSample(active, *c.sample);
        EXPECT_EQ(onlyStatus(), c.expected) << (c.sample ? *c.sample : -1.0);
        std::swap(context, caseContext);
        release(caseContext);
    }
}

TEST_F(StoringStatus, TheTailReaderIsMadeOnceAndKept)
{
    const auto active = triggered(bench.root->attach("Dev1", "S1"));
    EXPECT_EQ(onlyStatus(), Storing_Status::waitingForTrigger);
    void* reader = context.signals.items[0].tail_reader;
    ASSERT_NE(reader, nullptr);
    mossbrine::testing::sendSample(active, 1.0);
    EXPECT_EQ(onlyStatus(), Storing_Status::writingToFile);
    mossbrine::testing::sendSample(active, 0.0);
    EXPECT_EQ(onlyStatus(), Storing_Status::waitingForTrigger);
    EXPECT_EQ(context.signals.items[0].tail_reader, reader);
}

TEST_F(StoringStatus, AnUncataloguedTriggerLeavesTheBlockUnavailable)
{
    triggered(bench.root->attach("Dev1", "S1"), false);
    EXPECT_EQ(onlyStatus(), Storing_Status::unavailable);
}

TEST_F(StoringStatus, TheTriggerSignalIsMatchedByItsExactId)
{
    // Both ids occur inside the trigger's global id; neither is its catalogue id.
    auto active = triggered(bench.root->attach("Dev1", "S1"), false);
    catalogue(active, "ActiveSig");
    catalogue(active, "Dev/Dev1");
    EXPECT_EQ(onlyStatus(), Storing_Status::unavailable);
    EXPECT_EQ(context.signals.items[0].tail_reader, nullptr);
}

TEST_F(StoringStatus, EveryDeviceBeneathTheRootIsReported)
{
    storingBlock(bench.root->attach("Dev1", "S1"), "Storing", "Continuous");
    storingBlock(bench.root->attach("Dev2", "S2"), "Storing", "Continuous");
    Report report;
    ASSERT_TRUE(get_storing_status(&context, "/quorvanem/Dev/Dev2", &report.list));
    ASSERT_EQ(report.list.count, 2u);
    EXPECT_EQ(text(report.list.items[0].function_block_id), "/quorvanem/Dev/Dev1/FB/Storing");
    EXPECT_EQ(text(report.list.items[1].function_block_id), "/quorvanem/Dev/Dev2/FB/Storing");
}

TEST_F(StoringStatus, AFailingBlockReleasesTheListAndReportsFalse)
{
    auto& device = bench.root->attach("Dev1", "S1");
    storingBlock(device, "Good", "Continuous");
    device.addBlock("QNStoringVrk", "NoFilename");
    Report report;
    EXPECT_FALSE(get_storing_status(&context, "/quorvanem", &report.list));
    EXPECT_EQ(report.list.count, 0u);
    EXPECT_EQ(report.list.items, nullptr);
}

TEST_F(StoringStatus, NullArgumentsLeaveTheListUntouched)
{
    Function_Block_Storing_Status_List list{};
    list.system_status = Storing_Status::writingToFile;
    EXPECT_FALSE(get_storing_status(&context, nullptr, &list));
    EXPECT_FALSE(get_storing_status(nullptr, "/quorvanem", &list));
    EXPECT_FALSE(get_storing_status(&context, "/quorvanem", nullptr));
    EXPECT_EQ(list.system_status, Storing_Status::writingToFile);
    free_function_block_storing_status_list(&list);
    free_function_block_storing_status_list(nullptr);
}

TEST_F(StoringStatus, TheIdListGoesByTypeIdAndTheReportByTypeName)
{
    auto& device = bench.root->attach("Dev1", "S1");
    auto renamed = device.addBlock("QNStoringVrk", "Renamed", "Recorder");
    renamed.addProperty(daq::StringProperty("Filename", "x"));
    device.addBlock("Other", "Scaling");
    Array_Of_F_String ids{};
    ASSERT_TRUE(get_device_storing_function_block_id_list(&context, "/quorvanem/Dev/Dev1", &ids));
    ASSERT_EQ(ids.count, 1u);
    EXPECT_EQ(ids.capacity, 2u);
    EXPECT_EQ(text(ids.items[0]), "/quorvanem/Dev/Dev1/FB/Renamed");
    free_array_of_f_strings(&ids);

    Report report;
    ASSERT_TRUE(get_storing_status(&context, "/quorvanem", &report.list));
    EXPECT_EQ(report.list.count, 0u);

    EXPECT_FALSE(get_device_storing_function_block_id_list(&context, "/quorvanem/Dev/Nope", &ids));
    EXPECT_FALSE(get_device_storing_function_block_id_list(&context,
                                                           "/quorvanem/Dev/Dev1/FB/Renamed", &ids));
    EXPECT_FALSE(get_device_storing_function_block_id_list(&context, nullptr, &ids));
}

// ---- XCP slave status -------------------------------------------------------------------------

class XcpStatus : public StatusTest
{
protected:
    struct Report
    {
        XCP_Storing_Status_List list{};
        ~Report() { free_xcp_storing_status_list(&list); }
    };

    enum Layers
    {
        None,
        NoTcp,
        PortOnly,
        AddressOnly,
        Both,
        IntPortOnly // as devices store it
    };

    static daq::PropertyObjectPtr tcpLayer(Layers layers)
    {
        auto tcp = daq::PropertyObject();
        if (layers == PortOnly || layers == Both)
            tcp.addProperty(daq::StringProperty("Port", "5555"));
        if (layers == IntPortOnly)
            tcp.addProperty(daq::IntProperty("Port", 5555));
        if (layers == AddressOnly || layers == Both)
            tcp.addProperty(daq::SelectionProperty(
                "IpAddress",
                daq::List<daq::IBaseObject>({daq::String("0.0.0.0"), daq::String("10.0.0.7")}), 1));
        return tcp;
    }

    daq::FunctionBlockPtr xcpBlock(FixtureDevice& device, const std::string& localId, Layers layers)
    {
        auto block = device.addBlock("QNXcpSlave", localId);
        if (layers == None)
            return block;
        auto transport = daq::PropertyObject();
        if (layers != NoTcp)
            transport.addProperty(daq::ObjectProperty("TcpTransportLayer", tcpLayer(layers)));
        block.addProperty(daq::ObjectProperty("TransportLayers", transport));
        return block;
    }

    void addMeasurement(const daq::FunctionBlockPtr& block, const std::string& localId,
                        const char* inputStatus, int ports)
    {
        auto child = fixture(block).addNested("QNXcpMeasurement", localId);
        child.getStatusContainer().addStatus("InputStatus", statusValue(inputStatus));
        fixture(child).addPorts(ports);
    }
};

TEST_F(XcpStatus, MissingTransportLayerLevelsGiveTheirFallbackTexts)
{
    struct Case
    {
        Layers layers;
        const char* port;
        const char* address;
    };
    auto& device = bench.root->attach("Dev1", "S1");
    const Case cases[] = {{None, "No TransportLayers", "No TransportLayers"},
                          {NoTcp, "No TcpTransportLayer", "No TcpTransportLayer"},
                          {PortOnly, "5555", "No IpAddress"},
                          {AddressOnly, "No Port", "10.0.0.7"},
                          {Both, "5555", "10.0.0.7"},
                          {IntPortOnly, "5555", "No IpAddress"}};
    std::vector<std::string> ids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        xcpBlock(device, "Xcp" + std::to_string(i), cases[i].layers);
        ids.push_back("/quorvanem/Dev/Dev1/FB/Xcp" + std::to_string(i));
    }
    std::vector<char*> pointers;
    for (auto& id : ids)
        pointers.push_back(id.data());
    Report report;
    ASSERT_TRUE(get_xcp_status_list(&context, ArrayOfStrings{pointers.size(), pointers.data()},
                                    &report.list));
    ASSERT_EQ(report.list.count, std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(text(report.list.items[i].port), cases[i].port) << i;
        EXPECT_EQ(text(report.list.items[i].ip_address), cases[i].address) << i;
        EXPECT_EQ(text(report.list.items[i].name), "Xcp" + std::to_string(i));
        EXPECT_EQ(text(report.list.items[i].global_id), ids[i]);
    }
}

TEST_F(XcpStatus, MeasurementsTellWhetherTheirInputIsConnected)
{
    auto block = xcpBlock(bench.root->attach("Dev1", "S1"), "Xcp", Both);
    addMeasurement(block, "Lost", "Disconnected", 1);
    addMeasurement(block, "Fine", "Connected", 3);
    char id[] = "/quorvanem/Dev/Dev1/FB/Xcp";
    char* ids[] = {id};
    Report report;
    ASSERT_TRUE(get_xcp_status_list(&context, ArrayOfStrings{1, ids}, &report.list));
    ASSERT_EQ(report.list.count, 1u);
    const auto& record = report.list.items[0];
    ASSERT_EQ(record.measurement_count, 2u);
    EXPECT_EQ(text(record.measurements[0].name), "Lost");
    EXPECT_FALSE(record.measurements[0].connected);
    EXPECT_EQ(record.measurements[0].number_of_channels, 0);
    EXPECT_EQ(text(record.measurements[1].global_id), "/quorvanem/Dev/Dev1/FB/Xcp/FB/Fine");
    EXPECT_TRUE(record.measurements[1].connected);
    EXPECT_EQ(record.measurements[1].number_of_channels, 2);
}

TEST_F(XcpStatus, TheListSkipsIdsThatNameNothingAndLeavesAvailabilityFalse)
{
    xcpBlock(bench.root->attach("Dev1", "S1"), "Xcp", Both);
    char missing[] = "/quorvanem/Dev/Dev1/FB/Missing";
    char present[] = "/quorvanem/Dev/Dev1/FB/Xcp";
    char* ids[] = {missing, present};
    Report report;
    ASSERT_TRUE(get_xcp_status_list(&context, ArrayOfStrings{2, ids}, &report.list));
    ASSERT_EQ(report.list.count, 1u);
    EXPECT_EQ(text(report.list.items[0].global_id), present);
    EXPECT_FALSE(report.list.xcp_available);
    EXPECT_FALSE(get_xcp_status_list(nullptr, ArrayOfStrings{2, ids}, &report.list));
    EXPECT_FALSE(get_xcp_status_list(&context, ArrayOfStrings{2, ids}, nullptr));
}

TEST_F(XcpStatus, AMeasurementWithoutInputStatusFailsTheList)
{
    auto block = xcpBlock(bench.root->attach("Dev1", "S1"), "Xcp", Both);
    fixture(block).addNested("QNXcpMeasurement", "NoStatus");
    char id[] = "/quorvanem/Dev/Dev1/FB/Xcp";
    char* ids[] = {id};
    Report report;
    EXPECT_FALSE(get_xcp_status_list(&context, ArrayOfStrings{1, ids}, &report.list));
    EXPECT_EQ(report.list.count, 0u);
    EXPECT_EQ(report.list.items, nullptr);
}

TEST_F(XcpStatus, TheDeviceReportNeedsAConnectedDeviceOfferingTheType)
{
    auto& device = bench.root->attach("Dev1", "S1");
    Report report;
    EXPECT_FALSE(get_xcp_status(&context, "/quorvanem/Dev/Dev1", &report.list));

    connect(device);
    EXPECT_FALSE(get_xcp_status(&context, "/quorvanem/Dev/Dev1", &report.list));
    EXPECT_FALSE(report.list.xcp_available);

    device.offeredBlockTypes = {"Other", "QNXcpSlave"};
    ASSERT_TRUE(get_xcp_status(&context, "/quorvanem/Dev/Dev1", &report.list));
    EXPECT_TRUE(report.list.xcp_available);
    EXPECT_EQ(report.list.count, 0u);

    xcpBlock(device, "Xcp", PortOnly);
    device.addBlock("Other", "Scaling");
    ASSERT_TRUE(get_xcp_status(&context, "/quorvanem/Dev/Dev1", &report.list));
    ASSERT_EQ(report.list.count, 1u);
    EXPECT_EQ(text(report.list.items[0].port), "5555");
    free_xcp_storing_status_list(&report.list);
    EXPECT_TRUE(report.list.xcp_available);
    EXPECT_EQ(report.list.items, nullptr);
}

TEST_F(XcpStatus, TheIdListNamesTheXcpSlaveBlocks)
{
    auto& device = bench.root->attach("Dev1", "S1");
    xcpBlock(device, "Xcp", None);
    device.addBlock("Other", "Scaling");
    Array_Of_F_String ids{};
    ASSERT_TRUE(get_device_xcp_function_block_id_list(&context, "/quorvanem/Dev/Dev1", &ids));
    ASSERT_EQ(ids.count, 1u);
    EXPECT_EQ(text(ids.items[0]), "/quorvanem/Dev/Dev1/FB/Xcp");
    free_array_of_f_strings(&ids);
    EXPECT_FALSE(get_device_xcp_function_block_id_list(&context, "/quorvanem/Dev/None", &ids));
}

} // namespace
