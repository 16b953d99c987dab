// The layer as the app meets it: this executable links neither the plug-in nor the bindings
// library and opens both by bare file name, found beside it through RUNPATH $ORIGIN.
#include "mossbrine/records.h"
#include "quorvanem/opendaq/values.h"
#include "quorvanem/opendaq/wrappers.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace opendaq::testing {
namespace {

TEST(WithoutTheLibrary, InitializeNamesTheReleaseAndTriesAgainNextTime)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            OpenDaq::initialize("libquorvanem_not_there.so");
            FAIL() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("daqBaseObject_releaseRef"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_NE(OpenDaq::initialize(), nullptr);
}

// By bare name, as the app opens it; beside this executable where a sanitizer's dlopen wrapper
// hides the caller's RUNPATH.
void* openPlugin()
{
    const char* name = "libmossbrine_plugin.so";
    if (void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))
        return library;
    const auto beside = fs::read_symlink("/proc/self/exe").parent_path() / name;
    return ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The plug-in's functions that start and end the app's instance.
struct Plugin
{
    void* library = openPlugin();
    AppContext (*createInstance)(const char*, const char*, CoreEventCallback,
                                 const char*) = nullptr;
    void (*freeContext)(AppContext*) = nullptr;

    Plugin()
    {
        if (library == nullptr)
            return;
        createInstance =
            reinterpret_cast<decltype(createInstance)>(::dlsym(library, "create_instance"));
        freeContext = reinterpret_cast<decltype(freeContext)>(::dlsym(library, "free_context"));
    }
};

// Core events of the instance are not this test's business; each carries two references.
void releaseCoreEvent(void* sender, void* arguments)
{
    const auto runtime = OpenDaq::initialize();
    runtime->release(sender);
    runtime->release(arguments);
}

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_base =
            fs::temp_directory_path() / ("quorvanem_opendaq_e2e_" + std::to_string(::getpid()));
        fs::remove_all(m_base);
        fs::create_directories(modules());
        fs::create_directories(m_base / "documents");
        for (const fs::path module : {QUORVANEM_DEVICE_MODULE_FILE, SIM_NATIVE_MODULE_FILE})
            fs::create_symlink(module, modules() / module.filename());
        ::setenv("QUORVANEM_BENCH_FOLDER", (m_base / "bench").c_str(), 1);
        ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
    }
    void TearDown() override { fs::remove_all(m_base); }

    fs::path modules() const { return m_base / "modules"; }
    std::string documents() const { return (m_base / "documents").string(); }

    fs::path m_base;
};

TEST_F(EndToEnd, TheContextsInstanceThroughTheTable)
{
    const Plugin plugin;
    ASSERT_NE(plugin.library, nullptr) << ::dlerror();
    ASSERT_NE(plugin.createInstance, nullptr);
    AppContext context =
        plugin.createInstance(modules().c_str(), documents().c_str(), releaseCoreEvent, "QV-E2E-7");
    ASSERT_NE(context.instance, nullptr);

    const auto runtime = OpenDaq::initialize();
    auto& bindings = runtime->bindings();
    const int countBefore = bindings.daqBaseObject_addRef(context.instance) - 1;
    bindings.daqBaseObject_releaseRef(context.instance);
    {
        const auto instance = fromHandle<Instance>(context.instance, runtime, false);
        EXPECT_EQ(instance->kind(), ComponentKind::device);
        char address[32];
        std::snprintf(address, sizeof address, "%p", context.instance);
        EXPECT_EQ(instance->toString(), std::string("Instance(") + address + ", borrowed)");
        EXPECT_EQ(instance->tryCast<Channel>(), nullptr);

        const auto device = instance->cast<Device>();
        const auto folder = instance->cast<Folder>();
        const auto component = instance->cast<Component>();
        const auto object = instance->cast<PropertyObject>();
        for (const DaqObjectPtr& cast : {DaqObjectPtr(device), DaqObjectPtr(folder),
                                         DaqObjectPtr(component), DaqObjectPtr(object)}) {
            EXPECT_TRUE(cast->owned());
            EXPECT_EQ(cast->kind(), ComponentKind::device);
        }
        folder->dispose();
        EXPECT_EQ(device->kind(), ComponentKind::device);

        const auto value = [&](const char* name) {
            void* nameString = toDaq(name, runtime);
            void* cell = nullptr;
            const auto code = bindings.daqPropertyObject_getPropertyValue(
                object->as<daqPropertyObject>(), static_cast<daqString*>(nameString), &cell);
            runtime->release(nameString);
            check(code, "daqPropertyObject_getPropertyValue");
            return fromDaq(cell, runtime);
        };
        EXPECT_EQ(value("SerialNumber"), PlainValue("QV-E2E-7"));
        EXPECT_EQ(value("GroupDeviceSerialNumberList"), PlainValue(PlainList{}));
        const PlainValue configuration = value("Configuration");
        const auto* wrapper = std::get_if<DaqObjectPtr>(&configuration);
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ((*wrapper)->className(), std::string("GenericDaqObject"));
        EXPECT_EQ(object->getPropertyValueJson("SerialNumber"), "\"QV-E2E-7\"");
    }
    EXPECT_EQ(bindings.daqBaseObject_addRef(context.instance) - 1, countBefore);
    bindings.daqBaseObject_releaseRef(context.instance);
    plugin.freeContext(&context);
}

} // namespace
} // namespace opendaq::testing
