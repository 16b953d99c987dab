#include "component_test_support.h"
#include "modules/test_module.h"

#include <gtest/gtest.h>
#include <opendaq/logger_factory.h>

using namespace daq;
using daq::testing::codeOf;
using daq::testing::TestModule;

namespace {

class PlainModule final : public Module
{
public:
    explicit PlainModule(const ContextPtr& context) : Module(String("Plain"), {1, 0, 0}, context) {}
};

ModulePtr makeModule(ErrCode (*entry)(IModule**, IContext*), const ContextPtr& context)
{
    IModule* module = nullptr;
    checkErrorInfo(entry(&module, context.getObject()));
    return ModulePtr::adopt(module);
}

} // namespace

TEST(Context, KeepsTheGivenLoggerAndHasAQuietOneByDefault)
{
    auto logger = LoggerWithSinks(List<ILoggerSink>(), LogLevel::Warn);
    auto context = Context(logger, nullptr, nullptr);
    EXPECT_EQ(context.getLogger().getObject(), logger.getObject());
    EXPECT_TRUE(context.getTypeManager().assigned());
    EXPECT_FALSE(context.getModuleManager().assigned());
    EXPECT_TRUE(Context().getLogger().assigned());
}

TEST(Context, DisposeDropsTheModuleManager)
{
    auto manager = PropertyObject();
    auto context = Context(nullptr, nullptr, manager);
    EXPECT_EQ(context.getModuleManager().getObject(),
              static_cast<IBaseObject*>(manager.getObject()));
    context.dispose();
    EXPECT_FALSE(context.getModuleManager().assigned());
}

TEST(Module, ReportsItsInfoAndLogsUnderItsId)
{
    auto logger = LoggerWithSinks(List<ILoggerSink>());
    auto module = makeModule(&createModuleOf<TestModule>, Context(logger, nullptr, nullptr));
    EXPECT_EQ(module.getName().toStdString(), "Test module");
    EXPECT_EQ(module.getId().toStdString(), "TestModule");
    const auto version = module.getVersionInfo();
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 2);
    EXPECT_EQ(version.patch, 3);
    EXPECT_TRUE(logger.getComponent(String("TestModule")).assigned());

    auto plain = makeModule(&createModuleOf<PlainModule>, Context(logger, nullptr, nullptr));
    EXPECT_FALSE(plain.getId().assigned());
    EXPECT_TRUE(logger.getComponent(String("Module")).assigned());
}

TEST(Module, OverridesReachTheCaller)
{
    auto context = Context();
    auto module = makeModule(&createModuleOf<TestModule>, context);
    EXPECT_EQ(module.getAvailableDevices().getCount(), 2u);
    const auto types = module.getAvailableDeviceTypes();
    ASSERT_TRUE(types.hasKey("testdev"));
    EXPECT_EQ(types.get("testdev").getConnectionStringPrefix().toStdString(), "testdev");

    auto config = PropertyObject();
    auto device = module.createDevice(String("testdev://A"), nullptr, config);
    EXPECT_EQ(device.getLocalId().toStdString(), "testdev");
    EXPECT_EQ(device.getPropertyValue("GivenConfig").getObject(),
              static_cast<IBaseObject*>(config.getObject()));

    EXPECT_TRUE(module.getAvailableFunctionBlockTypes().hasKey("TestScaler"));
    auto block = module.createFunctionBlock(String("TestScaler"), nullptr, String("fb0"));
    EXPECT_EQ(block.getLocalId().toStdString(), "fb0");
    EXPECT_EQ(codeOf([&] { module.createFunctionBlock(String("Other"), nullptr, String("x")); }),
              OPENDAQ_ERR_NOTFOUND);
}

TEST(Module, DefaultsOfferNothingAndRefuseCreation)
{
    auto module = makeModule(&createModuleOf<PlainModule>, Context());
    EXPECT_EQ(module.getAvailableDevices().getCount(), 0u);
    EXPECT_EQ(module.getAvailableDeviceTypes().getCount(), 0u);
    EXPECT_EQ(module.getAvailableFunctionBlockTypes().getCount(), 0u);
    EXPECT_EQ(codeOf([&] { module.createDevice(String("x://1"), nullptr); }),
              OPENDAQ_ERR_NOT_SUPPORTED);
    EXPECT_EQ(codeOf([&] { module.createFunctionBlock(String("x"), nullptr, String("x")); }),
              OPENDAQ_ERR_NOT_SUPPORTED);
}

TEST(Module, EntryPointRefusesNullOutAndNullContext)
{
    EXPECT_EQ(createModuleOf<TestModule>(nullptr, Context().getObject()),
              OPENDAQ_ERR_ARGUMENT_NULL);
    IModule* module = nullptr;
    EXPECT_EQ(createModuleOf<TestModule>(&module, nullptr), OPENDAQ_ERR_ARGUMENT_NULL);
    EXPECT_EQ(module, nullptr);
    clearErrorInfo();
}

TEST(Module, SdkCompatibilityNeedsSameMajorAndNoNewerMinor)
{
    struct Case
    {
        VersionInfo builtFor;
        bool compatible;
    };
    const auto loaded = daqSdkLibraryVersion();
    for (const auto& c : {Case{loaded, true}, Case{{loaded.major, loaded.minor - 1, 9}, true},
                          Case{{loaded.major, loaded.minor + 1, 0}, false},
                          Case{{loaded.major + 1, 0, 0}, false}}) {
        IString* message = nullptr;
        const ErrCode code = checkSdkCompatibility(c.builtFor, &message);
        EXPECT_EQ(OPENDAQ_SUCCEEDED(code), c.compatible) << c.builtFor.minor;
        EXPECT_EQ(message != nullptr, !c.compatible);
        StringPtr::adopt(message);
    }
}
