#pragma once

#include <memory>
#include <opendaq/logger_sink.h>
#include <spdlog/common.h>
#include <spdlog/sinks/sink.h>

namespace daq {

// How components reach the spdlog sink behind one of our sinks; never crosses the library.
struct ILoggerSinkBasePrivate : IBaseObject
{
    DAQ_INTERFACE(ILoggerSinkBasePrivate, IBaseObject)
    virtual ErrCode getSinkImpl(std::shared_ptr<spdlog::sinks::sink>* sinkImpl) = 0;
};

namespace detail {

// Default resolved, anything outside Trace..Off refused with InvalidParameterException.
LogLevel resolveLevel(LogLevel level);
spdlog::level::level_enum toSpdlogLevel(LogLevel level);
LogLevel fromSpdlogLevel(spdlog::level::level_enum level);
// The spdlog sinks behind a list of our sinks.
std::vector<std::shared_ptr<spdlog::sinks::sink>> spdlogSinks(IList* sinks);

} // namespace detail

} // namespace daq
