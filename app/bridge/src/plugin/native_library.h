#pragma once

// Opening the plug-in library by its bare file name. The platform's library
// search finds it beside the app (the run path holds $ORIGIN); no folder is
// prepended and no second name is tried.

#include "plugin/native_bindings.h"

namespace bridge::native {

inline constexpr const char* kPluginLibraryName = "libmossbrine_plugin.so";

// The symbol lookup of the opened library, which stays open for the run.
// A failure to open throws std::runtime_error with the loader's reason.
SymbolLookup openPlatformLibrary(const char* fileName = kPluginLibraryName);

} // namespace bridge::native
