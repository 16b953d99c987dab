#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace daq::sim {

struct SftpLogin
{
    std::string username;
    std::string password;
};

struct SftpEndpointConfig
{
    // A loopback address of the device's own ("127.0.0.4").
    std::string address;
    int port = 0;
    // What the device serves as "/"; nothing outside it is reachable.
    std::filesystem::path root;
    SftpLogin login;
    // An OpenSSH private key file (made by loadOrMakeSftpHostKey).
    std::filesystem::path hostKeyFile;
    // A client that has not logged in and started SFTP by then is cut off, as sshd's
    // LoginGraceTime does, so a silent peer holds no thread for long.
    std::chrono::milliseconds loginGraceTime{std::chrono::seconds(30)};
    // Connections beyond this many open ones are closed as they arrive.
    int maxConnections = 16;
};

/*
 * A device's SFTP server in the bench's process: SSH with password login over libssh's server
 * side, the SFTP requests answered from the device's folder. Listens on loopback only; one
 * thread accepts and cuts off clients past their login grace time, one thread serves each
 * connection. Destroying it closes the listening socket, cuts every open connection and joins
 * every thread.
 */
class SftpEndpoint
{
public:
    // Binds and starts; throws std::runtime_error when the address cannot be bound.
    explicit SftpEndpoint(SftpEndpointConfig config);
    ~SftpEndpoint();
    SftpEndpoint(const SftpEndpoint&) = delete;
    SftpEndpoint& operator=(const SftpEndpoint&) = delete;

    const std::string& address() const { return m_config.address; }
    // The bound port (the one asked for, or the kernel's choice for 0).
    int port() const { return m_port; }

private:
    struct Connection;
    struct Bind;

    void acceptLoop();
    void serve(const std::shared_ptr<Connection>& connection);
    void reapFinished();
    // Cuts the connections past their grace time; the milliseconds until the next one is due,
    // or -1 when none is waiting.
    int cutOverdue();
    // Has the acceptor look at the deadlines again.
    void wakeAcceptor();

    SftpEndpointConfig m_config;
    std::unique_ptr<Bind> m_bind;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::mutex m_mutex;
    bool m_stopping = false;
    std::list<std::shared_ptr<Connection>> m_connections;
    std::thread m_acceptor;
};

// The bench's host key at `file`, made (ed25519, owner-only) when the file does not exist yet.
// Two processes sharing a bench folder may both make one; the first complete file wins.
void loadOrMakeSftpHostKey(const std::filesystem::path& file);

} // namespace daq::sim
