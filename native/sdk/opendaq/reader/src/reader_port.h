#pragma once

#include <opendaq/signal.h>

namespace daq::detail {

// The input port a reader connects to its signal; disconnects when the reader goes.
class ReaderPort
{
public:
    explicit ReaderPort(const SignalPtr& signal);
    ~ReaderPort();
    ReaderPort(const ReaderPort&) = delete;
    ReaderPort& operator=(const ReaderPort&) = delete;

    const ConnectionPtr& connection() const { return m_connection; }

private:
    InputPortPtr m_port;
    ConnectionPtr m_connection;
};

} // namespace daq::detail
