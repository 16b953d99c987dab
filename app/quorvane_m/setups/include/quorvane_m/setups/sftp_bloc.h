#pragma once

// The device file browser's state holder, one for the run over the shared
// SftpRepository. Events start at once, without waiting for an earlier one to
// finish (a browse may run while a delete does). States carry no listing:
// screens read items, currentPath and username of the repository. They have no
// equality, so a repeated kind still reaches every listener.

#include "quorvane_m/setups/sftp_login_answer.h"
#include "quorvane_m/setups/sftp_repository.h"
#include "quorvanem/common/state_holder.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

namespace setups {

struct SftpConnectEvent
{
    QString host;
    int port = 22;
    bool force = false;
    std::optional<SftpLoginAnswer> identity;
};
struct SftpBrowseEvent
{
    QString path;
    bool refresh = false;
};
struct SftpUploadEvent
{
    QString name;
    QByteArray bytes;
};
struct SftpDownloadEvent
{
    QString name;
    bool zip = false;
};
struct SftpDeleteEvent
{
    QString name;
};
struct SftpDeleteFolderEvent
{
    QString name;
};
struct SftpCreateFolderEvent
{
    QString name;
};
struct SftpSignOutEvent
{};
struct SftpResetEvent
{};
struct SftpCheckCredentialsEvent
{
    std::optional<QString> host;
    int port = 22;
};

using SftpEvent =
    std::variant<SftpConnectEvent, SftpBrowseEvent, SftpUploadEvent, SftpDownloadEvent,
                 SftpDeleteEvent, SftpDeleteFolderEvent, SftpCreateFolderEvent, SftpSignOutEvent,
                 SftpResetEvent, SftpCheckCredentialsEvent>;

struct SftpInitialState
{};
struct SftpSetCredentialsState
{};
struct SftpResetState
{};
struct SftpCheckCredentialsLoadingState
{};
struct SftpCheckCredentialsSuccessState
{};
struct SftpCheckCredentialsFailureState
{};
struct SftpBrowseLoadingState
{
    QString path;
};
struct SftpBrowseSuccessState
{};
struct SftpBrowseFailureState
{
    // Set when the device offered another host key than the pinned one.
    std::optional<SftpHostKeyChangedException> hostKeyChanged;
};
struct SftpCreateFolderLoadingState
{};
struct SftpCreateFolderSuccessState
{};
struct SftpCreateFolderFailureState
{
    SftpFailure failure;
};
struct SftpUploadFileLoadingState
{};
struct SftpUploadFileSuccessState
{};
struct SftpUploadFileFailureState
{};
struct SftpDownloadFileLoadingState
{};
struct SftpDownloadFileSuccessState
{
    QString name;
    QByteArray bytes;
};
struct SftpDownloadFileFailureState
{
    // The entry that could not be downloaded, for the page to name.
    QString name;
};
struct SftpDeleteFileLoadingState
{};
struct SftpDeleteFileSuccessState
{};
struct SftpDeleteFileFailureState
{};

using SftpState = std::variant<
    SftpInitialState, SftpSetCredentialsState, SftpResetState, SftpCheckCredentialsLoadingState,
    SftpCheckCredentialsSuccessState, SftpCheckCredentialsFailureState, SftpBrowseLoadingState,
    SftpBrowseSuccessState, SftpBrowseFailureState, SftpCreateFolderLoadingState,
    SftpCreateFolderSuccessState, SftpCreateFolderFailureState, SftpUploadFileLoadingState,
    SftpUploadFileSuccessState, SftpUploadFileFailureState, SftpDownloadFileLoadingState,
    SftpDownloadFileSuccessState, SftpDownloadFileFailureState, SftpDeleteFileLoadingState,
    SftpDeleteFileSuccessState, SftpDeleteFileFailureState>;

// The state's kind, as debug lines name it ("SftpBrowseLoadingState").
QString sftpStateName(const SftpState& state);

// The folder a browse is about to list, worked out as the repository does.
QString sftpBrowseTarget(const QString& currentPath, const QString& path, bool refresh);

class SftpBloc : public common::StateHolder<SftpState>
{
    Q_OBJECT

public:
    using ErrorSink = std::function<void(const std::exception_ptr&)>;

    // An error escaping a handler (none is expected: the repository answers
    // failures as values) goes to `onError`.
    explicit SftpBloc(SftpRepository& repository, ErrorSink onError = {},
                      QObject* parent = nullptr);

    void add(SftpEvent event);

    SftpRepository& repository() const { return m_repository; }
    QString getCurrentPath() const { return m_repository.currentPath(); }

private:
    void handle(SftpConnectEvent event);
    QCoro::Task<> handle(SftpBrowseEvent event);
    QCoro::Task<> handle(SftpUploadEvent event);
    QCoro::Task<> handle(SftpDownloadEvent event);
    QCoro::Task<> handle(SftpDeleteEvent event);
    QCoro::Task<> handle(SftpDeleteFolderEvent event);
    // The state a file's or a folder's deletion ends in.
    QCoro::Task<> finishDelete(QCoro::Task<SftpResult<bool>> deleting);
    QCoro::Task<> handle(SftpCreateFolderEvent event);
    void handle(SftpSignOutEvent event);
    void handle(SftpResetEvent event);
    void handle(SftpCheckCredentialsEvent event);

    SftpRepository& m_repository;
    ErrorSink m_onError;
};

} // namespace setups
