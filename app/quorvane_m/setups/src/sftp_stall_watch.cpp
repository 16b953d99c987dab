#include "sftp_stall_watch.h"

#include <QString>
#include <algorithm>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace setups::detail {

void StallWatch::watch(int fd)
{
    m_fd = fd;
    m_armed = true;
    m_thread = std::thread([this] { run(); });
}

void StallWatch::setArmed(bool armed)
{
    const std::lock_guard lock(m_mutex);
    m_armed = armed;
    m_wake.notify_all();
}

void StallWatch::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool StallWatch::stalled() const
{
    const std::lock_guard lock(m_mutex);
    return m_stalled;
}

std::string StallWatch::message() const
{
    return "the SFTP server stopped responding: nothing moved for " +
           QString::number(static_cast<double>(m_timeout.count()) / 1000.0).toStdString() +
           " s, so the session was closed";
}

std::uint64_t StallWatch::moved() const
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return 0;
    return info.tcpi_bytes_acked + info.tcpi_bytes_received;
}

void StallWatch::run()
{
    const auto tick =
        std::clamp(m_timeout / 8, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
    std::unique_lock lock(m_mutex);
    auto lastMoved = moved();
    auto lastProgress = std::chrono::steady_clock::now();
    while (!m_stop) {
        m_wake.wait_for(lock, tick);
        if (m_stop)
            break;
        const auto now = std::chrono::steady_clock::now();
        const auto current = moved();
        if (!m_armed || current != lastMoved) {
            lastMoved = current;
            lastProgress = now;
            continue;
        }
        if (now - lastProgress >= m_timeout) {
            m_stalled = true;
            ::shutdown(m_fd, SHUT_RDWR);
            break;
        }
    }
}

} // namespace setups::detail
