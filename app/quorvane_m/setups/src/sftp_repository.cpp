#include "quorvane_m/setups/sftp_repository.h"

#include "sftp_client.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <stdexcept>

namespace setups {

namespace {

// The devices' port as the app ships it (22).
constexpr int kSftpPort = QUORVANEM_SFTP_DEFAULT_PORT;

SftpFailure refused(const char* why)
{
    return SftpFailure{sftpGeneral(QString::fromLatin1(why))};
}

bool holdsNul(const QString& name)
{
    return name.contains(QChar::Null);
}

// A name whose last segment is empty, "." or "..": deleting or opening it up
// would act on the current folder or its parent.
bool isDotName(const QString& name)
{
    const auto last = name.section(QLatin1Char('/'), -1);
    return last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..");
}

detail::SftpClientSettings clientSettings(const SftpRepositorySettings& settings)
{
    return {settings.knownHostsFile, settings.timeout, settings.maxFolderZipBytes,
            settings.maxFileBytes, settings.staleLeftoverAge};
}

// Kept out of the coroutine: GCC 12 mishandles temporaries of a conditional
// expression inside coroutine bodies.
QString browsedPath(const QString& current, const QString& path, bool refresh)
{
    QString next = current;
    if (!refresh && path == QLatin1String("/")) {
        next = path;
    } else if (!refresh) {
        if (!next.endsWith(QLatin1Char('/')))
            next += QLatin1Char('/');
        next += path;
        next += QLatin1Char('/');
    }
    return SftpRepository::removeDotSegments(next);
}

void sortByName(std::vector<SftpItem>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const SftpItem& a, const SftpItem& b) {
        return sftpItemName(a) < sftpItemName(b);
    });
}

SftpFailure goneFailure()
{
    return refused("the SFTP repository is gone");
}

} // namespace

int SftpRepositorySettings::defaultPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("QUORVANEM_SFTP_PORT", &ok);
    return ok && port > 0 && port < 65536 ? port : kSftpPort;
}

SftpRepository::SftpRepository(SftpRepositorySettings settings, SftpDefaultLogin defaultLogin,
                               QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_defaultLogin(std::move(defaultLogin))
{
    m_pool.setMaxThreadCount(4);
}

SftpRepository::~SftpRepository()
{
    m_pool.waitForDone();
}

SftpSnapshot SftpRepository::snapshot() const
{
    return SftpSnapshot{m_host, m_port, m_username, m_password};
}

int SftpRepository::portFor(const QString& host) const
{
    const auto announced = m_portOf ? m_portOf(host) : std::nullopt;
    return announced && *announced > 0 && *announced < 65536 ? *announced : m_settings.port;
}

bool SftpRepository::connectTo(const QString& host, bool force)
{
    const auto& username = m_credentials ? m_credentials->username : m_defaultLogin.username;
    const auto& password = m_credentials ? m_credentials->password : m_defaultLogin.password;
    if (!force && host == m_host && m_port == portFor(host) && username == m_username &&
        password == m_password)
        return false;
    setup(host, password, username);
    return true;
}

void SftpRepository::setup(const QString& host, const QString& password, const QString& username)
{
    m_host = host;
    m_password = password;
    m_username = username;
    m_port = portFor(host);
    m_items.clear();
    ++m_listingGeneration;
}

bool SftpRepository::signIn(const QString& host, const QString& password, const QString& username)
{
    m_credentials = SftpCredentials{password, username};
    connectTo(host, true);
    return true;
}

void SftpRepository::clearCredentials()
{
    m_credentials.reset();
}

void SftpRepository::signOut()
{
    clearCredentials();
    reset();
}

void SftpRepository::reset()
{
    m_items.clear();
    m_host.clear();
    m_password.clear();
    m_username.clear();
    m_port = -1;
    m_currentPath = QStringLiteral("/");
    ++m_listingGeneration;
}

void SftpRepository::resetPath()
{
    m_items.clear();
    m_currentPath = QStringLiteral("/");
    ++m_listingGeneration;
}

bool SftpRepository::isConnectedTo(const QString& host) const
{
    return host == m_host && m_port == portFor(host) && !m_username.isEmpty() &&
           !m_password.isEmpty();
}

void SftpRepository::presentListing(const QString& path, std::vector<SftpItem> items)
{
    m_currentPath = removeDotSegments(path);
    m_items = std::move(items);
    ++m_listingGeneration;
}

bool SftpRepository::forgetHostKey(const QString& host)
{
    return detail::forgetPinnedHostKey(m_settings.knownHostsFile, host);
}

QString SftpRepository::removeDotSegments(const QString& path)
{
    auto parts = path.mid(path.startsWith(QLatin1Char('/')) ? 1 : 0).split(QLatin1Char('/'));
    bool trailing = false;
    QStringList kept;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            if (part == QLatin1String("..") && !kept.isEmpty())
                kept.removeLast();
            trailing = trailing || last;
        } else if (last && part.isEmpty()) {
            trailing = true;
        } else {
            kept << part;
        }
    }
    if (kept.isEmpty())
        return QStringLiteral("/");
    return QLatin1Char('/') + kept.join(QLatin1Char('/')) +
           (trailing ? QStringLiteral("/") : QString());
}

template <typename T, typename Work>
QCoro::Task<SftpResult<T>> SftpRepository::onWorker(Work work)
{
    QPointer<SftpRepository> self(this);
    auto future = QtConcurrent::run(&m_pool, std::move(work));
    auto result = co_await future;
    if (!self)
        co_return goneFailure();
    co_return result;
}

QCoro::Task<SftpResult<std::vector<SftpItem>>> SftpRepository::browse(QString path, bool refresh)
{
    m_items.clear();
    if (holdsNul(path))
        co_return refused("the folder name holds a NUL character");
    m_currentPath = browsedPath(m_currentPath, path, refresh);
    const auto generation = ++m_listingGeneration;
    QPointer<SftpRepository> self(this);
    // Named, not a temporary inside the co_await: GCC 12 destroys such
    // temporaries twice.
    auto work = [login = snapshot(), settings = clientSettings(m_settings),
                 folder = m_currentPath] {
        return detail::sftpList(login, settings, folder);
    };
    auto result = co_await onWorker<std::vector<SftpItem>>(std::move(work));
    if (!self)
        co_return goneFailure();
    if (auto* success = std::get_if<SftpSuccess<std::vector<SftpItem>>>(&result)) {
        sortByName(success->value);
        // A browse, setup or reset that came later owns the listing now.
        if (generation == m_listingGeneration)
            m_items = success->value;
    }
    co_return result;
}

QCoro::Task<SftpResult<bool>> SftpRepository::createFolder(QString name)
{
    return createFolderAt(snapshot(), m_currentPath + name);
}

QCoro::Task<SftpResult<bool>> SftpRepository::upload(QString name, QByteArray bytes)
{
    return uploadAt(snapshot(), m_currentPath + name, std::move(bytes));
}

QCoro::Task<SftpResult<QByteArray>> SftpRepository::download(QString name)
{
    return downloadAt(snapshot(), m_currentPath + name);
}

QCoro::Task<SftpResult<bool>> SftpRepository::deleteFile(QString name)
{
    return deleteFileAt(snapshot(), m_currentPath + name);
}

QCoro::Task<SftpResult<bool>> SftpRepository::deleteFolder(QString name)
{
    return deleteFolderAt(snapshot(), m_currentPath + name);
}

QCoro::Task<SftpResult<bool>> SftpRepository::setDirPermissions(QString name)
{
    return setDirPermissionsAt(snapshot(), m_currentPath + name);
}

QCoro::Task<SftpResult<std::vector<SftpItem>>> SftpRepository::listAt(SftpSnapshot login,
                                                                      QString path)
{
    if (holdsNul(path))
        co_return refused("the folder name holds a NUL character");
    auto work = [login = std::move(login), settings = clientSettings(m_settings), path] {
        return detail::sftpList(login, settings, path);
    };
    auto result = co_await onWorker<std::vector<SftpItem>>(std::move(work));
    if (auto* success = std::get_if<SftpSuccess<std::vector<SftpItem>>>(&result))
        sortByName(success->value);
    co_return result;
}

QCoro::Task<SftpResult<bool>> SftpRepository::replaceWithAt(SftpSnapshot login, QString from,
                                                            QString to)
{
    if (holdsNul(from) || holdsNul(to) || isDotName(from) || isDotName(to))
        co_return refused("the name is empty or a dot name");
    auto work = [login = std::move(login), settings = clientSettings(m_settings), from, to] {
        return detail::sftpReplaceWith(login, settings, from, to);
    };
    co_return co_await onWorker<bool>(std::move(work));
}

QCoro::Task<SftpResult<bool>> SftpRepository::createFolderAt(SftpSnapshot login, QString path)
{
    if (holdsNul(path))
        co_return refused("the name holds a NUL character");
    auto work = [login = std::move(login), settings = clientSettings(m_settings), path] {
        return detail::sftpCreateFolder(login, settings, path);
    };
    co_return co_await onWorker<bool>(std::move(work));
}

QCoro::Task<SftpResult<bool>> SftpRepository::uploadAt(SftpSnapshot login, QString path,
                                                       QByteArray bytes)
{
    if (holdsNul(path))
        co_return refused("the name holds a NUL character");
    auto work = [login = std::move(login), settings = clientSettings(m_settings), path,
                 bytes = std::move(bytes)] {
        return detail::sftpUpload(login, settings, path, bytes);
    };
    co_return co_await onWorker<bool>(std::move(work));
}

QCoro::Task<SftpResult<QByteArray>> SftpRepository::downloadAt(SftpSnapshot login, QString path)
{
    if (holdsNul(path))
        co_return refused("the name holds a NUL character");
    auto work = [login = std::move(login), settings = clientSettings(m_settings), path] {
        return detail::sftpDownload(login, settings, path);
    };
    co_return co_await onWorker<QByteArray>(std::move(work));
}

QCoro::Task<SftpResult<bool>> SftpRepository::deleteFileAt(SftpSnapshot login, QString path)
{
    if (holdsNul(path) || isDotName(path))
        co_return refused("the name is empty or a dot name");
    auto work = [login = std::move(login), settings = clientSettings(m_settings), path] {
        return detail::sftpDelete(login, settings, path);
    };
    co_return co_await onWorker<bool>(std::move(work));
}

QCoro::Task<SftpResult<bool>> SftpRepository::deleteFolderAt(SftpSnapshot login, QString path)
{
    if (holdsNul(path) || isDotName(path))
        co_return refused("the name is empty or a dot name");
    auto work = [login = std::move(login), settings = clientSettings(m_settings), path] {
        return detail::sftpDeleteFolder(login, settings, path);
    };
    co_return co_await onWorker<bool>(std::move(work));
}

QCoro::Task<SftpResult<bool>> SftpRepository::setDirPermissionsAt(SftpSnapshot login, QString path)
{
    if (holdsNul(path) || isDotName(path))
        co_return refused("the name is empty or a dot name");
    auto work = [login = std::move(login), settings = clientSettings(m_settings), path] {
        return detail::sftpSetDirPermissions(login, settings, path);
    };
    co_return co_await onWorker<bool>(std::move(work));
}

QCoro::Task<SftpResult<bool>>
SftpRepository::downloadFilesBatch(std::vector<QString> paths, BatchCallback onFile,
                                   std::function<bool()> shouldContinue)
{
    const auto login = snapshot();
    if (login.host.isEmpty() || login.port <= 0 || login.username.isEmpty() ||
        login.password.isEmpty())
        co_return refused("SFTP credentials not set");
    QPointer<SftpRepository> self(this);
    auto connection = std::make_shared<detail::SftpBatchConnection>();
    auto opening =
        QtConcurrent::run(&m_pool, [connection, login, settings = clientSettings(m_settings)] {
            return connection->open(login, settings);
        });
    const auto opened = co_await opening;
    std::optional<SftpFailure> failure = opened;
    for (std::size_t i = 0; !failure && self && i < paths.size(); ++i) {
        if (!shouldContinue())
            break;
        const auto path = paths[i];
        if (holdsNul(path)) {
            failure = refused("the name holds a NUL character");
            break;
        }
        auto reading = QtConcurrent::run(&m_pool, [connection, path] {
            std::optional<SftpFailure> broken;
            auto result = connection->read(path, broken);
            return std::make_pair(std::move(result), broken);
        });
        auto read = co_await reading;
        if (read.second) {
            failure = read.second;
            break;
        }
        auto result = std::move(read.first);
        try {
            auto handled = onFile(path, std::move(result));
            co_await handled;
        } catch (...) {
            failure = SftpFailure{SftpGeneralException{std::current_exception()}};
        }
    }
    if (!self)
        co_return goneFailure();
    // The goodbye to the server is sent from a worker, not the UI thread.
    m_pool.start([connection = std::move(connection)]() mutable { connection.reset(); });
    if (failure)
        co_return *failure;
    co_return SftpSuccess<bool>{true};
}

QString SftpRepository::stagingPathFor(const QString& path)
{
    return detail::stagingPathBeside(path);
}

QString SftpGeneralException::message() const
{
    if (!cause)
        return {};
    try {
        std::rethrow_exception(cause);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

SftpGeneralException sftpGeneral(const QString& message)
{
    return SftpGeneralException{std::make_exception_ptr(std::runtime_error(message.toStdString()))};
}

QString sftpItemName(const SftpItem& item)
{
    return std::visit([](const auto& entry) { return entry.name; }, item);
}

} // namespace setups
