#include "quorvane_m/setups/qms_repository.h"

#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_encoder.h"
#include "quorvane_m/setups/sftp_failure_kinds.h"
#include "quorvanem/common/utf8.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <stdexcept>

namespace setups {

namespace {

const QString kNoCandidates = QStringLiteral("No device root folder location candidates");

SftpFailure unsafeNameFailure(const QString& name)
{
    return SftpFailure{
        sftpGeneral(QStringLiteral("the setup name \"%1\" is not a plain file name").arg(name))};
}

template <typename T>
const SftpFailure* failureOf(const SftpResult<T>& result)
{
    return std::get_if<SftpFailure>(&result);
}

template <typename Kind>
bool failedAs(const SftpFailure& failure)
{
    return std::holds_alternative<Kind>(failure.exception);
}

QString failureText(const SftpFailure& failure)
{
    if (const auto* general = std::get_if<SftpGeneralException>(&failure.exception))
        return general->message();
    static const char* const kinds[] = {
        "authentication refused", "no such file", "permission denied",
        "connection failed",      "failed",       "host key changed"};
    return QString::fromLatin1(kinds[failure.exception.index()]);
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

bool isSafeSetupName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

class QmsRepository::Turn
{
public:
    explicit Turn(QmsRepository& repository) : m_repository(repository) {}

    bool await_ready() noexcept
    {
        if (m_repository.m_busy)
            return false;
        m_repository.m_busy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_repository.m_waiting.push_back(waiting);
    }
    void await_resume() const noexcept {}

private:
    QmsRepository& m_repository;
};

QmsRepository::Turn QmsRepository::waitTurn()
{
    return Turn(*this);
}

void QmsRepository::passTurn()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    const auto next = m_waiting.front();
    m_waiting.pop_front();
    // The next operation starts from the event loop, not inside the one ending.
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

template <typename T, typename Body>
QCoro::Task<SftpResult<T>> QmsRepository::chained(Body body)
{
    // An operation of the chain that queued another would wait for itself.
    Q_ASSERT_X(!m_startingBody, "QmsRepository", "a chained operation queued another one");
    co_await waitTurn();
    struct PassOn
    {
        QmsRepository* repository;
        ~PassOn() { repository->passTurn(); }
    } passOn{this};
    m_startingBody = true;
    auto task = body();
    m_startingBody = false;
    co_return co_await std::move(task);
}

template <typename T, typename Body>
QCoro::Task<SftpResult<T>> QmsRepository::guarded(const char* name, Body body)
{
    try {
        auto task = body();
        co_return co_await std::move(task);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("QmsRepository.%1: %2")
                                  .arg(QLatin1String(name), QString::fromUtf8(error.what()));
        co_return SftpFailure{SftpGeneralException{std::current_exception()}};
    }
}

QStringList QmsRepository::rootCandidates(const QString& base)
{
    return {base + QStringLiteral("/configurations/configurations"),
            base + QStringLiteral("/configurations")};
}

QmsRepository::QmsRepository(SftpRepository& sftp, QString rootBase, QObject* parent)
    : QObject(parent), m_sftp(sftp), m_candidates(rootCandidates(rootBase))
{}

QmsRepository::~QmsRepository() = default;

std::optional<QString> QmsRepository::cachedRoot(const QString& host) const
{
    const auto found = m_roots.constFind(host);
    return found == m_roots.cend() ? std::nullopt : std::optional<QString>(*found);
}

void QmsRepository::markConfigurationDeleted(const QString& name)
{
    m_deletedConfigurations[m_sftp.host()].insert(name);
}

bool QmsRepository::isConfigurationDeleted(const QString& name) const
{
    const auto found = m_deletedConfigurations.constFind(m_sftp.host());
    return found != m_deletedConfigurations.cend() && found->contains(name);
}

void QmsRepository::forgetConfigurationDeleted(const QString& name)
{
    const auto found = m_deletedConfigurations.find(m_sftp.host());
    if (found != m_deletedConfigurations.end())
        found->remove(name);
}

std::optional<PendingApplyTarget> QmsRepository::takePendingApply(bool group)
{
    if (!pendingApply || pendingApply->group != group)
        return std::nullopt;
    PendingApplyTarget target{pendingApply->name, pendingApply->root};
    pendingApply.reset();
    return target;
}

QCoro::Task<SftpResult<QmsRepository::RootListing>>
QmsRepository::browseToSetupFolder(SftpSnapshot login)
{
    const auto host = login.host;
    std::optional<QString> cached;
    if (!host.isEmpty())
        cached = cachedRoot(host);
    if (cached) {
        const auto root = *cached;
        auto listing = co_await m_sftp.listAt(login, root);
        if (auto* success = std::get_if<SftpSuccess<std::vector<SftpItem>>>(&listing))
            co_return SftpSuccess<RootListing>{{root, std::move(success->value)}};
        // A lost or stalled connection says nothing about the root, and every
        // other candidate would wait for it as long again.
        if (!isAnswerAboutPath(std::get<SftpFailure>(listing)))
            co_return std::get<SftpFailure>(listing);
        m_roots.remove(host);
    }
    SftpFailure last{sftpGeneral(kNoCandidates)};
    bool inconclusive = false;
    for (const auto& candidate : m_candidates) {
        auto listing = co_await m_sftp.listAt(login, candidate);
        if (auto* success = std::get_if<SftpSuccess<std::vector<SftpItem>>>(&listing)) {
            if (!inconclusive && !host.isEmpty())
                m_roots.insert(host, candidate);
            else if (inconclusive)
                qDebug().noquote()
                    << "QmsRepository: using the setup root" << candidate << "without caching it";
            co_return SftpSuccess<RootListing>{{candidate, std::move(success->value)}};
        }
        last = std::get<SftpFailure>(listing);
        if (!isAnswerAboutPath(last)) {
            qDebug().noquote() << "QmsRepository: the device did not answer for the setup root "
                                  "candidate"
                               << candidate << "-" << failureText(last);
            co_return last;
        }
        // Only a missing folder says the candidate is not the root.
        if (!failedAs<SftpNoSuchFileException>(last)) {
            inconclusive = true;
            qDebug().noquote() << "QmsRepository: the setup root candidate" << candidate
                               << "could not be listed:" << failureText(last);
        }
    }
    co_return last;
}

QCoro::Task<SftpResult<QString>> QmsRepository::createSetupFolder(SftpSnapshot login)
{
    SftpFailure last{sftpGeneral(kNoCandidates)};
    for (const auto& candidate : m_candidates) {
        const auto slash = candidate.lastIndexOf(QLatin1Char('/'));
        const auto parent = candidate.left(slash);
        if (!parent.isEmpty()) {
            auto listing = co_await m_sftp.listAt(login, parent);
            if (const auto* failure = failureOf(listing)) {
                last = *failure;
                continue;
            }
        }
        auto created = co_await m_sftp.createFolderAt(login, candidate);
        if (const auto* failure = failureOf(created)) {
            last = *failure;
            continue;
        }
        if (!login.host.isEmpty())
            m_roots.insert(login.host, candidate);
        co_return SftpSuccess<QString>{candidate};
    }
    co_return last;
}

QCoro::Task<SftpResult<bool>> QmsRepository::uploadSetupUnlocked(SftpSnapshot login, QString name,
                                                                 QByteArray bytes)
{
    QString root;
    auto found = co_await browseToSetupFolder(login);
    if (auto* success = std::get_if<SftpSuccess<RootListing>>(&found)) {
        root = success->value.root;
    } else if (!isAnswerAboutPath(std::get<SftpFailure>(found))) {
        co_return std::get<SftpFailure>(found);
    } else {
        auto created = co_await createSetupFolder(login);
        if (const auto* failure = failureOf(created))
            co_return *failure;
        root = std::get<SftpSuccess<QString>>(created).value;
    }
    const auto folder = joined(root, name);
    auto existing = co_await m_sftp.listAt(login, folder);
    if (failureOf(existing)) {
        auto created = co_await m_sftp.createFolderAt(login, folder);
        if (const auto* failure = failureOf(created);
            failure && failedAs<SftpPermissionException>(*failure))
            co_return *failure;
    } else {
        // Devices may rely on a setup folder open to everyone.
        co_await m_sftp.setDirPermissionsAt(login, folder);
    }
    const auto path = joined(folder, name + QStringLiteral(".qms"));
    co_return co_await m_sftp.uploadAt(login, path, std::move(bytes));
}

QCoro::Task<SftpResult<QString>> QmsRepository::rootOrFallback(SftpSnapshot login)
{
    auto found = co_await browseToSetupFolder(login);
    if (auto* success = std::get_if<SftpSuccess<RootListing>>(&found))
        co_return SftpSuccess<QString>{success->value.root};
    if (!isAnswerAboutPath(std::get<SftpFailure>(found)))
        co_return std::get<SftpFailure>(found);
    // Where the last candidate's browse leaves a device.
    co_return SftpSuccess<QString>{m_candidates.last()};
}

QCoro::Task<SftpResult<QByteArray>> QmsRepository::downloadSetupUnlocked(SftpSnapshot login,
                                                                         QString name)
{
    auto root = co_await rootOrFallback(login);
    if (const auto* failure = failureOf(root))
        co_return *failure;
    const auto& folder = std::get<SftpSuccess<QString>>(root).value;
    const auto path = joined(joined(folder, name), name + QStringLiteral(".qms"));
    co_return co_await m_sftp.downloadAt(login, path);
}

QCoro::Task<SftpResult<DeviceSetupListing>> QmsRepository::listDeviceSetups()
{
    auto body = [this, login = m_sftp.snapshot()]() -> QCoro::Task<SftpResult<DeviceSetupListing>> {
        auto found = co_await browseToSetupFolder(login);
        if (const auto* failure = failureOf(found))
            co_return *failure;
        DeviceSetupListing listing;
        for (const auto& item : std::get<SftpSuccess<RootListing>>(found).value.items) {
            const auto* folder = std::get_if<SftpFolder>(&item);
            if (!folder || folder->name == QLatin1String(".") ||
                folder->name == QLatin1String(".."))
                continue;
            listing.names << folder->name;
            if (folder->readOnly)
                listing.readOnly.insert(folder->name);
        }
        co_return SftpSuccess<DeviceSetupListing>{std::move(listing)};
    };
    co_return co_await chained<DeviceSetupListing>(std::move(body));
}

QCoro::Task<SftpResult<bool>> QmsRepository::uploadConfigJson(QString name, QString configJson)
{
    if (!isSafeSetupName(name))
        co_return unsafeNameFailure(name);
    forgetConfigurationDeleted(name);
    auto body = [this, login = m_sftp.snapshot(), name,
                 bytes = configJson.toUtf8()]() -> QCoro::Task<SftpResult<bool>> {
        auto found = co_await browseToSetupFolder(login);
        if (const auto* failure = failureOf(found))
            co_return *failure;
        const auto root = std::get<SftpSuccess<RootListing>>(found).value.root;
        const auto target = joined(root, name + QStringLiteral(".json"));
        auto first = co_await m_sftp.uploadAt(login, target, bytes);
        const auto* refused = failureOf(first);
        if (!refused || !failedAs<SftpPermissionException>(*refused))
            co_return first;
        // The old file goes only once the new one is whole beside it; a cut
        // leaves the old file or its aside copy, which the next upload puts back.
        const auto staged = SftpRepository::stagingPathFor(target);
        auto written = co_await m_sftp.uploadAt(login, staged, bytes);
        if (!failureOf(written)) {
            auto replaced = co_await m_sftp.replaceWithAt(login, staged, target);
            if (!failureOf(replaced))
                co_return replaced;
            co_await m_sftp.deleteFileAt(login, staged);
        }
        qDebug().noquote() << "QmsRepository.uploadConfigJson:" << target
                           << "is not writable and cannot be replaced";
        co_return first;
    };
    co_return co_await chained<bool>(std::move(body));
}

QCoro::Task<SftpResult<QString>> QmsRepository::downloadConfigJson(QString name)
{
    if (!isSafeSetupName(name))
        co_return unsafeNameFailure(name);
    auto body = [this, login = m_sftp.snapshot(), name]() -> QCoro::Task<SftpResult<QString>> {
        auto found = co_await browseToSetupFolder(login);
        if (const auto* failure = failureOf(found))
            co_return *failure;
        const auto root = std::get<SftpSuccess<RootListing>>(found).value.root;
        const auto path = joined(root, name + QStringLiteral(".json"));
        auto downloaded = co_await m_sftp.downloadAt(login, path);
        if (const auto* failure = failureOf(downloaded))
            co_return *failure;
        const auto& bytes = std::get<SftpSuccess<QByteArray>>(downloaded).value;
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        auto text = common::tryDecodeUtf8(view);
        if (!text)
            throw std::runtime_error("the configuration file is not valid UTF-8");
        co_return SftpSuccess<QString>{std::move(*text)};
    };
    co_return co_await chained<QString>(std::move(body));
}

QCoro::Task<SftpResult<bool>> QmsRepository::saveToDevice(QuorvaneMSetup setup, QString viewsKey)
{
    if (!isSafeSetupName(setup.name))
        co_return unsafeNameFailure(setup.name);
    forgetConfigurationDeleted(setup.name);
    auto body = [this, login = m_sftp.snapshot(), setup = std::move(setup),
                 viewsKey]() -> QCoro::Task<SftpResult<bool>> {
        auto bytes = encodeQms(setup, viewsKey);
        co_return co_await uploadSetupUnlocked(login, setup.name, std::move(bytes));
    };
    auto chain = [this, body = std::move(body)]() mutable {
        return chained<bool>(std::move(body));
    };
    co_return co_await guarded<bool>("saveToDevice", std::move(chain));
}

QCoro::Task<SftpResult<bool>> QmsRepository::uploadQmsFile(QString name, QByteArray bytes)
{
    if (!isSafeSetupName(name))
        co_return unsafeNameFailure(name);
    forgetConfigurationDeleted(name);
    auto body = [this, login = m_sftp.snapshot(), name,
                 bytes = std::move(bytes)]() -> QCoro::Task<SftpResult<bool>> {
        co_return co_await uploadSetupUnlocked(login, name, bytes);
    };
    auto chain = [this, body = std::move(body)]() mutable {
        return chained<bool>(std::move(body));
    };
    co_return co_await guarded<bool>("uploadQmsFile", std::move(chain));
}

QCoro::Task<SftpResult<QByteArray>> QmsRepository::downloadQmsFile(QString name)
{
    if (!isSafeSetupName(name))
        co_return unsafeNameFailure(name);
    auto body = [this, login = m_sftp.snapshot(), name]() -> QCoro::Task<SftpResult<QByteArray>> {
        co_return co_await downloadSetupUnlocked(login, name);
    };
    auto chain = [this, body = std::move(body)]() mutable {
        return chained<QByteArray>(std::move(body));
    };
    co_return co_await guarded<QByteArray>("downloadQmsFile", std::move(chain));
}

QCoro::Task<SftpResult<QString>> QmsRepository::getConfigFromDevice(QString name)
{
    auto body = [this, name]() -> QCoro::Task<SftpResult<QString>> {
        auto downloaded = co_await downloadQmsFile(name);
        if (const auto* failure = failureOf(downloaded))
            co_return *failure;
        const auto archive = openQms(std::get<SftpSuccess<QByteArray>>(downloaded).value);
        auto config = findQmsConfig(archive);
        if (!config)
            co_return SftpFailure{sftpGeneral(QStringLiteral("No config.json found"))};
        co_return SftpSuccess<QString>{std::move(*config)};
    };
    co_return co_await guarded<QString>("getConfigFromDevice", std::move(body));
}

QCoro::Task<SftpResult<ParsedQmsSetup>> QmsRepository::loadFromDevice(QString name,
                                                                      QmsViewRebuild rebuild)
{
    auto downloaded = co_await downloadQmsFile(name);
    if (const auto* failure = failureOf(downloaded))
        co_return *failure;
    try {
        auto parsed =
            parseQmsBytes(std::get<SftpSuccess<QByteArray>>(downloaded).value, name, rebuild);
        co_return SftpSuccess<ParsedQmsSetup>{std::move(parsed)};
    } catch (const std::exception& error) {
        qDebug().noquote() << "QmsRepository.loadFromDevice:" << error.what();
        co_return SftpFailure{SftpGeneralException{std::current_exception()}};
    }
}

QCoro::Task<SftpResult<bool>> QmsRepository::deleteFromDevice(QString name)
{
    if (!isSafeSetupName(name))
        co_return unsafeNameFailure(name);
    auto body = [this, login = m_sftp.snapshot(), name]() -> QCoro::Task<SftpResult<bool>> {
        auto root = co_await rootOrFallback(login);
        if (const auto* failure = failureOf(root))
            co_return *failure;
        const auto folder = joined(std::get<SftpSuccess<QString>>(root).value, name);
        co_return co_await m_sftp.deleteFolderAt(login, folder);
    };
    co_return co_await chained<bool>(std::move(body));
}

QCoro::Task<void> QmsRepository::getFirstThumbnailsStreaming(QStringList names,
                                                             PictureCallback onPicture,
                                                             std::function<bool()> shouldContinue)
{
    if (names.isEmpty())
        co_return;
    const auto host = m_sftp.host();
    auto root = m_candidates.first();
    if (const auto cached = cachedRoot(host))
        root = *cached;
    std::vector<QString> paths;
    QHash<QString, QString> nameOfPath;
    for (const auto& name : names) {
        if (!isSafeSetupName(name)) {
            onPicture(name, std::nullopt, false);
            continue;
        }
        const auto path = joined(joined(root, name), name + QStringLiteral(".qms"));
        paths.push_back(path);
        nameOfPath.insert(path, name);
    }
    QPointer<QmsRepository> self(this);
    auto onFile = [self, onPicture,
                   nameOfPath](QString path, SftpResult<QByteArray> result) -> QCoro::Task<void> {
        const auto name = nameOfPath.value(path);
        auto* success = std::get_if<SftpSuccess<QByteArray>>(&result);
        if (!success) {
            onPicture(name, std::nullopt, false);
            co_return;
        }
        auto extraction = QtConcurrent::run(
            [bytes = std::move(success->value)] { return extractSetupThumbnail(bytes); });
        const auto picture = co_await extraction;
        if (self)
            onPicture(name, picture.image, picture.hasIcon);
    };
    co_await m_sftp.downloadFilesBatch(std::move(paths), std::move(onFile),
                                       std::move(shouldContinue));
}

QCoro::Task<std::optional<QByteArray>> QmsRepository::downloadSetupIcon(QString name)
{
    auto downloaded = co_await downloadQmsFile(name);
    auto* success = std::get_if<SftpSuccess<QByteArray>>(&downloaded);
    if (!success)
        co_return std::nullopt;
    auto extraction = QtConcurrent::run(
        [bytes = std::move(success->value)] { return extractSetupThumbnail(bytes); });
    const auto picture = co_await extraction;
    co_return picture.hasIcon ? picture.image : std::nullopt;
}

} // namespace setups
