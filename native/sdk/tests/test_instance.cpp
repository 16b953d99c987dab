#include "component_test_support.h"
#include "instance_test_support.h"

#include <dlfcn.h>
#include <opendaq/device_impl.h>

using namespace daq;
using daq::testing::codeOf;

namespace {

class InstanceTest : public daq::testing::InstanceFolderTest
{};

} // namespace

TEST_F(InstanceTest, DiscoversTheDevicesAndTypesOfTheLoadedModules)
{
    const auto instance = builder().build();
    const auto devices = instance.getAvailableDevices();
    ASSERT_EQ(devices.getCount(), 2u);
    EXPECT_EQ(
        DeviceInfoPtr(devices[0].asPtr<IPropertyObject>()).getConnectionString().toStdString(),
        "testdev://A");
    EXPECT_EQ(
        DeviceInfoPtr(devices[1].asPtr<IPropertyObject>()).getConnectionString().toStdString(),
        "testdev://B");
    EXPECT_TRUE(instance.getAvailableDeviceTypes().hasKey("testdev"));
    EXPECT_TRUE(instance.getAvailableFunctionBlockTypes().hasKey("TestScaler"));
    EXPECT_EQ(instance.getModuleManager().getModules().getCount(), 1u);

    const auto log = logText(instance);
    EXPECT_NE(log.find("broken.module.so\" is skipped"), std::string::npos) << log;
}

TEST_F(InstanceTest, AddsADeviceByItsPrefixWithTheConfigPassedThrough)
{
    const auto instance = builder().build();
    const auto config = instance.createDefaultAddDeviceConfig();
    ASSERT_TRUE(config.hasProperty("Device"));
    const auto device = instance.addDevice(String("testdev://A"), config);
    EXPECT_EQ(device.getGlobalId().toStdString(), "/openDAQDevice/Dev/testdev");
    EXPECT_EQ(device.getPropertyValue("GivenConfig").getObject(),
              static_cast<IBaseObject*>(config.getObject()));
    const auto devices = instance.getDevices();
    ASSERT_EQ(devices.getCount(), 1u);
    EXPECT_EQ(devices[0].getObject(), device.getObject());
    EXPECT_EQ(instance.findComponent("Dev/testdev").getObject(), device.getObject());
    EXPECT_EQ(instance.findComponent("/openDAQDevice/Dev/testdev").getObject(), device.getObject());

    instance.removeDevice(device);
    EXPECT_EQ(instance.getDevices().getCount(), 0u);
}

TEST_F(InstanceTest, AnUnknownPrefixFailsWithAClearError)
{
    const auto instance = builder().build();
    try {
        instance.addDevice(String("nothing://x"));
        FAIL() << "added a device nobody offers";
    } catch (const NotFoundException& e) {
        EXPECT_STREQ(e.what(), "No module supports the connection string \"nothing://x\".");
    }
    EXPECT_EQ(instance.getDevices().getCount(), 0u);
}

TEST_F(InstanceTest, AnswersTheInterfacesItIsCastTo)
{
    // The raw pointer as a C caller keeps it: one reference, cast by interface id.
    IInstance* raw = builder().build().detach();
    struct Case
    {
        const char* name;
        IntfID id;
    };
    for (const auto& c :
         {Case{"IInstance", IInstance::Id}, Case{"IDevice", IDevice::Id},
          Case{"IFolder", IFolder::Id}, Case{"IComponent", IComponent::Id},
          Case{"IPropertyObject", IPropertyObject::Id}, Case{"IBaseObject", IBaseObject::Id}}) {
        void* intf = nullptr;
        ASSERT_EQ(raw->queryInterface(c.id, &intf), OPENDAQ_SUCCESS) << c.name;
        static_cast<IBaseObject*>(intf)->releaseRef();
    }
    EXPECT_EQ(IInstance::Id, IntfID::fromName("IInstance"));
    const auto seen = BaseObjectPtr(static_cast<IBaseObject*>(raw)).asPtr<IInstance>();
    EXPECT_EQ(static_cast<IInstance*>(seen), raw);

    void* device = nullptr;
    ASSERT_EQ(raw->queryInterface(IDevice::Id, &device), OPENDAQ_SUCCESS);
    IList* devices = nullptr;
    ASSERT_EQ(static_cast<IDevice*>(device)->getDevices(&devices, nullptr), OPENDAQ_SUCCESS);
    EXPECT_EQ(ListPtr<IDevice>::adopt(devices).getCount(), 0u);
    static_cast<IDevice*>(device)->releaseRef();

    IDevice* root = nullptr;
    ASSERT_EQ(raw->getRootDevice(&root), OPENDAQ_SUCCESS);
    EXPECT_EQ(DevicePtr::adopt(root).getGlobalId().toStdString(), "/openDAQDevice");
    raw->releaseRef();
}

TEST_F(InstanceTest, ReleasingTheLastReferenceFreesTheTreeAndTheModulesObjects)
{
    const auto before = getTrackedObjectCount();
    auto instance = builder().build();
    instance.addDevice(String("testdev://A"));
    instance.addFunctionBlock(String("TestScaler"));
    EXPECT_GT(getTrackedObjectCount(), before);

    // The module's own count, through its export, as a host would read it.
    void* library =
        dlopen((m_folder / "modules" / "test_device.module.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const auto moduleCount = reinterpret_cast<SizeT (*)()>(dlsym(library, "daqGetObjectCount"));
    ASSERT_NE(moduleCount, nullptr);

    instance = nullptr;
    EXPECT_EQ(getTrackedObjectCount(), before);
    EXPECT_EQ(moduleCount(), before);
    dlclose(library);
}

TEST_F(InstanceTest, TwoBlocksOfOneTypeOnTheRootGetLocalIdsOfTheirOwn)
{
    auto instance = builder().build();
    const auto first = instance.addFunctionBlock(String("TestScaler"));
    const auto second = instance.addFunctionBlock(String("TestScaler"));
    const auto third = instance.addFunctionBlock(String("TestScaler"));
    EXPECT_EQ(first.getLocalId().toStdString(), "TestScaler");
    EXPECT_EQ(second.getLocalId().toStdString(), "TestScaler_1");
    EXPECT_EQ(third.getLocalId().toStdString(), "TestScaler_2");
    // A freed id is taken again.
    instance.removeFunctionBlock(first);
    EXPECT_EQ(instance.addFunctionBlock(String("TestScaler")).getLocalId().toStdString(),
              "TestScaler");
}

TEST_F(InstanceTest, ADisposedInstanceRefusesCalls)
{
    auto instance = builder().build();
    const auto root = instance.getRootDevice();
    instance.dispose();
    EXPECT_EQ(codeOf([&] { instance.getDevices(); }), OPENDAQ_ERR_INVALIDSTATE);
    EXPECT_EQ(codeOf([&] { instance.setRootDevice(String("testdev://A")); }),
              OPENDAQ_ERR_INVALIDSTATE);
    EXPECT_FALSE(instance.getRootDevice().assigned());
    EXPECT_FALSE(instance.getModuleManager().assigned());
}

TEST_F(InstanceTest, CoreEventsOfTheTreeReachTheInstancesContext)
{
    const auto instance = builder().build();
    std::vector<std::string> events;
    instance.getContext().getOnCoreEvent() +=
        EventHandler([&](const BaseObjectPtr& sender, const EventArgsPtr& args) {
            events.push_back(ComponentPtr(sender.asPtr<IComponent>()).getLocalId().toStdString() +
                             " " + args.asPtr<IEventArgs>().getEventName().toStdString());
        });
    instance.addDevice(String("testdev://B"));
    EXPECT_EQ(events, std::vector<std::string>{"Dev ComponentAdded"});
}

TEST_F(InstanceTest, TheRootDeviceComesFromTheModuleOfItsPrefixWithItsConfig)
{
    const auto config = PropertyObject();
    config.addProperty(StringProperty("SerialNumber", "S1"));
    const auto instance = builder().setRootDevice(String("testdev://A"), config).build();
    const auto root = instance.getRootDevice();
    EXPECT_EQ(root.getLocalId().toStdString(), "testdev");
    EXPECT_EQ(instance.getGlobalId().toStdString(), "/testdev");
    EXPECT_EQ(root.getPropertyValue("GivenConfig").getObject(),
              static_cast<IBaseObject*>(config.getObject()));
    EXPECT_EQ(instance.getPropertyValue("GivenConfig").getObject(),
              static_cast<IBaseObject*>(config.getObject()));
    EXPECT_NE(logText(instance).find("Root device \"testdev\" created from \"testdev://A\""),
              std::string::npos);
}

TEST_F(InstanceTest, AnUnknownRootPrefixFailsTheBuild)
{
    EXPECT_EQ(codeOf([&] { builder().setRootDevice(String("nothing://root")).build(); }),
              OPENDAQ_ERR_NOTFOUND);
}

TEST_F(InstanceTest, TheRootDeviceCanBeReplacedWhileItHoldsNothing)
{
    // As a host does it: build first, then set the root by connection string.
    const auto instance = builder().build();
    const auto config = PropertyObject();
    instance.setRootDevice(String("testdev://B"), config);
    EXPECT_EQ(instance.getRootDevice().getLocalId().toStdString(), "testdev");
    EXPECT_EQ(instance.getPropertyValue("GivenConfig").getObject(),
              static_cast<IBaseObject*>(config.getObject()));
    EXPECT_EQ(codeOf([&] { instance.setRootDevice(String("nothing://x")); }), OPENDAQ_ERR_NOTFOUND);
    EXPECT_EQ(instance.getRootDevice().getLocalId().toStdString(), "testdev");

    const auto holding = builder().build();
    holding.addDevice(String("testdev://A"));
    EXPECT_EQ(codeOf([&] { holding.setRootDevice(String("testdev://B")); }),
              OPENDAQ_ERR_INVALIDSTATE);
    EXPECT_EQ(holding.getDevices().getCount(), 1u);
}

TEST_F(InstanceTest, TheDefaultRootDeviceHasTheGivenInfo)
{
    const auto info = DeviceInfo(String("local://me"), String("Me"));
    const auto instance = builder().setDefaultRootDeviceInfo(info).build();
    EXPECT_EQ(instance.getInfo().getObject(), info.getObject());
    EXPECT_EQ(builder().build().getInfo().getName().toStdString(), "openDAQDevice");
}

TEST_F(InstanceTest, TheGlobalLogLevelFiltersTheInstancesComponents)
{
    struct Case
    {
        LogLevel level;
        bool info;
        bool error;
    };
    for (const auto& c : {Case{LogLevel::Info, true, true}, Case{LogLevel::Error, false, true},
                          Case{LogLevel::Off, false, false}}) {
        std::filesystem::remove(logFile());
        const auto instance = builder(c.level).setRootDevice(String("testdev://A")).build();
        const auto log = logText(instance);
        const auto level = static_cast<int>(c.level);
        EXPECT_EQ(log.find("Root device \"testdev\" created") != std::string::npos, c.info)
            << level << log;
        EXPECT_EQ(log.find("broken.module.so\" is skipped") != std::string::npos, c.error)
            << level << log;
        EXPECT_EQ(instance.getContext().getLogger().getComponent(String("Instance")).getLevel(),
                  c.level);
    }
}

TEST_F(InstanceTest, ACustomLoggerIsUsedAndKeepsItsLevelUnlessOneIsSet)
{
    const auto logger = LoggerWithSinks(List<ILoggerSink>(), LogLevel::Warn);
    const auto instance = InstanceBuilder().setLogger(logger).build();
    EXPECT_EQ(instance.getContext().getLogger().getObject(), logger.getObject());
    EXPECT_EQ(logger.getComponent(String("Instance")).getLevel(), LogLevel::Warn);

    const auto other = LoggerWithSinks(List<ILoggerSink>(), LogLevel::Warn);
    InstanceBuilder().setLogger(other).setGlobalLogLevel(LogLevel::Debug).build();
    EXPECT_EQ(other.getComponent(String("Instance")).getLevel(), LogLevel::Debug);

    EXPECT_EQ(codeOf([] { InstanceBuilder().setGlobalLogLevel(static_cast<LogLevel>(9)); }),
              OPENDAQ_ERR_INVALIDPARAMETER);
}
