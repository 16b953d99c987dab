#pragma once

// The engine over the plug-in library, for the worker's nativeLibPath request:
// OpenDAQFlutter(OpenDAQFlutter::dispatcherSpawner(openDAQEngineFactory())).

#include "quorvanem/bridge/engine.h"

namespace bridge {

EngineFactory openDAQEngineFactory();

} // namespace bridge
