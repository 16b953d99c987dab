#pragma once

#include "component_test_support.h"
#include "sim_modules.h"

#include <coretypes/exceptions.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <opendaq/add_device_config.h>
#include <opendaq/device_impl.h>
#include <opendaq/module_manager.h>
#include <unistd.h>

namespace daq::sim::testing {

// The root of a client's tree: adds devices and function blocks through the module manager.
class TestRoot final : public GenericDevice<>
{
public:
    using GenericDevice<>::GenericDevice;

protected:
    bool allowAddDevicesFromModules() override { return true; }
    bool allowAddFunctionBlocksFromModules() override { return true; }
    ListPtr<IBaseObject> onGetAvailableDevices() override
    {
        auto list = List<IBaseObject>();
        for (const auto& info : moduleManager().getAvailableDevices())
            list.pushBack(info);
        return list;
    }
};

// One client program: its context, module manager and root device.
struct Client
{
    ModuleManagerPtr manager;
    ContextPtr context;
    DevicePtr root;

    explicit Client(const std::shared_ptr<Bench>& bench, const StringPtr& modulePath = String(""))
    {
        manager = ModuleManager(modulePath);
        context = Context(nullptr, nullptr, manager);
        if (bench)
            manager.addModule(
                ModulePtr::adopt(createObject<IModule, NativeSimModule>(context, bench)));
        root = DevicePtr::adopt(createObject<IDevice, TestRoot>(context, nullptr, String("root")));
    }
    ~Client()
    {
        root.dispose();
        root = nullptr;
        // The modules hold the context, which holds the manager.
        context.dispose();
    }
    DevicePtr connect(const std::string& connectionString, int64_t clientType = 0) const
    {
        return root.addDevice(String(connectionString),
                              addDeviceConfig(static_cast<ClientType>(clientType)));
    }
};

using daq::testing::codeOf;

// The default bench's devices by connection string.
inline constexpr const char* q8 = "daq.nd://127.0.0.1:7420";
inline constexpr const char* q8v6 = "daq.nd://[::1]:7420";
inline constexpr const char* vantor = "daq.nd://127.0.0.4:7421";
inline constexpr const char* gateway = "daq.nd://127.0.0.5:7422";
inline constexpr const char* axelor = "daq.nd://127.0.0.1:7423";

// A folder of its own for each test, removed afterwards.
inline std::filesystem::path testFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto folder = std::filesystem::temp_directory_path() /
                  ("quorvane_sim_" + std::to_string(::getpid()) + "_" + info->test_suite_name() +
                   "_" + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The default bench with its device folders below folder and a manual clock.
inline std::shared_ptr<Bench> defaultBench(const std::filesystem::path& folder,
                                           std::shared_ptr<ManualClock> clock = nullptr)
{
    auto spec = parseBench(defaultBenchText());
    spec.folder = folder;
    return std::make_shared<Bench>(std::move(spec),
                                   clock ? clock : std::make_shared<ManualClock>());
}

// The device and block module files, linked once per test process into a folder of their own (a
// loaded module keeps its bench for the whole process, as the app's would). Links, not copies: the
// sanitized modules are tens of megabytes each.
inline std::string loadedModuleFolder()
{
    // Removed when the test process ends; a loaded library outlives its file on Linux.
    struct Folder
    {
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quorvane_sim_modules_" + std::to_string(::getpid()));
        Folder()
        {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            std::filesystem::create_symlink(SIM_NATIVE_MODULE_FILE,
                                            dir / "quorvane_sim_native.module.so");
            std::filesystem::create_symlink(SIM_REFERENCE_MODULE_FILE,
                                            dir / "quorvane_sim_reference.module.so");
            // The block modules sit beside them, as in the app's module folder.
            std::filesystem::create_symlink(QN_FB_MODULE_FILE, dir / "qn_fb_module.module.so");
            std::filesystem::create_symlink(REF_FB_MODULE_FILE, dir / "ref_fb_module.module.so");
            ::setenv("QUORVANEM_BENCH_FOLDER", (dir / "bench").c_str(), 1);
            ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
        }
        ~Folder()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static const Folder folder;
    return folder.dir.string();
}

struct LoadedClient : Client
{
    LoadedClient() : Client(nullptr, String(loadedModuleFolder())) { manager.loadModules(context); }
};

} // namespace daq::sim::testing
