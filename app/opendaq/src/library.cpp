#include "quorvanem/opendaq/library.h"

#include <cstring>
#include <dlfcn.h>
#include <string>

namespace opendaq {

namespace {

LibraryHandle handleOf(void* library)
{
    return LibraryHandle([library](const char* name) { return ::dlsym(library, name); });
}

// The file beside this library. dlopen searches the caller's RUNPATH ($ORIGIN) only when it can
// tell the caller, which a sanitizer's dlopen wrapper hides; looking beside ourselves first
// finds the same file either way.
std::string besideThisLibrary(const char* fileName)
{
    static const char anchor = 0;
    Dl_info info{};
    if (std::strchr(fileName, '/') != nullptr || ::dladdr(&anchor, &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    const std::string self = info.dli_fname;
    const auto slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + fileName;
}

} // namespace

LibraryHandle openOpenDaqLibrary(const char* fileName)
{
    const std::string beside = besideThisLibrary(fileName);
    if (!beside.empty()) {
        if (void* library = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handleOf(library);
    }
    if (void* library = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL))
        return handleOf(library);
    // dlopen(nullptr) only fails when the process is out of memory.
    return handleOf(::dlopen(nullptr, RTLD_NOW));
}

} // namespace opendaq
