#pragma once

// The tile source of every map view and the network fetcher of region
// downloads: tiles come from any store of the cache, else from the tile server,
// and fetched tiles are kept in the store "browse", written in batches.
//
// Fetches and the final batch write may outlive the provider: what they touch
// is share-owned. The cache service and the clock must outlive them (both live
// as long as the app).

#include "quorvane/map/tile_cache_service.h"
#include "quorvanem/common/clock.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace map {

// The largest tile body accepted from the server (as the archive's tile entries).
inline constexpr qint64 kMaxTileBytes = 4 << 20;

// 0 for the built-in template, else 1..8191 from the template's text.
std::int64_t tileSourceId(const QString& urlTemplate);
// The template with "{z}", "{x}" and "{y}" replaced by the numbers.
QString tileUrl(QString urlTemplate, std::int64_t z, std::int64_t x, std::int64_t y);

// An answer other than 200 that was given up on.
class HttpStatusError : public std::runtime_error
{
public:
    HttpStatusError(int status, const QString& url);
    int status() const { return m_status; }
    QString url() const { return m_url; }

private:
    int m_status;
    QString m_url;
};

// A fetch that gave up after a transport failure.
class TileFetchException : public std::runtime_error
{
public:
    // `type` is "SocketError", "ClientError" or "TimeoutError".
    TileFetchException(const QString& uri, const QString& type, const QString& error);
    QString uri() const { return m_uri; }
    QString type() const { return m_type; }

private:
    QString m_uri;
    QString m_type;
};

// A body that does not decode as an image, or one above kMaxTileBytes.
class TileImageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Fails with TileImageError when `body` does not decode as an image; decodes on a pool
// thread.
QCoro::Task<> checkTileDecodes(QByteArray body, QString url);

using MapLog = std::function<void(const QString&)>;
// Debug-console lines of the map subsystem.
void mapDebugLog(const QString& line);

namespace detail {
struct ProviderCore;
}

// One tile a map view asks for. Requests are equal, and hashed, by URL, so a
// view's image cache keys tiles by URL.
class TileImageRequest
{
public:
    QString url() const { return m_url; }
    std::int64_t z() const { return m_z; }
    std::int64_t x() const { return m_x; }
    std::int64_t y() const { return m_y; }

    // The tile's bytes: from the cache, else fetched (and queued for "browse").
    QCoro::Task<QByteArray> resolveBytes() const;
    // The decoded image; fails with the URL in its text when it cannot be had.
    QCoro::Task<QImage> load() const;

    friend bool operator==(const TileImageRequest& a, const TileImageRequest& b)
    {
        return a.m_url == b.m_url;
    }
    friend size_t qHash(const TileImageRequest& request, size_t seed = 0)
    {
        return ::qHash(request.m_url, seed);
    }

private:
    friend class CachedTileProvider;
    QString m_url;
    std::int64_t m_z = 0;
    std::int64_t m_x = 0;
    std::int64_t m_y = 0;
    std::shared_ptr<detail::ProviderCore> m_core;
};

class CachedTileProvider
{
public:
    CachedTileProvider(QString urlTemplate, QString userAgent, TileCacheService& cache,
                       common::Clock& clock = common::SystemClock::instance(),
                       MapLog log = mapDebugLog);
    // Disposes.
    ~CachedTileProvider();
    CachedTileProvider(const CachedTileProvider&) = delete;
    CachedTileProvider& operator=(const CachedTileProvider&) = delete;

    QString urlTemplate() const;
    std::int64_t sourceId() const;

    // The request for one tile of a tile layer whose template is `layerTemplate`.
    TileImageRequest getImage(std::int64_t z, std::int64_t x, std::int64_t y,
                              const QString& layerTemplate) const;

    // The body of a successful GET of `url`: an image that decodes, at most
    // kMaxTileBytes.
    QCoro::Task<QByteArray> fetchNetworkTile(QString url, bool useFailureCache = true);
    // The same without the check that the body decodes (checkTileDecodes), so that a
    // caller can free its own slot for the next fetch while it checks.
    QCoro::Task<QByteArray> fetchNetworkBody(QString url, bool useFailureCache = true);

    // Cancels the batch timer, forgets failures, starts the final batch write
    // (not awaited) and closes the HTTP client. Twice does no harm.
    void dispose();

    // Whether a fetch of `url` would now fail at once from the failed-URL memory: a map view
    // asks for such a tile only once the memory has let it go, or it would report the same
    // failure at every frame.
    bool remembersFailure(const QString& url) const;

    // How many HTTP clients were made so far (the first counts).
    int clientsCreated() const;
    int failuresRemembered() const;

private:
    std::shared_ptr<detail::ProviderCore> m_core;
};

} // namespace map
