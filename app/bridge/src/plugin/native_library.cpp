#include "plugin/native_library.h"

#include <dlfcn.h>
#include <string>

namespace bridge::native {

namespace {

QString loaderError()
{
    const char* reason = dlerror();
    return reason == nullptr ? QString() : QString::fromLocal8Bit(reason);
}

} // namespace

SymbolLookup openPlatformLibrary(const char* fileName)
{
    dlerror();
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw std::runtime_error("Failed to open " + std::string(fileName) + ": " +
                                 loaderError().toStdString());
    }
    // The handle is never closed: bound functions and callbacks live for the run.
    return [handle](const char* symbol, QString& reason) -> void* {
        dlerror();
        void* address = dlsym(handle, symbol);
        if (address == nullptr) {
            reason = loaderError();
        }
        return address;
    };
}

} // namespace bridge::native
