#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace setups::detail {

// libssh waits without end for a reply inside a transfer. This watch gives
// every request a deadline: while armed, a connection that moves no byte
// either way for the timeout is shut down, which ends libssh's wait with an
// error.
class StallWatch
{
public:
    explicit StallWatch(std::chrono::milliseconds timeout) : m_timeout(timeout) {}
    ~StallWatch() { stop(); }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Starts watching the connected socket, armed.
    void watch(int fd);
    void setArmed(bool armed);
    // Before the socket is closed: its number may be reused at once.
    void stop();
    bool stalled() const;
    std::string message() const;

private:
    // Bytes the peer acknowledged plus bytes received: any change is progress.
    std::uint64_t moved() const;
    void run();

    std::chrono::milliseconds m_timeout;
    int m_fd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_armed = false;
    bool m_stop = false;
    bool m_stalled = false;
    std::thread m_thread;
};

} // namespace setups::detail
