#pragma once

// A TCP relay for the SFTP tests: listens on a loopback address, forwards to
// the test server and cuts the connection once the client has sent a given
// number of bytes, as a network that drops mid-transfer would.

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace setups::testing {

class TcpRelay
{
public:
    TcpRelay(const char* listenAddress, int port, int targetPort, std::int64_t cutAfterClientBytes)
        : m_targetPort(targetPort), m_cutAfter(cutAfterClientBytes)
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
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_port = htons(static_cast<std::uint16_t>(m_targetPort));
            target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0)
                relay(client, server);
            ::close(server);
            ::close(client);
        }
    }

    void relay(int client, int server)
    {
        std::int64_t fromClient = 0;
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
                if (i == 0) {
                    fromClient += got;
                    if (m_cutAfter >= 0 && fromClient > m_cutAfter) {
                        m_cut = true;
                        return;
                    }
                }
                if (::write(ends[1 - i].fd, buffer, static_cast<std::size_t>(got)) != got)
                    return;
            }
        }
    }

    int m_listener = -1;
    int m_targetPort;
    std::int64_t m_cutAfter;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};

} // namespace setups::testing
