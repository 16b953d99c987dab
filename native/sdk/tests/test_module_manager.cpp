/*
 * Runs the module manager against a real folder on disk: it loads a shared library, lists what
 * that library offers, and routes creation requests to it by connection string or type name. The
 * fixture builds the folder and wires a logger, a manager and a context together; a test then
 * calls loadModules before it expects any devices or types. The last test goes one level up and
 * lets a device add children through the manager it finds in its context.
 */
#include "component_test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <opendaq/device_impl.h>
#include <opendaq/logger_factory.h>
#include <opendaq/module_manager.h>
#include <unistd.h>

using namespace daq;
using daq::testing::codeOf;
namespace fs = std::filesystem;

namespace {

// A module folder per test holding a copy of the test module, a broken module file and files
// the manager must pass over.
class ModuleManagerTest : public ::testing::Test
{
protected:
    // The order of the wiring matters: the manager is created from the path alone, the context
    // then takes the logger and the manager, and the tests pass that context back into
    // loadModules.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = fs::temp_directory_path() /
                   ("daq_modules_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_folder);
        // A directory whose name has the module suffix, so matching on the name alone is not
        // enough. The call creates m_folder as well.
        fs::create_directories(m_folder / "folder.module.so");
        fs::copy_file(DAQ_SDK_TEST_MODULE_FILE, m_folder / "test_device.module.so");
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before a test loads the folder.
        std::ofstream(m_folder / "broken.module.so") << "not a shared library";
        std::ofstream(m_folder / "readme.txt") << "ignored";

        m_sink = LastMessageLoggerSink();
        // Keeps informational messages out of the sink, so they can't replace the error that
        // lastError looks for.
        m_sink.setLevel(LogLevel::Error);
        m_logger = LoggerWithSinks(List<ILoggerSink>({m_sink}), LogLevel::Info);
        m_manager = ModuleManager(String(m_folder.string()));
        m_context = Context(m_logger, nullptr, m_manager);
    }
    // The context has to be disposed explicitly, because dropping the fixture's pointers would not
    // break the cycle between manager, modules and context.
    void TearDown() override
    {
        // The modules hold the context, which holds the manager.
        m_context.dispose();
        fs::remove_all(m_folder);
    }
    // Gives an empty string when there is no message, so callers can search the result without a
    // null check.
    std::string lastError() const
    {
        const auto message = m_sink.asPtr<ILastMessageLoggerSinkPrivate>().getLastMessage();
        return message.assigned() ? message.toStdString() : std::string();
    }

    fs::path m_folder;
    LoggerSinkPtr m_sink;
    LoggerPtr m_logger;
    ModuleManagerPtr m_manager;
    ContextPtr m_context;
};

} // namespace

TEST_F(ModuleManagerTest, LoadsTheModuleAndSkipsTheBrokenFileWithALogLine)
{
    m_manager.loadModules(m_context);
    const auto modules = m_manager.getModules();
    // Of the four entries in the folder only the copied test module counts; the broken file costs
    // a log line but doesn't stop the loading.
    ASSERT_EQ(modules.getCount(), 1u);
    EXPECT_EQ(modules[0].getName().toStdString(), "Test module");
    const auto error = lastError();
    EXPECT_NE(error.find("broken.module.so"), std::string::npos) << error;
    EXPECT_NE(error.find("skipped"), std::string::npos) << error;

    // Loading again picks up nothing new.
    m_manager.loadModules(m_context);
    EXPECT_EQ(m_manager.getModules().getCount(), 1u);
}

TEST_F(ModuleManagerTest, DiscoveryListsTheDevicesAndTypesOfEveryModule)
{
    m_manager.loadModules(m_context);
    const auto devices = m_manager.getAvailableDevices();
    ASSERT_EQ(devices.getCount(), 2u);
    EXPECT_EQ(DeviceInfoPtr(devices[0]).getConnectionString().toStdString(), "testdev://A");
    EXPECT_EQ(DeviceInfoPtr(devices[1]).getName().toStdString(), "Test device B");
    const auto types = m_manager.getAvailableDeviceTypes();
    ASSERT_TRUE(types.hasKey("testdev"));
    // The type is usable before a device exists: its default configuration already carries the
    // property with its value.
    EXPECT_EQ(types.get("testdev")
                  .createDefaultConfig()
                  .getPropertyValue("Channels")
                  .asPtr<IInteger>()
                  .getValue(),
              2);
    EXPECT_TRUE(m_manager.getAvailableFunctionBlockTypes().hasKey("TestScaler"));
}

TEST_F(ModuleManagerTest, ConnectionStringsGoToTheModuleWithTheirPrefix)
{
    m_manager.loadModules(m_context);
    auto config = PropertyObject();
    const auto device = m_manager.createDevice(String("testdev://A"), nullptr, config);
    ASSERT_TRUE(device.assigned());
    EXPECT_EQ(device.getLocalId().toStdString(), "testdev");
    // Compares identity, not content: the config object handed to the manager must reach the
    // module as the same object. The cast puts both pointers on the same interface type.
    EXPECT_EQ(device.getPropertyValue("GivenConfig").getObject(),
              static_cast<IBaseObject*>(config.getObject()));

    struct Case
    {
        const char* connectionString;
    };
    for (const auto& c :
         {Case{"daqref://device0"}, Case{"testdevice://A"}, Case{"testdev:/A"}, Case{""}}) {
        // Starting from success makes the check below fail if createDevice returns without
        // throwing.
        ErrCode code = OPENDAQ_SUCCESS;
        std::string message;
        try {
            m_manager.createDevice(String(c.connectionString), nullptr);
        } catch (const DaqException& e) {
            code = e.getErrCode();
            message = e.what();
        }
        EXPECT_EQ(code, OPENDAQ_ERR_NOTFOUND) << c.connectionString;
        EXPECT_NE(message.find("No module supports the connection string"), std::string::npos)
            << message;
    }
}

TEST_F(ModuleManagerTest, FunctionBlocksGoToTheModuleOfferingTheType)
{
    m_manager.loadModules(m_context);
    // The third argument becomes the local id of the block, whatever its type is called.
    const auto block = m_manager.createFunctionBlock(String("TestScaler"), nullptr, String("fb"));
    EXPECT_EQ(block.getLocalId().toStdString(), "fb");
    EXPECT_EQ(codeOf([&] { m_manager.createFunctionBlock(String("None"), nullptr, String("x")); }),
              OPENDAQ_ERR_NOTFOUND);
}

TEST_F(ModuleManagerTest, MissingFoldersAndEmptyPathsLoadNothing)
{
    // Semicolons separate folders, so this path holds one folder that doesn't exist followed by
    // empty entries; loading passes over them without an error.
    auto manager = ModuleManager(String((m_folder / "missing").string() + ";;"));
    manager.loadModules(m_context);
    EXPECT_EQ(manager.getModules().getCount(), 0u);
    auto empty = ModuleManager(String(""));
    empty.loadModules(m_context);
    EXPECT_EQ(empty.getModules().getCount(), 0u);
    // With no modules loaded, the request fails with the same code as an unknown prefix.
    EXPECT_EQ(codeOf([&] { empty.createDevice(String("testdev://A"), nullptr); }),
              OPENDAQ_ERR_NOTFOUND);
}

namespace {

// Opens both ways of adding children from modules; the test calls addDevice and addFunctionBlock
// on it, which then go to the manager of its context.
class HubDevice final : public GenericDevice<>
{
public:
    using GenericDevice<>::GenericDevice;

protected:
    bool allowAddDevicesFromModules() override { return true; }
    bool allowAddFunctionBlocksFromModules() override { return true; }
};

} // namespace

TEST_F(ModuleManagerTest, DevicesThatAllowModulesAddThroughTheContextsManager)
{
    m_manager.loadModules(m_context);
    auto hub = DevicePtr::adopt(createObject<IDevice, HubDevice>(m_context, nullptr, "hub"));
    const auto added = hub.addDevice(String("testdev://B"));
    // The path consists of the parent, its Dev folder and the local id that the module chose,
    // which is testdev and not the B of the connection string.
    EXPECT_EQ(added.getGlobalId().toStdString(), "/hub/Dev/testdev");
    EXPECT_EQ(hub.getDevices().getCount(), 1u);
    EXPECT_EQ(codeOf([&] { hub.addDevice(String("nothing://x")); }), OPENDAQ_ERR_NOTFOUND);
    const auto block = hub.addFunctionBlock(String("TestScaler"));
    // No local id was given, so the block takes its type name, unlike the direct call to the
    // manager, which passed one.
    EXPECT_EQ(block.getGlobalId().toStdString(), "/hub/FB/TestScaler");

    // A context without a manager gives a different error than a manager that finds no match: not
    // implemented instead of not found.
    auto lone = DevicePtr::adopt(createObject<IDevice, HubDevice>(Context(), nullptr, "lone"));
    EXPECT_EQ(codeOf([&] { lone.addDevice(String("testdev://B")); }), OPENDAQ_ERR_NOTIMPLEMENTED);
}
