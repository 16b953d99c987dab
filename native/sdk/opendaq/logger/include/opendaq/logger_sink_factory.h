#pragma once

#include <opendaq/logger_sink.h>

namespace daq {

ErrCode createStdOutLoggerSink(ILoggerSink** obj);
// Writes fileName until the next message would make it larger than maxFileSize bytes, then
// renames it to "<stem>.1<ext>" (shifting older ones up) and starts afresh; at most maxFiles
// renamed files are kept beside the current one. A zero size is an invalid parameter.
ErrCode createRotatingFileLoggerSink(ILoggerSink** obj, IString* fileName, SizeT maxFileSize,
                                     SizeT maxFiles);
// Keeps only the last message; for tests (ILastMessageLoggerSinkPrivate).
ErrCode createLastMessageLoggerSink(ILoggerSink** obj);

LoggerSinkPtr StdOutLoggerSink();
LoggerSinkPtr RotatingFileLoggerSink(const StringPtr& fileName, SizeT maxFileSize, SizeT maxFiles);
LoggerSinkPtr LastMessageLoggerSink();
// The standard output sink, and a rotating file sink (1 MiB, 5 files) when fileName is given.
ListPtr<ILoggerSink> DefaultSinks(const StringPtr& fileName = nullptr);

} // namespace daq
