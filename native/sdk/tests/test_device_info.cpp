#include "component_test_support.h"

#include <gtest/gtest.h>
#include <opendaq/device_impl.h>

using namespace daq;
using daq::testing::codeOf;

namespace {

class InfoDevice final : public GenericDevice<>
{
public:
    InfoDevice(const ContextPtr& context, IComponent* parent, const StringPtr& localId)
        : GenericDevice<>(context, parent, localId)
    {
        m_info = DeviceInfo(String("test://dev0"), String("Bench device"));
        m_info.setSerialNumber(String("SN-1"));
    }

protected:
    DeviceInfoPtr onGetInfo() override { return m_info; }

private:
    DeviceInfoConfigPtr m_info;
};

} // namespace

TEST(DeviceInfo, StandardFieldsStartEmptyAndKeepWhatIsSet)
{
    auto info = DeviceInfo(String("daqref://device0"), String("Reference"));
    EXPECT_EQ(info.getClassName().toStdString(), "DeviceInfo");
    EXPECT_EQ(info.getName().toStdString(), "Reference");
    EXPECT_EQ(info.getConnectionString().toStdString(), "daqref://device0");
    EXPECT_EQ(info.getManufacturer().toStdString(), "");
    EXPECT_EQ(info.getServerCapabilities().getCount(), 0u);

    info.setManufacturer(String("Maker"));
    info.setModel(String("M1"));
    info.setSerialNumber(String("1234"));
    info.setLocation(String("Lab"));
    info.setDeviceType(String("daqref"));
    EXPECT_EQ(info.getManufacturer().toStdString(), "Maker");
    EXPECT_EQ(info.getModel().toStdString(), "M1");
    EXPECT_EQ(info.getSerialNumber().toStdString(), "1234");
    EXPECT_EQ(info.getLocation().toStdString(), "Lab");
    EXPECT_EQ(info.getDeviceType().toStdString(), "daqref");
    // Being a property object, the fields are read with the usual property calls too.
    EXPECT_EQ(info.getPropertyValue("model").asPtr<IString>().toStdString(), "M1");
    std::vector<std::string> changeable;
    for (const auto& field : info.getChangeableFields())
        changeable.push_back(field.toStdString());
    EXPECT_EQ(changeable, (std::vector<std::string>{"name", "location"}));
}

TEST(DeviceInfo, CustomPropertiesAreToldApartFromStandardOnes)
{
    auto info = DeviceInfo(String("x://1"));
    info.addProperty(StringProperty("firmware", "2.1"));
    const auto custom = info.getCustomInfoProperties();
    ASSERT_EQ(custom.getCount(), 1u);
    EXPECT_EQ(custom[0].getName().toStdString(), "firmware");
    EXPECT_EQ(info.getPropertyValue("firmware").asPtr<IString>().toStdString(), "2.1");
}

TEST(DeviceInfo, ServerCapabilitiesAreKeyedByProtocolId)
{
    auto info = DeviceInfo(String("x://1"));
    auto native = ServerCapability(String("OpenDAQNativeConfiguration"), String("OpenDAQNative"),
                                   ProtocolType::ConfigurationAndStreaming);
    native.addConnectionString(String("daq.nd://10.0.0.5"));
    native.addConnectionString(String("daq.nd://[fe80::1]"));
    native.addAddress(String("10.0.0.5"));
    native.setPrefix(String("daq.nd"));
    info.addServerCapability(native);

    ASSERT_TRUE(info.hasServerCapability(String("OpenDAQNativeConfiguration")));
    EXPECT_FALSE(info.hasServerCapability(String("OpenDAQLTStreaming")));
    const auto read = info.getServerCapability(String("OpenDAQNativeConfiguration"));
    EXPECT_EQ(read.getProtocolName().toStdString(), "OpenDAQNative");
    EXPECT_EQ(read.getProtocolType(), ProtocolType::ConfigurationAndStreaming);
    EXPECT_EQ(read.getConnectionString().toStdString(), "daq.nd://10.0.0.5");
    EXPECT_EQ(read.getConnectionStrings().getCount(), 2u);
    EXPECT_EQ(read.getAddresses()[0].toStdString(), "10.0.0.5");
    EXPECT_EQ(read.getPrefix().toStdString(), "daq.nd");

    EXPECT_EQ(codeOf([&] { info.addServerCapability(native); }), OPENDAQ_ERR_DUPLICATEITEM);
    EXPECT_EQ(codeOf([&] { info.getServerCapability(String("none")); }), OPENDAQ_ERR_NOTFOUND);
    info.removeServerCapability(String("OpenDAQNativeConfiguration"));
    EXPECT_EQ(info.getServerCapabilities().getCount(), 0u);
    EXPECT_EQ(codeOf([&] { info.removeServerCapability(String("OpenDAQNativeConfiguration")); }),
              OPENDAQ_ERR_NOTFOUND);
    EXPECT_EQ(codeOf([] { ServerCapability(String(""), String("x"), ProtocolType::Unknown); }),
              OPENDAQ_ERR_INVALIDPARAMETER);
}

TEST(DeviceInfo, ActiveClientConnectionsListEveryField)
{
    auto info = DeviceInfo(String("x://1"));
    info.addConnectedClient(ConnectedClientInfo(String("192.168.1.20"), ProtocolType::Configuration,
                                                String("OpenDAQNativeConfiguration"),
                                                String("Control"), String("operator-pc")));
    const auto clients = info.getConnectedClientsInfo();
    ASSERT_EQ(clients.getCount(), 1u);
    const ConnectedClientInfoPtr client(clients[0]);
    EXPECT_EQ(client.getAddress().toStdString(), "192.168.1.20");
    EXPECT_EQ(client.getProtocolType(), ProtocolType::Configuration);
    EXPECT_EQ(client.getProtocolName().toStdString(), "OpenDAQNativeConfiguration");
    EXPECT_EQ(client.getClientTypeName().toStdString(), "Control");
    EXPECT_EQ(client.getHostName().toStdString(), "operator-pc");
    info.clearConnectedClients();
    EXPECT_EQ(info.getConnectedClientsInfo().getCount(), 0u);
}

TEST(DeviceType, KeepsItsFieldsAndHandsOutIndependentDefaultConfigs)
{
    auto config = PropertyObject();
    config.addProperty(IntProperty("Port", 7420));
    config.setPropertyValue("Port", Integer(7500));
    const auto type = DeviceType(String("daqref"), String("Reference"), String("Simulated"),
                                 String("daqref"), config);
    EXPECT_EQ(type.getId().toStdString(), "daqref");
    EXPECT_EQ(type.getName().toStdString(), "Reference");
    EXPECT_EQ(type.getDescription().toStdString(), "Simulated");
    EXPECT_EQ(type.getConnectionStringPrefix().toStdString(), "daqref");

    auto first = type.createDefaultConfig();
    EXPECT_EQ(first.getPropertyValue("Port").asPtr<IInteger>().getValue(), 7500);
    first.setPropertyValue("Port", Integer(1));
    EXPECT_EQ(type.createDefaultConfig().getPropertyValue("Port").asPtr<IInteger>().getValue(),
              7500);
    EXPECT_EQ(DeviceType(String("a"), nullptr, nullptr, String("a"))
                  .createDefaultConfig()
                  .getAllProperties()
                  .getCount(),
              0u);
    EXPECT_EQ(codeOf([] { DeviceType(String(""), nullptr, nullptr, String("p")); }),
              OPENDAQ_ERR_INVALIDPARAMETER);
    EXPECT_EQ(codeOf([] { DeviceType(String("a"), nullptr, nullptr, String("")); }),
              OPENDAQ_ERR_INVALIDPARAMETER);
}

TEST(DeviceType, PrefixMatchesOnlyWithTheSchemeSeparator)
{
    EXPECT_TRUE(connectionStringHasPrefix(String("daqref://device0"), String("daqref")));
    EXPECT_FALSE(connectionStringHasPrefix(String("daqref:device0"), String("daqref")));
    EXPECT_FALSE(connectionStringHasPrefix(String("daqrefx://d"), String("daqref")));
    EXPECT_FALSE(connectionStringHasPrefix(String("daq"), String("daqref")));
    EXPECT_FALSE(connectionStringHasPrefix(nullptr, String("daqref")));
}

TEST(DeviceInfo, DeviceHandsOutTheInfoOfItsOverride)
{
    auto device = DevicePtr::adopt(createObject<IDevice, InfoDevice>(Context(), nullptr, "dev"));
    const auto info = device.getInfo();
    ASSERT_TRUE(info.assigned());
    EXPECT_EQ(info.getName().toStdString(), "Bench device");
    EXPECT_EQ(info.getSerialNumber().toStdString(), "SN-1");
    EXPECT_FALSE(Device(Context(), nullptr, "plain").getInfo().assigned());
}
