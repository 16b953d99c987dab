#include "quorvane/map/cached_tile_provider.h"

#include "quorvane/map/map_settings.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/task_pool.h"

#include <QBuffer>
#include <QDebug>
#include <QFuture>
#include <QHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <vector>

namespace map {

using namespace std::chrono_literals;

namespace {

constexpr int kFetchSlots = 8;
constexpr std::size_t kBatchSize = 10;
constexpr auto kBatchQuiet = 2s;
constexpr auto kFailureMemory = 60s;
constexpr int kFailureMemoryLimit = 2000;
constexpr auto kResetInterval = 2s;
constexpr auto kRequestLimit = 30s;
constexpr auto kConnectLimit = 5s;
// A decoded tile bigger than this (1024 × 1024 pixels) is not kept for the next one.
constexpr qsizetype kKeptDecodeBytes = 4 * 1024 * 1024;

// "0:00:02.000000": hours, minutes and seconds with six decimals.
QString durationText(std::chrono::milliseconds wait)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
    const auto hours = micros / 3'600'000'000LL;
    const auto minutes = micros / 60'000'000LL % 60;
    const double seconds = static_cast<double>(micros % 60'000'000LL) / 1e6;
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 9, 'f', 6, QLatin1Char('0'));
}

enum class Failure
{
    None,
    Status,
    Socket,
    Client,
    Timeout,
    // A body above kMaxTileBytes, cut off while it arrived or refused once whole.
    TooLarge
};

QString failureType(Failure failure)
{
    switch (failure) {
    case Failure::Socket:
        return QStringLiteral("SocketError");
    case Failure::Timeout:
        return QStringLiteral("TimeoutError");
    default:
        return QStringLiteral("ClientError");
    }
}

bool isSocketError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

std::shared_ptr<QNetworkAccessManager> createHighSpeedClient()
{
    // Deleted through the event loop: a reply may still be delivering when the
    // last reference goes.
    auto* manager = new QNetworkAccessManager();
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return std::shared_ptr<QNetworkAccessManager>(
        manager, [](QNetworkAccessManager* m) { m->deleteLater(); });
}

// Whether the answer's declared length, or what of its body came so far, is above the cap.
bool bodyTooLarge(const QNetworkReply& reply)
{
    bool declared = false;
    const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&declared);
    return (declared && length > kMaxTileBytes) || reply.bytesAvailable() > kMaxTileBytes;
}

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype kPngSignatureSize = 8;

// The format a tile's signature names, so that the reader does not ask every image
// plug-in first; empty for others, which the reader then recognises itself.
QByteArray signatureFormat(const QByteArray& body)
{
    if (body.startsWith(QByteArrayView(kPngSignature, kPngSignatureSize)))
        return QByteArrayLiteral("png");
    if (body.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    return {};
}

} // namespace

std::int64_t tileSourceId(const QString& urlTemplate)
{
    // Only the built-in template, not the one in use: the cache keeps the tiles of
    // every server apart, whichever server a run is pointed at.
    if (urlTemplate == defaultMapSettings().tileUrlTemplate)
        return 0;
    std::uint32_t hash = 2166136261u;
    for (const QChar unit : urlTemplate) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return static_cast<std::int64_t>(hash % 8191u) + 1;
}

QString tileUrl(QString urlTemplate, std::int64_t z, std::int64_t x, std::int64_t y)
{
    return urlTemplate.replace(QLatin1String("{z}"), QString::number(z))
        .replace(QLatin1String("{x}"), QString::number(x))
        .replace(QLatin1String("{y}"), QString::number(y));
}

HttpStatusError::HttpStatusError(int status, const QString& url)
    : std::runtime_error(
          QStringLiteral("HTTP status error %1: %2").arg(status).arg(url).toStdString()),
      m_status(status), m_url(url)
{}

TileFetchException::TileFetchException(const QString& uri, const QString& type,
                                       const QString& error)
    : std::runtime_error(QStringLiteral("TileFetchException: %1 failed with %2: %3")
                             .arg(uri, type, error)
                             .toStdString()),
      m_uri(uri), m_type(type)
{}

void mapDebugLog(const QString& line)
{
    qDebug().noquote() << line;
}

QCoro::Task<> checkTileDecodes(QByteArray body, QString url)
{
    // Decoded in full: a body with a valid header and garbage after it would be kept, and
    // drawn blank, for good. On a pool thread: a decode costs the UI thread about a
    // millisecond, four at a time during a download.
    QFuture<bool> decoding = QtConcurrent::run([body] {
        // Each pool thread decodes into an image of its own, which a tile of the same size
        // and format reuses: a fresh one would take and give back a quarter megabyte of
        // pages, and flush every core's address cache, for every tile.
        thread_local QImage image;
        QBuffer buffer;
        buffer.setData(body);
        buffer.open(QIODevice::ReadOnly);
        const bool decoded = QImageReader(&buffer, signatureFormat(body)).read(&image);
        if (image.sizeInBytes() > kKeptDecodeBytes)
            image = QImage();
        return decoded;
    });
    const bool decodes = co_await decoding;
    if (!decodes)
        throw TileImageError(
            QStringLiteral("Tile %1 is not an image that decodes").arg(url).toStdString());
}

namespace detail {

struct ProviderCore : std::enable_shared_from_this<ProviderCore>
{
    struct Pending
    {
        QByteArray bytes;
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t z = 0;
    };
    struct Remembered
    {
        common::WallTime at;
        std::exception_ptr error;
    };
    struct Closing
    {
        std::shared_ptr<QNetworkAccessManager> client;
        std::unique_ptr<common::ClockTimer> timer;
    };
    struct Attempt
    {
        Failure failure = Failure::None;
        int status = 0;
        QByteArray body;
        QString error;
    };

    QString urlTemplate;
    QString userAgent;
    std::int64_t sourceId = 0;
    TileCacheService* cache = nullptr;
    common::Clock* clock = nullptr;
    MapLog log;

    std::shared_ptr<QNetworkAccessManager> client;
    int clientsCreated = 0;
    common::WallTime lastReset{};
    std::vector<Closing> closing;

    common::TaskPool pool{kFetchSlots};
    std::vector<Pending> batch;
    std::unique_ptr<common::ClockTimer> batchTimer;
    bool flushing = false;
    int queuedFlushes = 0;
    QHash<QString, Remembered> failures;
    // Requests on the wire, so that disposal can abort them.
    std::vector<QPointer<QNetworkReply>> running;
    bool disposed = false;

    std::shared_ptr<QNetworkAccessManager> currentClient()
    {
        if (!client) {
            client = createHighSpeedClient();
            ++clientsCreated;
        }
        return client;
    }

    void resetClient()
    {
        const auto now = clock->now();
        if (now - lastReset < kResetInterval)
            return;
        lastReset = now;
        auto old = std::exchange(client, nullptr);
        currentClient();
        if (!old)
            return;
        // The old client closes later, so requests still running on it can finish.
        std::weak_ptr<ProviderCore> weak = weak_from_this();
        QNetworkAccessManager* key = old.get();
        Closing entry{std::move(old), nullptr};
        entry.timer = clock->startTimer(kResetInterval, [weak, key] {
            if (auto core = weak.lock())
                std::erase_if(core->closing,
                              [key](const Closing& c) { return c.client.get() == key; });
        });
        closing.push_back(std::move(entry));
    }

    // A failure that a fetch of its URL is still answered with.
    bool fresh(const Remembered& failure) const
    {
        return clock->now() - failure.at < kFailureMemory;
    }

    bool remembersFailure(const QString& url) const
    {
        const auto found = failures.constFind(url);
        return found != failures.cend() && fresh(*found);
    }

    void rememberFailure(const QString& url, std::exception_ptr error)
    {
        const auto now = clock->now();
        if (failures.size() >= kFailureMemoryLimit) {
            failures.removeIf(
                [now](const auto& item) { return now - item.value().at >= kFailureMemory; });
            if (failures.size() >= kFailureMemoryLimit)
                failures.clear();
        }
        failures.insert(url, {now, std::move(error)});
    }

    // One GET; what came back, classified.
    QCoro::Task<Attempt> attemptOnce(QString url)
    {
        auto self = shared_from_this();
        auto manager = currentClient();
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
        QPointer<QNetworkReply> reply = manager->get(request);
        running.push_back(reply);
        bool timedOut = false;
        bool connectTimedOut = false;
        std::unique_ptr<common::ClockTimer> connectTimer;
        auto limit = clock->startTimer(kRequestLimit, [reply, &timedOut] {
            if (reply && reply->isRunning()) {
                timedOut = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply,
                         [this, reply, &connectTimer, &connectTimedOut] {
                             connectTimer =
                                 clock->startTimer(kConnectLimit, [reply, &connectTimedOut] {
                                     if (reply && reply->isRunning()) {
                                         connectTimedOut = true;
                                         reply->abort();
                                     }
                                 });
                         });
        QObject::connect(reply, &QNetworkReply::requestSent, reply,
                         [&connectTimer] { connectTimer.reset(); });
        // Tiles are tens of KB; a body far beyond that is cut off as soon as its declared
        // length or what came of it tells. Not from downloadProgress: Qt sends it at most
        // every tenth of a second, so a fast answer's first comes after it finished.
        bool tooLarge = false;
        const auto cutOffWhenTooLarge = [reply, &tooLarge] {
            if (reply && reply->isRunning() && bodyTooLarge(*reply)) {
                tooLarge = true;
                reply->abort();
            }
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, cutOffWhenTooLarge);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, cutOffWhenTooLarge);
        const std::chrono::milliseconds noLimit(-1);
        co_await qCoro(reply.data()).waitForFinished(noLimit);
        std::erase_if(running, [&](const QPointer<QNetworkReply>& r) { return !r || r == reply; });
        limit.reset();
        connectTimer.reset();
        Attempt attempt;
        if (!reply) {
            attempt.failure = Failure::Client;
            attempt.error = QStringLiteral("The request was deleted");
            co_return attempt;
        }
        reply->disconnect();
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const auto error = reply->error();
        if (timedOut) {
            attempt.failure = Failure::Timeout;
            attempt.error = QStringLiteral("The request took longer than %1 s")
                                .arg(std::chrono::seconds(kRequestLimit).count());
        } else if (connectTimedOut) {
            attempt.failure = Failure::Socket;
            attempt.error = QStringLiteral("Connection timed out after %1 s")
                                .arg(std::chrono::seconds(kConnectLimit).count());
        } else if (status.isValid() && status.toInt() != 200) {
            attempt.failure = Failure::Status;
            attempt.status = status.toInt();
        } else if (tooLarge || (error == QNetworkReply::NoError && bodyTooLarge(*reply))) {
            // A body that came whole in one delivery is seen only here.
            attempt.failure = Failure::TooLarge;
        } else if (error != QNetworkReply::NoError) {
            attempt.failure = isSocketError(error) ? Failure::Socket : Failure::Client;
            attempt.error = reply->errorString();
        } else {
            attempt.status = 200;
            attempt.body = reply->readAll();
        }
        co_return attempt;
    }

    QCoro::Task<QByteArray> fetchWithRetry(QString url)
    {
        auto self = shared_from_this();
        for (int attempt = 0;; ++attempt) {
            // A named task, as every awaited call takes (ui_kit/notification_dialogs.h).
            auto once = attemptOnce(url);
            Attempt outcome = co_await std::move(once);
            if (outcome.failure == Failure::None)
                co_return outcome.body;
            if (outcome.failure == Failure::TooLarge)
                throw TileImageError(QStringLiteral("Tile %1 is larger than %2 bytes")
                                         .arg(url, QString::number(kMaxTileBytes))
                                         .toStdString());
            if (outcome.failure == Failure::Status) {
                const int status = outcome.status;
                int retries = 0;
                std::chrono::milliseconds wait{0};
                if (status == 429 || status == 503) {
                    retries = 3;
                    wait = std::chrono::milliseconds(1000LL << attempt);
                } else if (status == 404) {
                    retries = 1;
                    wait = 1s;
                }
                if (attempt < retries) {
                    log(QStringLiteral("Tile %1 → HTTP %2, retrying in %3")
                            .arg(url)
                            .arg(status)
                            .arg(durationText(wait)));
                    co_await clock->sleep(wait);
                    continue;
                }
                log(QStringLiteral("Tile %1 → HTTP %2").arg(url).arg(status));
                throw HttpStatusError(status, url);
            }
            const QString type = failureType(outcome.failure);
            // A disposed provider neither retries nor opens a new client.
            const bool retry = !disposed && outcome.failure != Failure::Timeout && attempt < 2;
            log(QStringLiteral("Tile fetch attempt %1 failed [%2]: %3\nURL: %4\n%5")
                    .arg(attempt + 1)
                    .arg(type, outcome.error, url,
                         retry ? QStringLiteral("→ retrying") : QStringLiteral("→ giving up")));
            if (!disposed)
                resetClient();
            if (!retry)
                throw TileFetchException(url, type, outcome.error);
            const std::chrono::milliseconds backOff(500 * (attempt + 1));
            co_await clock->sleep(backOff);
        }
    }

    QCoro::Task<QByteArray> fetchNetworkTile(QString url, bool useFailureCache)
    {
        auto self = shared_from_this();
        auto fetch = fetchNetworkBody(url, useFailureCache);
        QByteArray body = co_await std::move(fetch);
        try {
            auto check = checkTileDecodes(body, url);
            co_await std::move(check);
        } catch (...) {
            if (useFailureCache && !disposed)
                rememberFailure(url, std::current_exception());
            throw;
        }
        co_return body;
    }

    QCoro::Task<QByteArray> fetchNetworkBody(QString url, bool useFailureCache)
    {
        auto self = shared_from_this();
        if (useFailureCache) {
            const auto found = failures.constFind(url);
            if (found != failures.cend()) {
                if (fresh(*found))
                    std::rethrow_exception(found->error);
                failures.erase(found);
            }
        }
        try {
            // The slot is held across all retries and waits of this fetch.
            auto slot = co_await pool.acquire();
            if (disposed)
                throw TileFetchException(url, failureType(Failure::Client),
                                         QStringLiteral("The tile provider was disposed"));
            auto fetch = fetchWithRetry(url);
            co_return co_await std::move(fetch);
        } catch (...) {
            if (useFailureCache && !disposed)
                rememberFailure(url, std::current_exception());
            throw;
        }
    }

    void pushToBatch(std::int64_t z, std::int64_t x, std::int64_t y, QByteArray bytes)
    {
        batch.push_back({std::move(bytes), x, y, z});
        if (batch.size() < kBatchSize) {
            std::weak_ptr<ProviderCore> weak = weak_from_this();
            batchTimer = clock->startTimer(kBatchQuiet, [weak] {
                if (auto core = weak.lock())
                    core->flushBatch();
            });
        } else {
            flushBatch();
        }
    }

    // Batch writes never overlap and run in the order asked for.
    void flushBatch()
    {
        if (flushing) {
            ++queuedFlushes;
            return;
        }
        flushing = true;
        common::runDetached(
            flushLoop(shared_from_this(), cache->lifetime()),
            [log = log](const std::exception_ptr& error) {
                log(QStringLiteral("Tile batch write failed: %1")
                        .arg(QString::fromStdString(common::describeException(error))));
            });
    }

    static QCoro::Task<> flushLoop(std::shared_ptr<ProviderCore> self,
                                   std::weak_ptr<const void> cacheAlive)
    {
        // A write can end after the cache service: the flushes queued behind it are dropped.
        while (!cacheAlive.expired()) {
            co_await self->doFlush();
            if (self->queuedFlushes == 0)
                break;
            --self->queuedFlushes;
        }
        self->queuedFlushes = 0;
        self->flushing = false;
    }

    QCoro::Task<> doFlush()
    {
        if (batch.empty())
            co_return;
        std::vector<Pending> tiles = std::exchange(batch, {});
        batchTimer.reset();
        std::vector<std::int64_t> zooms;
        for (const auto& tile : tiles)
            if (std::find(zooms.begin(), zooms.end(), tile.z) == zooms.end())
                zooms.push_back(tile.z);
        for (const std::int64_t z : zooms) {
            std::vector<TileData> group;
            for (auto& tile : tiles)
                if (tile.z == z)
                    group.push_back({std::move(tile.bytes), tile.x, tile.y});
            const std::weak_ptr<const void> cacheAlive = cache->lifetime();
            QString failure;
            try {
                co_await cache->writeManyTiles(z, std::move(group), sourceId, kBrowseStoreName);
            } catch (...) {
                failure =
                    QString::fromStdString(common::describeException(std::current_exception()));
            }
            // The final batch of a provider may end after the cache service, and
            // after whatever its owner gave to log with.
            if (cacheAlive.expired())
                co_return;
            if (!failure.isEmpty())
                log(QStringLiteral("Tile batch write failed: %1").arg(failure));
        }
        try {
            co_await cache->evictOldBrowseTiles();
        } catch (...) {
            log(QStringLiteral("Browse cache eviction failed: %1")
                    .arg(QString::fromStdString(
                        common::describeException(std::current_exception()))));
        }
    }

    QCoro::Task<QByteArray> resolveBytes(QString url, std::int64_t z, std::int64_t x,
                                         std::int64_t y)
    {
        auto self = shared_from_this();
        if (auto cached = co_await cache->readTile(z, x, y, sourceId))
            co_return *cached;
        QByteArray bytes = co_await fetchNetworkTile(url, true);
        if (!disposed)
            pushToBatch(z, x, y, bytes);
        co_return bytes;
    }

    void dispose()
    {
        if (disposed)
            return;
        disposed = true;
        batchTimer.reset();
        failures.clear();
        flushBatch();
        client.reset();
        // Their fetches end now, as failures, instead of holding their callers until the
        // server answers.
        for (const auto& reply : std::exchange(running, {}))
            if (reply)
                reply->abort();
    }
};

} // namespace detail

QCoro::Task<QByteArray> TileImageRequest::resolveBytes() const
{
    auto core = m_core;
    co_return co_await core->resolveBytes(m_url, m_z, m_x, m_y);
}

QCoro::Task<QImage> TileImageRequest::load() const
{
    auto core = m_core;
    const QString url = m_url;
    const QByteArray bytes = co_await core->resolveBytes(url, m_z, m_x, m_y);
    QImage image;
    if (!image.loadFromData(bytes))
        throw TileImageError(QStringLiteral("Tile %1 could not be decoded").arg(url).toStdString());
    co_return image;
}

CachedTileProvider::CachedTileProvider(QString urlTemplate, QString userAgent,
                                       TileCacheService& cache, common::Clock& clock, MapLog log)
    : m_core(std::make_shared<detail::ProviderCore>())
{
    m_core->sourceId = tileSourceId(urlTemplate);
    m_core->urlTemplate = std::move(urlTemplate);
    m_core->userAgent = std::move(userAgent);
    m_core->cache = &cache;
    m_core->clock = &clock;
    m_core->log = log ? std::move(log) : MapLog(mapDebugLog);
}

CachedTileProvider::~CachedTileProvider()
{
    dispose();
}

QString CachedTileProvider::urlTemplate() const
{
    return m_core->urlTemplate;
}

std::int64_t CachedTileProvider::sourceId() const
{
    return m_core->sourceId;
}

TileImageRequest CachedTileProvider::getImage(std::int64_t z, std::int64_t x, std::int64_t y,
                                              const QString& layerTemplate) const
{
    TileImageRequest request;
    request.m_url = tileUrl(layerTemplate, z, x, y);
    request.m_z = z;
    request.m_x = x;
    request.m_y = y;
    request.m_core = m_core;
    return request;
}

QCoro::Task<QByteArray> CachedTileProvider::fetchNetworkTile(QString url, bool useFailureCache)
{
    auto core = m_core;
    co_return co_await core->fetchNetworkTile(std::move(url), useFailureCache);
}

QCoro::Task<QByteArray> CachedTileProvider::fetchNetworkBody(QString url, bool useFailureCache)
{
    auto core = m_core;
    co_return co_await core->fetchNetworkBody(std::move(url), useFailureCache);
}

void CachedTileProvider::dispose()
{
    m_core->dispose();
}

int CachedTileProvider::clientsCreated() const
{
    return m_core->clientsCreated;
}

bool CachedTileProvider::remembersFailure(const QString& url) const
{
    return m_core->remembersFailure(url);
}

int CachedTileProvider::failuresRemembered() const
{
    return static_cast<int>(m_core->failures.size());
}

} // namespace map
