#include "quorvanem/opendaq/library.h"

#include <dlfcn.h>

namespace opendaq {

namespace {

LibraryHandle handleOf(void* library)
{
    return LibraryHandle([library](const char* name) { return ::dlsym(library, name); });
}

} // namespace

LibraryHandle openOpenDaqLibrary(const char* fileName)
{
    if (void* library = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL))
        return handleOf(library);
    // dlopen(nullptr) only fails when the process is out of memory.
    return handleOf(::dlopen(nullptr, RTLD_NOW));
}

} // namespace opendaq
