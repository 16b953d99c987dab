#pragma once

// The one store of setups: on the connected device over SFTP (a folder per
// setup under the device's setup root, its configuration file beside it) and
// as "<name>.qms" files in local folders.

#include "quorvane_m/setups/qms_setup_decode.h"
#include "quorvane_m/setups/quorvane_m_setup.h"
#include "quorvane_m/setups/sftp_repository.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <deque>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

namespace setups {

// A setup name reaches a path only as one plain segment: not "", "." or "..",
// and without "/", "\", NUL or control characters.
bool isSafeSetupName(const QString& name);

struct DeviceSetupListing
{
    QStringList names;
    QSet<QString> readOnly;
};

struct PendingApply
{
    bool group = false;
    QString name;
    QString root;
};

struct PendingApplyTarget
{
    QString name;
    QString root;
};

class QmsRepository : public QObject
{
    Q_OBJECT

public:
    // The setup root candidates, in order, below `base` ("" on a device).
    static QStringList rootCandidates(const QString& base = {});

    // `rootBase` moves the setup root below a folder of the device (tests).
    explicit QmsRepository(SftpRepository& sftp, QString rootBase = {}, QObject* parent = nullptr);
    ~QmsRepository() override;

    // Device side: chained operations run one at a time in call order, each on
    // the login and host taken when it was called.
    QCoro::Task<SftpResult<DeviceSetupListing>> listDeviceSetups();
    QCoro::Task<SftpResult<bool>> uploadConfigJson(QString name, QString configJson);
    QCoro::Task<SftpResult<QString>> downloadConfigJson(QString name);
    QCoro::Task<SftpResult<bool>> saveToDevice(QuorvaneMSetup setup, QString viewsKey);
    QCoro::Task<SftpResult<bool>> uploadQmsFile(QString name, QByteArray bytes);
    QCoro::Task<SftpResult<QByteArray>> downloadQmsFile(QString name);
    QCoro::Task<SftpResult<QString>> getConfigFromDevice(QString name);
    QCoro::Task<SftpResult<ParsedQmsSetup>> loadFromDevice(QString name, QmsViewRebuild rebuild);
    QCoro::Task<SftpResult<bool>> deleteFromDevice(QString name);

    using PictureCallback =
        std::function<void(const QString& name, std::optional<QByteArray> image, bool hasIcon)>;
    // Beside the chain, on a connection of its own.
    QCoro::Task<void> getFirstThumbnailsStreaming(QStringList names, PictureCallback onPicture,
                                                  std::function<bool()> shouldContinue);
    QCoro::Task<std::optional<QByteArray>> downloadSetupIcon(QString name);

    // Local side, in the given folder.
    static QStringList listLocalSetups(const QString& folder);
    static QByteArray readLocalQmsBytes(const QString& name, const QString& folder);
    static std::optional<QByteArray> readLocalQms(const QString& name, const QString& folder);
    static bool writeLocalQms(const QString& name, const QByteArray& bytes, const QString& folder);
    static bool saveLocally(const QuorvaneMSetup& setup, const QString& viewsKey,
                            const QString& folder);
    static bool renameLocally(const QString& oldName, const QString& newName,
                              const QString& folder);
    static bool deleteLocally(const QString& name, const QString& folder);
    static bool localSetupExists(const QString& name, const QString& folder);
    static bool setLocalIcon(const QString& name, const std::optional<QByteArray>& icon,
                             const QString& folder);
    static QCoro::Task<std::optional<QByteArray>> readLocalSetupIcon(QString name, QString folder);
    static bool upsertLocalMember(const QString& name, const QmsSetupMember& member,
                                  const QString& folder);
    static bool removeLocalMember(const QString& name, const QString& serialNumber,
                                  const QString& folder);
    static QCoro::Task<void> getLocalFirstThumbnailsStreaming(QStringList names,
                                                              PictureCallback onPicture,
                                                              QString folder,
                                                              std::function<bool()> shouldContinue);

    void notifySetupSaved(const QString& name) { emit setupSaved(name); }

    // Set by the connect screen for a setup file opened before connecting.
    std::optional<PendingApply> pendingApply;
    std::optional<PendingApplyTarget> takePendingApply(bool group);

    // The cached setup root of a host, for the tests and the pictures.
    std::optional<QString> cachedRoot(const QString& host) const;

    // Configurations the operator deleted while keeping their archive, per
    // host of the SFTP repository: the setups page's sync must not bring them
    // back from the archive. Storing the name again (an archive or a
    // configuration file of it) forgets the mark; so does loading it.
    void markConfigurationDeleted(const QString& name);
    bool isConfigurationDeleted(const QString& name) const;
    void forgetConfigurationDeleted(const QString& name);

signals:
    void setupSaved(const QString& name);

private:
    struct RootListing
    {
        QString root;
        std::vector<SftpItem> items;
    };

    class Turn;
    Turn waitTurn();
    void passTurn();

    template <typename T, typename Body>
    QCoro::Task<SftpResult<T>> chained(Body body);
    template <typename T, typename Body>
    QCoro::Task<SftpResult<T>> guarded(const char* name, Body body);

    QCoro::Task<SftpResult<RootListing>> browseToSetupFolder(SftpSnapshot login);
    QCoro::Task<SftpResult<QString>> createSetupFolder(SftpSnapshot login);
    QCoro::Task<SftpResult<bool>> uploadSetupUnlocked(SftpSnapshot login, QString name,
                                                      QByteArray bytes);
    QCoro::Task<SftpResult<QByteArray>> downloadSetupUnlocked(SftpSnapshot login, QString name);
    QCoro::Task<SftpResult<QString>> rootOrFallback(SftpSnapshot login);

    SftpRepository& m_sftp;
    QStringList m_candidates;
    QHash<QString, QString> m_roots;
    QHash<QString, QSet<QString>> m_deletedConfigurations;
    bool m_busy = false;
    bool m_startingBody = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

} // namespace setups
