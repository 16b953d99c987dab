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

// The folder of this library, which is what $ORIGIN names. Spelled out because
// the sanitizers' dlopen wrapper makes the loader search from its own run path.
std::string ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&loaderError), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

SymbolLookup openPlatformLibrary(const char* fileName)
{
    dlerror();
    void* handle = dlopen((ownFolder() + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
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
