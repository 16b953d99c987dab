#pragma once

// Finding openDAQ's C bindings library at run time. The app never links it: the worker opens it
// by bare file name beside the app, so that a missing library fails one road, not the start.

#include <functional>

namespace opendaq {

// The Linux file of the bindings library.
inline constexpr const char* defaultOpenDaqLibraryFile = "libcopendaq.so";

// An opened library, seen only through its symbol lookup. A lookup gives the symbol's address,
// or null when nothing of that name is found.
class LibraryHandle
{
public:
    using Lookup = std::function<void*(const char* name)>;

    explicit LibraryHandle(Lookup lookup) : m_lookup(std::move(lookup)) {}

    void* lookup(const char* name) const { return m_lookup(name); }

private:
    Lookup m_lookup;
};

// Opens fileName through the normal library search (the app's RUNPATH is $ORIGIN). When that
// fails, answers the process's own symbols, so that a process that already has the bindings
// loaded (linked or opened globally) is served by them. The library is never closed.
LibraryHandle openOpenDaqLibrary(const char* fileName = defaultOpenDaqLibraryFile);

} // namespace opendaq
