#pragma once

#include <coretypes/common.h>

// The numbers cross the C bindings unchanged.
#define OPENDAQ_LOG_LEVEL_TRACE 0
#define OPENDAQ_LOG_LEVEL_DEBUG 1
#define OPENDAQ_LOG_LEVEL_INFO 2
#define OPENDAQ_LOG_LEVEL_WARN 3
#define OPENDAQ_LOG_LEVEL_ERROR 4
#define OPENDAQ_LOG_LEVEL_CRITICAL 5
#define OPENDAQ_LOG_LEVEL_OFF 6
#define OPENDAQ_LOG_LEVEL_DEFAULT 7

// The level loggers, components and sinks start at unless told otherwise.
#ifndef OPENDAQ_LOG_LEVEL
#define OPENDAQ_LOG_LEVEL OPENDAQ_LOG_LEVEL_INFO
#endif

namespace daq {

enum class LogLevel : int
{
    Trace = OPENDAQ_LOG_LEVEL_TRACE,
    Debug = OPENDAQ_LOG_LEVEL_DEBUG,
    Info = OPENDAQ_LOG_LEVEL_INFO,
    Warn = OPENDAQ_LOG_LEVEL_WARN,
    Error = OPENDAQ_LOG_LEVEL_ERROR,
    Critical = OPENDAQ_LOG_LEVEL_CRITICAL,
    Off = OPENDAQ_LOG_LEVEL_OFF,
    // Stands for OPENDAQ_LOG_LEVEL wherever a level is set.
    Default = OPENDAQ_LOG_LEVEL_DEFAULT,
};

// Where a message was written; null texts and line 0 mean "unknown".
struct SourceLocation
{
    ConstCharPtr fileName = nullptr;
    Int line = 0;
    ConstCharPtr funcName = nullptr;
};

} // namespace daq
