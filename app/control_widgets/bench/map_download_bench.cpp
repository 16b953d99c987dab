// Region downloads against the loopback tile server (started here when
// QUORVANEM_MAP_SERVER is unset), in one run: tiles per second of a
// 2,000-tile download of 30 KB tiles into a fresh database beside a plain
// fetch of the same tiles, 4 on the wire at a time (bodies dropped), and the
// provider's fetches through the same 4-slot pool without writing, with the
// longest event-loop gap and the resident memory of each; and a resume over an
// owned store beside 5,000 or 50,000 ownerships of another store. The
// side-by-side case times a download and a plain fetch in each iteration and
// gives their ratio, with the longest event-loop gap of the download.
#include "bench_support.h"
#include "map_test_support.h"
#include "quorvane/map/cached_tile_provider.h"
#include "quorvane/map/geo.h"
#include "quorvane/map/region_download.h"
#include "quorvanem/common/task_pool.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using map_bench::ensureApplication;
using map_bench::LoopGap;
using map_bench::MemoryWatch;
using map_test::await;

constexpr int kTilePad = 30 * 1024;
constexpr int kZoom = 14;
constexpr int kColumns = 40;
constexpr int kRows = 50;

// One control call to the server. (The tests' helper needs GoogleTest, which
// builds without the tests do not have.)
void control(const QString& base, const QString& action, const QByteArray& body)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(base + "/_control/bench/" + action));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const bool answered = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    if (!answered)
        throw std::runtime_error("the map test server did not answer " + action.toStdString());
}

void plainFetch(const QString& urlTemplate);

// The server's base address, starting the server once when none is given;
// it answers with padded tiles, all drawn once before any measurement.
QString serverBase()
{
    static const QString base = [] {
        ensureApplication();
        QString given = qEnvironmentVariable("QUORVANEM_MAP_SERVER");
        if (given.isEmpty()) {
            static QTemporaryDir folder;
            static QProcess process;
            const QString portFile = folder.filePath("port");
            process.start("python3",
                          {QStringLiteral(QUORVANEM_MAP_SERVER_SCRIPT), "--port-file", portFile});
            QFile port(portFile);
            for (int i = 0; i < 400 && port.size() == 0; ++i)
                QThread::msleep(50);
            if (!port.open(QIODevice::ReadOnly))
                throw std::runtime_error("the map test server did not start");
            given = "http://127.0.0.1:" + QString::fromLatin1(port.readAll().trimmed());
        }
        control(given, "reset", {});
        control(given, "default", QByteArray("{\"pad\": ") + QByteArray::number(kTilePad) + "}");
        plainFetch(given + "/bench/tiles/{z}/{x}/{y}.png");
        return given;
    }();
    return base;
}

QString tileTemplate()
{
    return serverBase() + "/bench/tiles/{z}/{x}/{y}.png";
}

// kColumns × kRows tiles at kZoom: the box through the centres of the corner tiles.
map::TileRegion benchRegion()
{
    const double x0 = 8000, y0 = 5000;
    const auto a = map::unproject({(x0 + 0.5) * 256, (y0 + 0.5) * 256}, kZoom);
    const auto b = map::unproject({(x0 + kColumns - 0.5) * 256, (y0 + kRows - 0.5) * 256}, kZoom);
    map::TileRegion region{map::LatLngBounds::fromCorners(a, b), kZoom, kZoom};
    if (region.totalTileCount() != kColumns * kRows)
        throw std::runtime_error("the bench region is not 2000 tiles");
    return region;
}

// GETs of every tile of the region, kParallelism on the wire at a time, with
// nothing but a client: what the download road is measured against.
void plainFetch(const QString& urlTemplate)
{
    QNetworkAccessManager network;
    const map::TileRegion region = benchRegion();
    auto cursor = region.coordinates();
    int running = 0;
    int failed = 0;
    bool exhausted = false;
    QEventLoop loop;
    std::function<void()> startMore = [&] {
        while (running < map::BulkDownloadService::kParallelism && !exhausted) {
            const auto tile = cursor.next();
            if (!tile) {
                exhausted = true;
                break;
            }
            QNetworkRequest request(QUrl(map::tileUrl(urlTemplate, tile->z, tile->x, tile->y)));
            request.setHeader(QNetworkRequest::UserAgentHeader, "quorvanem-bench");
            QNetworkReply* reply = network.get(request);
            ++running;
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                if (reply->error() != QNetworkReply::NoError || reply->readAll().isEmpty())
                    ++failed;
                reply->deleteLater();
                --running;
                startMore();
                if (running == 0 && exhausted)
                    loop.quit();
            });
        }
    };
    startMore();
    QTimer::singleShot(std::chrono::minutes(5), &loop, &QEventLoop::quit);
    if (running > 0)
        loop.exec();
    if (running > 0 || failed > 0)
        throw std::runtime_error("the plain fetch did not get every tile");
}

// Runs `once` each iteration, with `prepare` and `tidy` around it untimed and
// unwatched, and sets the counters: tiles per second, the longest event-loop
// gap, and the resident memory at the start, after the first iteration, at its
// highest and at the end (flat memory: the end at the first's level).
void measureRuns(benchmark::State& state, const std::function<QString()>& once,
                 const std::function<void()>& prepare = {}, const std::function<void()>& tidy = {})
{
    MemoryWatch memory;
    qint64 gap = 0;
    double afterFirst = 0;
    for (auto _ : state) {
        if (prepare) {
            state.PauseTiming();
            prepare();
            state.ResumeTiming();
        }
        QString error;
        {
            LoopGap watch;
            error = once();
            gap = std::max(gap, watch.longestMs());
        }
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
        state.PauseTiming();
        if (tidy)
            tidy();
        if (afterFirst == 0)
            afterFirst = map_bench::residentMiB();
        state.ResumeTiming();
    }
    state.counters["tiles_per_s"] = benchmark::Counter(
        double(state.iterations()) * kColumns * kRows, benchmark::Counter::kIsRate);
    state.counters["longest_gap_ms"] = double(gap);
    state.counters["rss_start_mb"] = memory.startMiB();
    state.counters["rss_first_mb"] = afterFirst;
    state.counters["rss_peak_mb"] = memory.peakMiB();
    state.counters["rss_end_mb"] = map_bench::residentMiB();
}

void BM_PlainFetch2000Tiles(benchmark::State& state)
{
    ensureApplication();
    const QString urlTemplate = tileTemplate();
    measureRuns(state, [&] {
        plainFetch(urlTemplate);
        return QString();
    });
}
BENCHMARK(BM_PlainFetch2000Tiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

struct Fixture
{
    QTemporaryDir folder;
    map::TileCacheService cache{[path = folder.path()] {
        return path;
    }};
    std::shared_ptr<map::CachedTileProvider> provider = std::make_shared<map::CachedTileProvider>(
        tileTemplate(), "quorvanem-bench", cache, common::SystemClock::instance(),
        [](const QString&) {});
    map::BulkDownloadService service{cache, provider, [](const QString&) {
                                     }};

    ~Fixture() { provider->dispose(); }

    // Runs one download to its end; its error, empty when every tile was saved.
    QString download(const QString& store)
    {
        const auto run = service.downloadRegion(benchRegion(), store, tileTemplate());
        QString error;
        bool ended = false;
        QEventLoop loop;
        QObject::connect(run.get(), &map::DownloadRun::finished, &loop, [&](const QString& e) {
            error = e;
            ended = true;
            loop.quit();
        });
        QTimer::singleShot(std::chrono::minutes(5), &loop, &QEventLoop::quit);
        if (!ended)
            loop.exec();
        if (!ended)
            throw std::runtime_error("the download did not end");
        return error;
    }

    void fillOthers(std::int64_t count)
    {
        std::vector<map::TileData> batch;
        for (std::int64_t i = 0; i < count; ++i) {
            batch.push_back({QByteArray(16, 'x'), 100000 + i % 100000, 1 + i / 100000});
            if (batch.size() == 500 || i + 1 == count) {
                await(cache.writeManyTiles(16, std::move(batch), 0, "Others"));
                batch.clear();
            }
        }
    }
};

QCoro::Task<> fetchOnly(std::shared_ptr<map::CachedTileProvider> provider, common::TaskPool* pool,
                        map::TileCoordinate tile, QString urlTemplate)
{
    auto slot = co_await pool->acquire();
    auto fetch =
        provider->fetchNetworkTile(map::tileUrl(urlTemplate, tile.z, tile.x, tile.y), false);
    co_await std::move(fetch);
}

// The download's fetches without its database: the same pool, the same slices.
QCoro::Task<> fetchRegion(std::shared_ptr<map::CachedTileProvider> provider, QString urlTemplate)
{
    common::TaskPool pool(map::BulkDownloadService::kParallelism);
    // The cursor reads the region it was made from.
    const map::TileRegion region = benchRegion();
    auto cursor = region.coordinates();
    for (;;) {
        std::vector<QCoro::Task<>> tasks;
        while (tasks.size() < std::size_t(map::BulkDownloadService::kSliceSize)) {
            auto tile = cursor.next();
            if (!tile)
                break;
            tasks.push_back(fetchOnly(provider, &pool, *tile, urlTemplate));
        }
        if (tasks.empty())
            break;
        for (auto& task : tasks)
            co_await std::move(task);
    }
}

void BM_Download2000Tiles(benchmark::State& state)
{
    ensureApplication();
    tileTemplate();
    std::unique_ptr<Fixture> fixture;
    measureRuns(
        state, [&] { return fixture->download("Region"); },
        [&] {
            fixture = std::make_unique<Fixture>();
            // The app opens the tile database at start-up, not in a download.
            await(fixture->cache.listStores());
        },
        [&] { fixture.reset(); });
}
BENCHMARK(BM_Download2000Tiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A download and a plain fetch of the same 2,000 tiles in every iteration,
// alternating which goes first: the ratio of their times and the longest
// event-loop gap of each.
void BM_DownloadBesidePlainFetch(benchmark::State& state)
{
    ensureApplication();
    const QString urlTemplate = tileTemplate();
    double plainMs = 0;
    double downloadMs = 0;
    qint64 downloadGap = 0;
    qint64 plainGap = 0;
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        await(fixture->cache.listStores());
        state.ResumeTiming();
        const auto timePlain = [&] {
            LoopGap watch;
            QElapsedTimer clock;
            clock.start();
            plainFetch(urlTemplate);
            plainMs += double(clock.nsecsElapsed()) / 1e6;
            plainGap = std::max(plainGap, watch.longestMs());
        };
        const auto timeDownload = [&] {
            LoopGap watch;
            QElapsedTimer clock;
            clock.start();
            const QString error = fixture->download("Region");
            downloadMs += double(clock.nsecsElapsed()) / 1e6;
            downloadGap = std::max(downloadGap, watch.longestMs());
            if (!error.isEmpty())
                state.SkipWithError(error.toStdString().c_str());
        };
        if (iteration++ % 2 == 0) {
            timePlain();
            timeDownload();
        } else {
            timeDownload();
            timePlain();
        }
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
    const double runs = double(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["plain_ms"] = plainMs / runs;
    state.counters["download_ms"] = downloadMs / runs;
    state.counters["download_over_plain"] = plainMs > 0 ? downloadMs / plainMs : 0;
    state.counters["longest_gap_ms"] = double(downloadGap);
    state.counters["plain_gap_ms"] = double(plainGap);
}
BENCHMARK(BM_DownloadBesidePlainFetch)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void BM_Fetch2000TilesWithoutWriting(benchmark::State& state)
{
    ensureApplication();
    Fixture fixture;
    measureRuns(state, [&] {
        await(fetchRegion(fixture.provider, tileTemplate()), std::chrono::minutes(5));
        return QString();
    });
}
BENCHMARK(BM_Fetch2000TilesWithoutWriting)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// A resume over a store that owns every tile: no fetch, only ownership checks.
void BM_ResumeOverOwnedStore(benchmark::State& state)
{
    ensureApplication();
    Fixture fixture;
    fixture.fillOthers(state.range(0));
    if (!fixture.download("Mine").isEmpty())
        state.SkipWithError("the first download failed");
    measureRuns(state, [&] { return fixture.download("Mine"); });
}
BENCHMARK(BM_ResumeOverOwnedStore)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
