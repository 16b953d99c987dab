#pragma once

// A function of the plug-in that the engine opened at run time, by name; null
// while it is not loaded.

#include <dlfcn.h>

namespace bridge_test {

template <typename Function>
Function loadedPluginFunction(const char* name)
{
    void* library = ::dlopen("libmossbrine_plugin.so", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    auto* symbol = reinterpret_cast<Function>(::dlsym(library, name));
    ::dlclose(library);
    return symbol;
}

} // namespace bridge_test
