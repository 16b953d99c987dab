#pragma once

// File access to the connected device over SFTP. The settings live on the UI
// thread; every operation snapshots them when called, runs one connection on
// a worker of the repository's own pool and answers on the UI thread.

#include "quorvane_m/setups/sftp_result.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace setups {

struct SftpCredentials
{
    QString password;
    QString username;
};

struct SftpDefaultLogin
{
    QString username;
    QString password;
};

struct SftpRepositorySettings
{
    // The app's own pinned host keys.
    QString knownHostsFile;
    // How long a connect or any wait for the device may take; a request that
    // moves no byte for this long fails and closes its connection.
    std::chrono::milliseconds timeout{10000};
    // The most a folder download packs.
    std::int64_t maxFolderZipBytes = std::int64_t{1} << 30;
    // The most a download of one file takes.
    std::int64_t maxFileBytes = std::int64_t{1} << 30;
    // A hidden leftover of another client's upload that has not changed for
    // this long (by the device's clock) is dead and cleared when its folder
    // is listed; a running upload writes it far more often.
    std::chrono::seconds staleLeftoverAge{600};
    // The device's SFTP port: the build's (option QUORVANEM_SFTP_DEFAULT_PORT), or
    // QUORVANEM_SFTP_PORT when set.
    int port = defaultPort();

    static int defaultPort();
};

class SftpRepository : public QObject
{
    Q_OBJECT

public:
    explicit SftpRepository(SftpRepositorySettings settings, SftpDefaultLogin defaultLogin = {},
                            QObject* parent = nullptr);
    ~SftpRepository() override;

    const QString& username() const { return m_username; }
    const QString& host() const { return m_host; }
    int port() const { return m_port; }
    const std::vector<SftpItem>& items() const { return m_items; }
    const QString& currentPath() const { return m_currentPath; }
    const std::optional<SftpCredentials>& credentials() const { return m_credentials; }
    bool hasPassword() const { return !m_password.isEmpty(); }

    void setDefaultLogin(SftpDefaultLogin login) { m_defaultLogin = std::move(login); }
    // The port a host's device announces for its SFTP server, when it announces one; every
    // other host is asked at the settings' port.
    using PortOfHost = std::function<std::optional<int>(const QString& host)>;
    void setPortOfHost(PortOfHost portOf) { m_portOf = std::move(portOf); }
    int portFor(const QString& host) const;
    SftpSnapshot snapshot() const;

    bool connectTo(const QString& host, bool force = false);
    void setup(const QString& host, const QString& password, const QString& username);
    bool signIn(const QString& host, const QString& password, const QString& username);
    void clearCredentials();
    void signOut();
    void reset();
    void resetPath();
    bool isConnectedTo(const QString& host) const;
    // What a listing of `path` would leave, for screens shown without a
    // device (the screen gallery); the login stays as it is.
    void presentListing(const QString& path, std::vector<SftpItem> items);
    // Drops the pinned key of the host, so the next connection pins anew.
    bool forgetHostKey(const QString& host);

    QCoro::Task<SftpResult<std::vector<SftpItem>>> browse(QString path, bool refresh);
    QCoro::Task<SftpResult<bool>> createFolder(QString name);
    QCoro::Task<SftpResult<bool>> upload(QString name, QByteArray bytes);
    QCoro::Task<SftpResult<QByteArray>> download(QString name);
    QCoro::Task<SftpResult<bool>> deleteFile(QString name);
    QCoro::Task<SftpResult<bool>> deleteFolder(QString name);
    QCoro::Task<SftpResult<bool>> setDirPermissions(QString name);

    using BatchCallback =
        std::function<QCoro::Task<void>(QString path, SftpResult<QByteArray> result)>;
    QCoro::Task<SftpResult<bool>> downloadFilesBatch(std::vector<QString> paths,
                                                     BatchCallback onFile,
                                                     std::function<bool()> shouldContinue);

    // The same operations on settings taken earlier and an absolute path.
    // Listing a folder this way leaves the shared folder and listing alone.
    QCoro::Task<SftpResult<std::vector<SftpItem>>> listAt(SftpSnapshot login, QString path);
    // Replaces `to` with the whole file `from`: `to` is renamed aside, `from`
    // renamed in, the old one deleted; a cut leaves `to` or its aside copy,
    // which the next upload or download of `to` puts back.
    QCoro::Task<SftpResult<bool>> replaceWithAt(SftpSnapshot login, QString from, QString to);
    // A hidden name beside `path` for staging a file bound for it; the next
    // upload to `path` removes it when it is left over.
    static QString stagingPathFor(const QString& path);
    QCoro::Task<SftpResult<bool>> createFolderAt(SftpSnapshot login, QString path);
    QCoro::Task<SftpResult<bool>> uploadAt(SftpSnapshot login, QString path, QByteArray bytes);
    QCoro::Task<SftpResult<QByteArray>> downloadAt(SftpSnapshot login, QString path);
    QCoro::Task<SftpResult<bool>> deleteFileAt(SftpSnapshot login, QString path);
    QCoro::Task<SftpResult<bool>> deleteFolderAt(SftpSnapshot login, QString path);
    QCoro::Task<SftpResult<bool>> setDirPermissionsAt(SftpSnapshot login, QString path);

    // "." and ".." segments removed, never above the root; names unencoded.
    static QString removeDotSegments(const QString& path);

private:
    template <typename T, typename Work>
    QCoro::Task<SftpResult<T>> onWorker(Work work);

    SftpRepositorySettings m_settings;
    SftpDefaultLogin m_defaultLogin;
    PortOfHost m_portOf;
    QString m_username;
    QString m_password;
    QString m_host;
    int m_port = -1;
    std::vector<SftpItem> m_items;
    QString m_currentPath = QStringLiteral("/");
    std::optional<SftpCredentials> m_credentials;
    // Counts browses, setups and resets: a listing that another one overtook is dropped.
    std::uint64_t m_listingGeneration = 0;
    QThreadPool m_pool;
};

} // namespace setups
