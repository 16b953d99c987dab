#include "sftp_client.h"
#include "sftp_connection.h"
#include "sftp_errors.h"
#include "sftp_failure_mapping.h"
#include "sftp_stall_watch.h"

#include <stdexcept>

namespace setups::detail {

struct SftpBatchConnection::State
{
    explicit State(std::chrono::milliseconds timeout) : watch(timeout) {}
    // The goodbye may stall as well.
    ~State() { watch.setArmed(true); }

    StallWatch watch;
    std::optional<SftpConnection> connection;
};

SftpBatchConnection::SftpBatchConnection() = default;

SftpBatchConnection::~SftpBatchConnection() = default;

std::optional<SftpFailure> SftpBatchConnection::open(const SftpSnapshot& login,
                                                     const SftpClientSettings& settings)
{
    m_state = std::make_unique<State>(settings.timeout);
    try {
        m_state->connection.emplace(login, settings, m_state->watch);
    } catch (...) {
        if (m_state->watch.stalled() && !isSocketError(std::current_exception()))
            return stallFailure(m_state->watch);
        try {
            throw;
        } catch (const SocketError&) {
            return SftpFailure{SftpSocketException{}};
        } catch (const HostKeyChangedError& changed) {
            return SftpFailure{SftpHostKeyChangedException{changed.host, changed.fingerprint}};
        } catch (const AuthError&) {
            return SftpFailure{SftpAuthException{}};
        } catch (...) {
            return SftpFailure{SftpGeneralException{std::current_exception()}};
        }
    }
    // Between files the batch waits for its callback, not for the server.
    m_state->watch.setArmed(false);
    return std::nullopt;
}

SftpResult<QByteArray> SftpBatchConnection::read(const QString& path,
                                                 std::optional<SftpFailure>& broken)
{
    auto& watch = m_state->watch;
    watch.setArmed(true);
    struct Disarm
    {
        StallWatch& watch;
        ~Disarm() { watch.setArmed(false); }
    } disarm{watch};
    try {
        return SftpSuccess<QByteArray>{m_state->connection->readFile(path)};
    } catch (...) {
        if (watch.stalled()) {
            broken = stallFailure(watch);
            return *broken;
        }
        try {
            throw;
        } catch (const StatusError& error) {
            if (error.status == SSH_FX_NO_SUCH_FILE)
                return SftpFailure{SftpNoSuchFileException{}};
            if (error.status > 0)
                return SftpFailure{SftpGeneralException{std::current_exception()}};
            broken = SftpFailure{SftpGeneralException{std::current_exception()}};
            return *broken;
        } catch (const std::length_error&) {
            // Too large: this file's own failure, the batch goes on.
            return SftpFailure{SftpGeneralException{std::current_exception()}};
        } catch (...) {
            broken = SftpFailure{SftpGeneralException{std::current_exception()}};
            return *broken;
        }
    }
}

} // namespace setups::detail
