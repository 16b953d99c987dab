#pragma once

// A TCP relay for the SFTP tests: listens on a loopback address, forwards to
// the test server and, once the client has sent a given number of bytes (or
// the server has), either cuts the connection, as a network that drops
// mid-transfer would, or stops forwarding while holding it open, as a stalled
// one would.

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace setups::testing {

enum class RelayFault
{
    cut,
    stall,
};

inline std::string describe(RelayFault fault)
{
    return fault == RelayFault::cut ? "cut" : "stall";
}

class TcpRelay
{
public:
    // A negative count never triggers.
    TcpRelay(const char* listenAddress, int port, int targetPort, std::int64_t afterClientBytes,
             RelayFault fault = RelayFault::cut, std::int64_t afterServerBytes = -1)
        : m_targetPort(targetPort), m_afterClient(afterClientBytes),
          m_afterServer(afterServerBytes), m_fault(fault)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, listenAddress, &address.sin_addr);
        m_ok = ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(m_listener, 8) == 0;
        if (m_ok)
            m_thread = std::thread([this] { serve(); });
    }

    ~TcpRelay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }

    bool ok() const { return m_ok; }
    bool cut() const { return m_cut; }
    bool stalled() const { return m_stalled; }
    // How many connections the relay took.
    int connections() const { return m_connections; }

    // The client's byte count after each read of the last finished connection.
    std::vector<std::int64_t> clientMarks() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lastMarks;
    }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_connections;
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_port = htons(static_cast<std::uint16_t>(m_targetPort));
            target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            std::vector<std::int64_t> marks;
            if (::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0)
                relay(client, server, marks);
            {
                const std::lock_guard lock(m_mutex);
                m_lastMarks = std::move(marks);
            }
            ::close(server);
            ::close(client);
        }
    }

    void relay(int client, int server, std::vector<std::int64_t>& marks)
    {
        std::int64_t counts[2] = {0, 0};
        const std::int64_t limits[2] = {m_afterClient, m_afterServer};
        char buffer[16384];
        while (!m_stop) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(ends, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const auto got = ::read(ends[i].fd, buffer, sizeof buffer);
                if (got <= 0)
                    return;
                counts[i] += got;
                if (i == 0)
                    marks.push_back(counts[0]);
                if (limits[i] >= 0 && counts[i] > limits[i]) {
                    if (m_fault == RelayFault::stall)
                        return hold(client);
                    m_cut = true;
                    return finish(server);
                }
                if (::write(ends[1 - i].fd, buffer, static_cast<std::size_t>(got)) != got)
                    return;
            }
        }
    }

    // The server is told the client is gone and waited for, so whatever it was
    // still doing with what it got is done when the client sees the cut.
    void finish(int server) const
    {
        ::shutdown(server, SHUT_WR);
        char buffer[4096];
        for (int waited = 0; !m_stop && waited < 100; ++waited) {
            pollfd end{server, POLLIN, 0};
            if (poll(&end, 1, 50) > 0 && ::read(server, buffer, sizeof buffer) <= 0)
                return;
        }
    }

    // Forwards nothing more; the connection stays open until the client
    // closes it or the relay goes.
    void hold(int client)
    {
        m_stalled = true;
        while (!m_stop) {
            pollfd end{client, POLLRDHUP, 0};
            if (poll(&end, 1, 50) > 0 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                return;
        }
    }

    int m_listener = -1;
    int m_targetPort;
    std::int64_t m_afterClient;
    std::int64_t m_afterServer;
    RelayFault m_fault;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::vector<std::int64_t> m_lastMarks;
    std::thread m_thread;
};

} // namespace setups::testing
