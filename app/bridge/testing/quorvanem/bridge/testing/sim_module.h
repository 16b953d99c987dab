#pragma once

// The test hooks of the simulated module that the instance loaded: the SDK's
// live-object count, injected faults and the bench's manual clock. Link
// quorvanem_sim_module, which defines SIM_NATIVE_MODULE_FILE, the module's path.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <dlfcn.h>

namespace bridge_test {

// The module's exported function `name`, or null when it is not loaded.
template <typename Function>
Function simModuleExport(const char* name)
{
    void* library = ::dlopen(SIM_NATIVE_MODULE_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    const auto function = reinterpret_cast<Function>(::dlsym(library, name));
    // The instance keeps the module loaded.
    ::dlclose(library);
    return function;
}

// Counted by the SDK in the process.
inline std::size_t liveSdkObjects()
{
    using Count = std::size_t (*)();
    const auto count = simModuleExport<Count>("daqGetObjectCount");
    return count == nullptr ? 0 : count();
}

inline bool injectBenchFault(const char* serialNumber, const char* fault, const char* argument = "")
{
    using InjectFault = std::uint32_t (*)(const char*, const char*, const char*);
    const auto inject = simModuleExport<InjectFault>("quorvaneSimInjectFault");
    return inject != nullptr && (inject(serialNumber, fault, argument) & 0x80000000u) == 0;
}

// Moves the bench's manual clock on, so that its devices produce samples.
inline bool advanceBenchClock(std::chrono::microseconds by)
{
    using Advance = std::uint32_t (*)(std::int64_t);
    const auto advance = simModuleExport<Advance>("quorvaneSimAdvanceClock");
    return advance != nullptr && (advance(by.count()) & 0x80000000u) == 0;
}

// Whether the bench of this process runs in real time on its own data thread; asked once the
// bridge has loaded the module (a manual clock moves by nothing, a real one refuses).
inline bool benchRunsInRealTime()
{
    return simModuleExport<void*>("quorvaneSimAdvanceClock") != nullptr &&
           !advanceBenchClock(std::chrono::microseconds(0));
}

// The clients a bench device serves now; -1 when the module or the device is missing.
inline std::int64_t benchClientCount(const char* serialNumber)
{
    using ClientCount = std::uint32_t (*)(const char*, std::int64_t*);
    const auto count = simModuleExport<ClientCount>("quorvaneSimClientCount");
    std::int64_t clients = -1;
    if (count == nullptr || (count(serialNumber, &clients) & 0x80000000u) != 0)
        return -1;
    return clients;
}

} // namespace bridge_test
