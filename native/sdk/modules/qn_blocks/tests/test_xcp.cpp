#include <block_support/testing/block_host.h>
#include <gtest/gtest.h>
#include <qn_blocks/qn_blocks.h>

using namespace daq;
using namespace daq::blocks::testing;

namespace {

FunctionBlockPtr addSlave(Host& host, const char* variantName)
{
    auto config = PropertyObject();
    config.addProperty(StringProperty("Variant", variantName));
    return host.device.addFunctionBlock(String(qn::XcpSlaveTypeId), config);
}

TEST(XcpSlave, ListensOnItsTcpTransportLayer)
{
    Host host(qn::QnBlocksModule);
    const auto slave = addSlave(host, "Standard");
    const PropertyObjectPtr layers =
        slave.getPropertyValue("TransportLayers").asPtr<IPropertyObject>();
    const PropertyObjectPtr tcp =
        layers.getPropertyValue("TcpTransportLayer").asPtr<IPropertyObject>();
    EXPECT_EQ(tcp.getPropertySelectionValue("IpAddress").toString(), "0.0.0.0");
    EXPECT_EQ(static_cast<Int>(tcp.getPropertyValue("Port")), 5555);
}

struct LevelCase
{
    const char* variant;
    bool transportLayers;
    bool tcp;
    bool ipAddress;
    bool port;
};

class XcpVariant : public ::testing::TestWithParam<LevelCase>
{};

TEST_P(XcpVariant, LacksItsLevel)
{
    const auto c = GetParam();
    Host host(qn::QnBlocksModule);
    const auto slave = addSlave(host, c.variant);
    ASSERT_EQ(slave.hasProperty("TransportLayers"), c.transportLayers);
    if (!c.transportLayers)
        return;
    const PropertyObjectPtr layers =
        slave.getPropertyValue("TransportLayers").asPtr<IPropertyObject>();
    ASSERT_EQ(layers.hasProperty("TcpTransportLayer"), c.tcp);
    if (!c.tcp)
        return;
    const PropertyObjectPtr tcp =
        layers.getPropertyValue("TcpTransportLayer").asPtr<IPropertyObject>();
    EXPECT_EQ(tcp.hasProperty("IpAddress"), c.ipAddress);
    EXPECT_EQ(tcp.hasProperty("Port"), c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, XcpVariant,
    ::testing::Values(LevelCase{"Standard", true, true, true, true},
                      LevelCase{"NoTransportLayers", false, false, false, false},
                      LevelCase{"NoTcpTransportLayer", true, false, false, false},
                      LevelCase{"NoIpAddress", true, true, false, true},
                      LevelCase{"NoPort", true, true, true, false}),
    [](const ::testing::TestParamInfo<LevelCase>& info) {
        return std::string(info.param.variant);
    });

TEST(XcpSlave, MeasurementStatusFollowsItsInput)
{
    Host host(qn::QnBlocksModule);
    Producer producer(host.context, 100.0);
    const auto slave = addSlave(host, "Standard");
    ASSERT_TRUE(slave.getAvailableFunctionBlockTypes().hasKey(String(qn::XcpMeasurementTypeId)));
    const auto first = slave.addFunctionBlock(String(qn::XcpMeasurementTypeId));
    const auto second = slave.addFunctionBlock(String(qn::XcpMeasurementTypeId));
    EXPECT_EQ(first.getLocalId().toStdString(), "Measurement1");
    EXPECT_EQ(second.getLocalId().toStdString(), "Measurement2");
    EXPECT_EQ(statusText(first, "InputStatus"), "Disconnected");

    first.getInputPorts()[0].connect(producer.value);
    EXPECT_EQ(statusText(first, "InputStatus"), "Connected");
    EXPECT_EQ(statusText(second, "InputStatus"), "Disconnected");
    EXPECT_EQ(statusText(first), "Ok");
    producer.send({1.0, 2.0});

    first.getInputPorts()[0].disconnect();
    EXPECT_EQ(statusText(first, "InputStatus"), "Disconnected");
    EXPECT_EQ(statusText(first), "Warning");

    slave.removeFunctionBlock(second);
    EXPECT_EQ(slave.getFunctionBlocks().getCount(), 1u);
    EXPECT_THROW(slave.addFunctionBlock(String("QNNothing")), NotFoundException);
}

} // namespace
