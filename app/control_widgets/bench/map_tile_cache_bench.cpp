// The tile cache's hot paths, each beside its baseline in the same run:
// archive export and import at two store sizes (peak memory, the longest
// event-loop gap, throughput against a plain file copy), ownership tests and
// batch writes against few or many other ownerships, and a browse flush with
// eviction at the cap for small and large tiles.
#include "bench_support.h"
#include "map_test_support.h"
#include "quorvane/map/tile_cache_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

using map_bench::ensureApplication;
using map_bench::LoopGap;
using map_test::await;

std::int64_t peakRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return 0;
}

void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Cache
{
    QTemporaryDir folder;
    map::TileCacheService service{[path = folder.path()] {
        return path;
    }};

    void fill(const QString& store, std::int64_t tiles, int size, std::int64_t firstX = 0)
    {
        std::vector<map::TileData> batch;
        for (std::int64_t i = 0; i < tiles; ++i) {
            QByteArray bytes(size, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                                  size / 4);
            batch.push_back({bytes, (firstX + i) % 4194304, (firstX + i) / 4194304 + 1});
            if (batch.size() == 500 || i + 1 == tiles) {
                await(service.writeManyTiles(16, std::move(batch), 0, store));
                batch.clear();
            }
        }
    }
};

constexpr int kArchiveTile = 30 * 1024;

void BM_ExportStore(benchmark::State& state)
{
    ensureApplication();
    Cache cache;
    const std::int64_t tiles = state.range(0) * 1024 * 1024 / kArchiveTile;
    cache.fill("Region", tiles, kArchiveTile);
    const QString target = cache.folder.path() + "/region.qvmap";
    std::int64_t rss = 0, gap = 0;
    for (auto _ : state) {
        resetPeakRss();
        LoopGap loop;
        await(cache.service.exportStore("Region", target, {}), std::chrono::minutes(10));
        gap = std::max<std::int64_t>(gap, loop.longestMs());
        rss = std::max(rss, peakRssKiB());
    }
    state.SetBytesProcessed(state.iterations() * tiles * kArchiveTile);
    state.counters["peak_rss_kib"] = double(rss);
    state.counters["longest_gap_ms"] = double(gap);
}

void BM_ImportStore(benchmark::State& state)
{
    ensureApplication();
    Cache cache;
    const std::int64_t tiles = state.range(0) * 1024 * 1024 / kArchiveTile;
    cache.fill("Region", tiles, kArchiveTile);
    const QString archive = cache.folder.path() + "/region.qvmap";
    await(cache.service.exportStore("Region", archive, {}), std::chrono::minutes(10));
    std::int64_t rss = 0, gap = 0;
    for (auto _ : state) {
        resetPeakRss();
        LoopGap loop;
        const QString name =
            await(cache.service.importStore(archive, {}), std::chrono::minutes(10));
        gap = std::max<std::int64_t>(gap, loop.longestMs());
        rss = std::max(rss, peakRssKiB());
        state.PauseTiming();
        await(cache.service.deleteStore(name));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * tiles * kArchiveTile);
    state.counters["peak_rss_kib"] = double(rss);
    state.counters["longest_gap_ms"] = double(gap);
}

// The baseline of both directions: copying the archive as a plain file.
void BM_PlainFileCopy(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir folder;
    const std::int64_t bytes = state.range(0) * 1024 * 1024;
    {
        QFile source(folder.path() + "/source");
        source.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, 'x');
        for (std::int64_t written = 0; written < bytes; written += chunk.size())
            source.write(chunk);
    }
    for (auto _ : state) {
        QFile::remove(folder.path() + "/copy");
        QFile::copy(folder.path() + "/source", folder.path() + "/copy");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_ExportStore)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportStore)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlainFileCopy)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(2);

// Ownership tests and 50-tile writes with few or many other ownerships.
void BM_HasTile(benchmark::State& state)
{
    ensureApplication();
    Cache cache;
    cache.fill("Others", state.range(0), 16, 1000);
    cache.fill("Mine", 50, 16);
    std::int64_t x = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(await(cache.service.hasTile(16, x++ % 50, 1, 0, "Mine")));
}
BENCHMARK(BM_HasTile)->Arg(5000)->Arg(50000);

void BM_WriteManyTiles50(benchmark::State& state)
{
    ensureApplication();
    Cache cache;
    cache.fill("Others", state.range(0), 16, 100000);
    std::vector<map::TileData> batch;
    for (int i = 0; i < 50; ++i)
        batch.push_back({QByteArray(16, 'x'), i, 1});
    for (auto _ : state)
        await(cache.service.writeManyTiles(16, batch, 0, "Mine"));
}
BENCHMARK(BM_WriteManyTiles50)->Arg(5000)->Arg(50000);

// A browse flush of ten tiles and its eviction on a full cache: the same
// tile count at 3 KB and at 30 KB. The eviction reads no tile bytes, so its
// time stays with the count; the write itself grows with the bytes.
void BM_BrowseFlushAtCap(benchmark::State& state)
{
    ensureApplication();
    const int size = int(state.range(0));
    constexpr std::int64_t kTiles = 5000;
    QTemporaryDir folder;
    map::TileCacheService service([path = folder.path()] { return path; },
                                  common::SystemClock::instance(), kTiles * size);
    std::vector<map::TileData> batch;
    for (std::int64_t i = 0; i < kTiles; ++i) {
        batch.push_back({QByteArray(size, 'x'), i, 1});
        if (batch.size() == 500) {
            await(service.writeManyTiles(16, std::move(batch), 0, map::kBrowseStoreName));
            batch.clear();
        }
    }
    std::int64_t next = kTiles;
    for (auto _ : state) {
        std::vector<map::TileData> flush;
        for (int i = 0; i < 10; ++i, ++next)
            flush.push_back({QByteArray(size, 'y'), next, 1});
        if (state.range(1) == 0)
            state.PauseTiming();
        await(service.writeManyTiles(16, std::move(flush), 0, map::kBrowseStoreName));
        if (state.range(1) == 0)
            state.ResumeTiming();
        await(service.evictOldBrowseTiles());
    }
}
// Second argument 0: the eviction alone; 1: the write and the eviction.
BENCHMARK(BM_BrowseFlushAtCap)->ArgsProduct({{3 * 1024, 30 * 1024}, {0, 1}});

} // namespace
