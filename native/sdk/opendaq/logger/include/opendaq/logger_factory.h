#pragma once

#include <opendaq/logger.h>
#include <opendaq/logger_sink_factory.h>

namespace daq {

// A sink that is not one of ours is an invalid parameter; a null list is a null argument.
ErrCode createLoggerWithSinks(ILogger** obj, IList* sinks, LogLevel level);
ErrCode createLoggerComponent(ILoggerComponent** obj, IString* name, IList* sinks, LogLevel level);

// A logger over DefaultSinks(fileName).
LoggerPtr Logger(const StringPtr& fileName = nullptr, LogLevel level = LogLevel::Default);
LoggerPtr LoggerWithSinks(const ListPtr<ILoggerSink>& sinks, LogLevel level = LogLevel::Default);
// A component on its own, outside any logger.
LoggerComponentPtr LoggerComponent(const StringPtr& name, const ListPtr<ILoggerSink>& sinks,
                                   LogLevel level = LogLevel::Default);

} // namespace daq
