#pragma once

#include <memory>
#include <opendaq/logger_component.h>
#include <spdlog/sinks/sink.h>
#include <string>
#include <vector>

namespace daq::detail {

// Warnings and worse reach the file at once, so that a crash right after them keeps them.
inline constexpr LogLevel defaultFlushLevel = LogLevel::Warn;

LoggerComponentPtr createLoggerComponent(const std::string& name,
                                         std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks,
                                         LogLevel level, LogLevel flushLevel);

} // namespace daq::detail
