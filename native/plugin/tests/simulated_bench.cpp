#include "simulated_bench.h"

#include "discovery/connection_info.h"
#include "events/core_event_forwarder.h"
#include "mossbrine/mossbrine_plugin.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <opendaq/context.h>
#include <opendaq/instance_builder.h>
#include <unistd.h>

namespace mossbrine::testing {

namespace {

const char* const nativeModuleName = "quorvane_sim_native.module.so";

} // namespace

const std::string& simulatedModuleFolder()
{
    struct Folder
    {
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("mossbrine_sim_modules_" + std::to_string(::getpid()));
        std::string text = dir.string();
        Folder()
        {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            // Links, not copies: every test process makes this folder, and the sanitized
            // modules are tens of megabytes each.
            std::filesystem::create_symlink(SIM_NATIVE_MODULE_FILE, dir / nativeModuleName);
            std::filesystem::create_symlink(SIM_REFERENCE_MODULE_FILE,
                                            dir / "quorvane_sim_reference.module.so");
            // The makers' blocks that the bench devices run (storing, XCP slaves).
            std::filesystem::create_symlink(QN_FB_MODULE_FILE, dir / "qn_fb_module.module.so");
            ::setenv("QUORVANEM_BENCH_FOLDER", (dir / "bench").c_str(), 1);
            ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static const Folder folder;
    return folder.text;
}

bool injectBenchFault(const char* serialNumber, const char* fault, const char* argument)
{
    const std::string path = simulatedModuleFolder() + "/" + nativeModuleName;
    // The module manager has loaded the module; this finds the same library.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    using InjectFault = daq::ErrCode (*)(const char*, const char*, const char*);
    const auto inject = reinterpret_cast<InjectFault>(::dlsym(library, "quorvaneSimInjectFault"));
    const bool done = inject && OPENDAQ_SUCCEEDED(inject(serialNumber, fault, argument));
    ::dlclose(library);
    return done;
}

SimulatedContext::SimulatedContext(CoreEventCallback coreEvents)
    : instance(daq::InstanceBuilder().setModulePath(simulatedModuleFolder()).build())
{
    forwardCoreEvents(instance.getContext().getOnCoreEvent(), coreEvents);
    context.instance = static_cast<daq::IInstance*>(instance.addRefAndReturn());
    context.readers_reset_pending = true;
    context.config_request_timeout_ms = 20000;
}

SimulatedContext::~SimulatedContext()
{
    releaseConnectionInfoList(context.connected_devices);
    free_context(&context);
    // Releasing the instance ends its connections to the bench.
    instance.dispose();
}

} // namespace mossbrine::testing
