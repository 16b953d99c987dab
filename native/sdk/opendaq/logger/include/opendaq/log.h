#pragma once

// Logging through a logger component with "{}" formatting: DAQLOG_I(component, "Loaded {}",
// name). The text is formatted only when the component would log it; an unassigned component
// logs nothing. The format string is checked at compile time.
#include <fmt/format.h>
#include <opendaq/logger_component.h>

#define DAQLOG(component, level, message, ...)                                                     \
    do {                                                                                           \
        const ::daq::LoggerComponentPtr& daqLogComponent_ = (component);                           \
        if (daqLogComponent_.assigned() && daqLogComponent_.shouldLog(level))                      \
            daqLogComponent_.logMessage(::daq::SourceLocation{__FILE__, __LINE__, __func__},       \
                                        ::fmt::format(message __VA_OPT__(, ) __VA_ARGS__).c_str(), \
                                        level);                                                    \
    } while (false)

#define DAQLOG_T(component, message, ...)                                                          \
    DAQLOG(component, ::daq::LogLevel::Trace, message __VA_OPT__(, ) __VA_ARGS__)
#define DAQLOG_D(component, message, ...)                                                          \
    DAQLOG(component, ::daq::LogLevel::Debug, message __VA_OPT__(, ) __VA_ARGS__)
#define DAQLOG_I(component, message, ...)                                                          \
    DAQLOG(component, ::daq::LogLevel::Info, message __VA_OPT__(, ) __VA_ARGS__)
#define DAQLOG_W(component, message, ...)                                                          \
    DAQLOG(component, ::daq::LogLevel::Warn, message __VA_OPT__(, ) __VA_ARGS__)
#define DAQLOG_E(component, message, ...)                                                          \
    DAQLOG(component, ::daq::LogLevel::Error, message __VA_OPT__(, ) __VA_ARGS__)
#define DAQLOG_C(component, message, ...)                                                          \
    DAQLOG(component, ::daq::LogLevel::Critical, message __VA_OPT__(, ) __VA_ARGS__)
