#include "map_server.h"
#include "map_test_support.h"
#include "quorvane/map/cached_tile_provider.h"
#include "quorvane/map/map_settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using map_test::await;
using map_test::pumpUntil;

namespace {

using namespace std::chrono_literals;

// Runs a task while the test drives the manual clock.
template <typename T>
struct Running
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> runner;

    explicit Running(QCoro::Task<T> task) : runner(collect(std::move(task))) {}
    QCoro::Task<> collect(QCoro::Task<T> task)
    {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }
    std::string errorText() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
};

class CachedTileProviderTest : public testing::Test
{
protected:
    map_test::MapServer server;
    QTemporaryDir support;
    common::ManualClock clock{common::WallTime{} + 1'700'000'000s};
    map::TileCacheService cache{[path = support.path()] { return path; }, clock};
    QStringList log;
    std::unique_ptr<map::CachedTileProvider> provider = makeProvider();

    std::unique_ptr<map::CachedTileProvider> makeProvider()
    {
        return std::make_unique<map::CachedTileProvider>(
            server.tileTemplate(), QStringLiteral("quorvanem-test-agent"), cache, clock,
            [this](const QString& line) { log << line; });
    }
    std::int64_t browseTiles() { return await(cache.tileCount(map::kBrowseStoreName)); }
    int logLines(const QString& part) const
    {
        int count = 0;
        for (const auto& line : log)
            count += line.contains(part) ? 1 : 0;
        return count;
    }
    // Runs a fetch to its end, advancing the clock by each expected wait when
    // the provider logs a retry; the request of a retry goes out only once its
    // whole wait has passed.
    template <typename T>
    void drive(Running<T>& run, const std::vector<std::chrono::milliseconds>& waits,
               const QString& retryLine)
    {
        for (std::size_t i = 0; i < waits.size(); ++i) {
            ASSERT_TRUE(pumpUntil([&] { return run.done || logLines(retryLine) > int(i); }))
                << "no retry " << i;
            ASSERT_FALSE(run.done) << run.errorText();
            const int before = server.hits();
            clock.advance(waits[i] - 1ms);
            EXPECT_EQ(server.hits(), before) << "retry " << i << " came early";
            clock.advance(1ms);
        }
        ASSERT_TRUE(pumpUntil([&] { return run.done; }));
    }
};

TEST(TileSourceId, BuiltInIsZeroAndOthersHashIntoOneTo8191)
{
    EXPECT_EQ(map::tileSourceId(map::defaultMapSettings().tileUrlTemplate), 0);
    // A run pointed at another server keeps 0 for the built-in one, so the
    // cached tiles of the two never mix.
    const auto saved = map::mapSettings();
    auto settings = saved;
    settings.tileUrlTemplate = QStringLiteral("http://127.0.0.1:1/site/{z}/{x}/{y}.png");
    map::setMapSettings(settings);
    EXPECT_EQ(map::tileSourceId(map::defaultMapSettings().tileUrlTemplate), 0);
    EXPECT_NE(map::tileSourceId(settings.tileUrlTemplate), 0);
    map::setMapSettings(saved);
    EXPECT_EQ(map::tileSourceId(QStringLiteral("abc")), 6993);
    EXPECT_EQ(map::tileSourceId(QString()), 1739);
    for (const char* text : {"https://a/{z}/{x}/{y}.png", "x", "\u00e9\u00e8"}) {
        const auto id = map::tileSourceId(QString::fromUtf8(text));
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 8191);
    }
    EXPECT_EQ(map::tileUrl(QStringLiteral("h/{z}/{x}/{y}/{z}"), 3, 4, 5),
              QStringLiteral("h/3/4/5/3"));
}

TEST_F(CachedTileProviderTest, FetchedTileIsKeptInBrowseAndThenServedFromTheCache)
{
    const auto request = provider->getImage(5, 1, 2, server.tileTemplate());
    EXPECT_EQ(request, provider->getImage(5, 1, 2, server.tileTemplate()));
    EXPECT_EQ(qHash(request), qHash(server.tileUrl(5, 1, 2)));
    const QImage image = await(request.load());
    EXPECT_EQ(image.size(), QSize(256, 256));
    EXPECT_EQ(image.text(QStringLiteral("tile")), QStringLiteral("5/1/2"));
    const auto stats = server.stats().value("requests").toArray();
    ASSERT_EQ(stats.size(), 1);
    EXPECT_EQ(stats[0].toObject().value("userAgent").toString(),
              QStringLiteral("quorvanem-test-agent"));
    EXPECT_EQ(browseTiles(), 0);
    clock.advance(2s);
    // The batch goes to the cache's writer thread.
    EXPECT_TRUE(pumpUntil([&] { return browseTiles() == 1; }));
    EXPECT_EQ(await(request.load()).text(QStringLiteral("tile")), QStringLiteral("5/1/2"));
    EXPECT_EQ(server.hits(), 1);
}

TEST_F(CachedTileProviderTest, NineTilesWaitForQuietATenthWritesAllAndZoomsWriteApart)
{
    for (int x = 0; x < 9; ++x)
        await(provider->getImage(x < 5 ? 6 : 7, x, 1, server.tileTemplate()).resolveBytes());
    clock.advance(1999ms);
    EXPECT_EQ(browseTiles(), 0);
    clock.advance(1ms);
    EXPECT_TRUE(pumpUntil([&] { return browseTiles() == 9; }));
    map_test::Peek peek(support.path() + "/map_tiles_db/tiles.db");
    EXPECT_EQ(peek.number("SELECT COUNT(DISTINCT (id >> 44) & 31) FROM cached_tiles"), 2);

    for (int x = 0; x < 9; ++x)
        await(provider->getImage(8, x, 1, server.tileTemplate()).resolveBytes());
    clock.advance(1500ms);
    EXPECT_EQ(browseTiles(), 9);
    await(provider->getImage(8, 9, 1, server.tileTemplate()).resolveBytes());
    EXPECT_TRUE(pumpUntil([&] { return browseTiles() == 19; }));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

struct StatusCase
{
    const char* name;
    int status;
    int requests;
    std::vector<std::chrono::milliseconds> waits;
};

class StatusRetries : public CachedTileProviderTest, public testing::WithParamInterface<StatusCase>
{};

TEST_P(StatusRetries, FollowThePolicy)
{
    const auto& param = GetParam();
    server.setDefault(QJsonObject{{"status", param.status}});
    Running<QByteArray> run(provider->fetchNetworkTile(server.tileUrl(3, 1, 1)));
    drive(run, param.waits, QStringLiteral("retrying in"));
    EXPECT_EQ(server.hits(), param.requests);
    EXPECT_NE(run.errorText().find("HTTP status error " + std::to_string(param.status)),
              std::string::npos)
        << run.errorText();
    const QString url = server.tileUrl(3, 1, 1);
    QStringList expected;
    for (const auto wait : param.waits)
        expected << QStringLiteral("Tile %1 → HTTP %2, retrying in 0:00:0%3.000000")
                        .arg(url)
                        .arg(param.status)
                        .arg(wait.count() / 1000);
    expected << QStringLiteral("Tile %1 → HTTP %2").arg(url).arg(param.status);
    EXPECT_EQ(log, expected);
    EXPECT_EQ(provider->clientsCreated(), 1);
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusRetries,
                         testing::Values(StatusCase{"NotFoundTwice", 404, 2, {1s}},
                                         StatusCase{"UnavailableFourTimes", 503, 4, {1s, 2s, 4s}},
                                         StatusCase{"TooManyFourTimes", 429, 4, {1s, 2s, 4s}},
                                         StatusCase{"ServerErrorOnce", 500, 1, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CachedTileProviderTest, RefusedConnectionIsTriedThreeTimesAndResetsTheClientOnce)
{
    Running<QByteArray> run(provider->fetchNetworkTile(map_test::MapServer::closedPortUrl()));
    drive(run, {500ms, 1000ms}, QStringLiteral("→ retrying"));
    EXPECT_EQ(logLines(QStringLiteral("[SocketError]")), 3);
    EXPECT_EQ(logLines(QStringLiteral("→ giving up")), 1);
    EXPECT_TRUE(
        log.value(0).startsWith(QStringLiteral("Tile fetch attempt 1 failed [SocketError]: ")));
    EXPECT_TRUE(log.value(2).startsWith(QStringLiteral("Tile fetch attempt 3 failed")));
    EXPECT_NE(run.errorText().find(
                  "TileFetchException: " + map_test::MapServer::closedPortUrl().toStdString() +
                  " failed with SocketError: "),
              std::string::npos)
        << run.errorText();
    // Three errors within 1.5 s: one reset, so two clients in all.
    EXPECT_EQ(provider->clientsCreated(), 2);
}

TEST_F(CachedTileProviderTest, CloseWithoutAnswerIsASocketErrorTriedThreeTimes)
{
    // The HTTP stack resends a request the server closed on by itself, so
    // only a server that always closes gets through to the provider.
    server.setDefault(QJsonObject{{"close", true}});
    Running<QByteArray> run(provider->fetchNetworkTile(server.tileUrl(4, 2, 2)));
    drive(run, {500ms, 1000ms}, QStringLiteral("→ retrying"));
    EXPECT_NE(run.errorText().find("failed with SocketError"), std::string::npos)
        << run.errorText();
    EXPECT_EQ(logLines(QStringLiteral("failed [SocketError]")), 3);
    EXPECT_GE(server.hits(), 3);
}

TEST_F(CachedTileProviderTest, RequestAboveThirtySecondsIsATimeoutWithoutRetry)
{
    server.script(QJsonArray{QJsonObject{{"delay", 2.0}}});
    Running<QByteArray> run(provider->fetchNetworkTile(server.tileUrl(4, 1, 1)));
    ASSERT_TRUE(pumpUntil([&] { return server.hits() == 1; }));
    clock.advance(29999ms);
    EXPECT_FALSE(run.done);
    clock.advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return run.done; }));
    EXPECT_NE(run.errorText().find("failed with TimeoutError"), std::string::npos)
        << run.errorText();
    EXPECT_EQ(logLines(QStringLiteral("→ giving up")), 1);
    EXPECT_EQ(server.hits(), 1);
}

struct UnusableCase
{
    const char* name;
    QJsonObject answer;
    std::string error;
};

void PrintTo(const UnusableCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnusableBodies : public CachedTileProviderTest,
                       public testing::WithParamInterface<UnusableCase>
{};

TEST_P(UnusableBodies, FailAtOnceAndAreNeverStored)
{
    server.setDefault(GetParam().answer);
    const auto request = provider->getImage(6, 3, 3, server.tileTemplate());
    const std::string error = map_test::errorOf(request.load());
    EXPECT_EQ(error, "Tile " + server.tileUrl(6, 3, 3).toStdString() + GetParam().error);
    EXPECT_EQ(server.hits(), 1);
    EXPECT_EQ(provider->clientsCreated(), 1);
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    clock.advance(5s);
    EXPECT_EQ(browseTiles(), 0);
    EXPECT_EQ(await(cache.readTile(6, 3, 3, provider->sourceId())), std::nullopt);
}

// A PNG signature and the start of its header, then bytes that are no PNG.
QString pngHeadThenGarbage()
{
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\1\0\0\0\1\0\x08\0\0\0\0", 29);
    bytes += QByteArray(200, '\x5a');
    return QString::fromLatin1(bytes.toBase64());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, UnusableBodies,
    testing::Values(
        UnusableCase{"Text", {{"body", "certainly not a png"}}, " is not an image that decodes"},
        UnusableCase{"PngHeadThenGarbage",
                     {{"base64", pngHeadThenGarbage()}},
                     " is not an image that decodes"},
        UnusableCase{"JpegSignatureThenGarbage",
                     {{"base64", QString::fromLatin1((QByteArray("\xff\xd8\xff\xe0", 4) +
                                                      QByteArray(200, '\x5a'))
                                                         .toBase64())}},
                     " is not an image that decodes"},
        // A decodable tile padded beyond the cap, its length declared; in one write, so on a
        // quiet machine it is whole before the provider sees any of it.
        UnusableCase{"AboveTheCap", {{"pad", 5 << 20}}, " is larger than 4194304 bytes"},
        // Only what came can tell: once whole, or while it still arrives.
        UnusableCase{"AboveTheCapWithoutLength",
                     {{"pad", 5 << 20}, {"undeclared", true}},
                     " is larger than 4194304 bytes"},
        UnusableCase{"AboveTheCapInPieces",
                     {{"pad", 5 << 20}, {"undeclared", true}, {"pieces", 40}},
                     " is larger than 4194304 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CachedTileProviderTest, FailedUrlIsAnsweredFromMemoryForSixtySeconds)
{
    server.setDefault(QJsonObject{{"status", 500}});
    const QString url = server.tileUrl(2, 1, 1);
    EXPECT_FALSE(provider->remembersFailure(url));
    const std::string first = map_test::errorOf(provider->fetchNetworkTile(url));
    EXPECT_TRUE(provider->remembersFailure(url));
    clock.advance(59s);
    EXPECT_TRUE(provider->remembersFailure(url));
    EXPECT_EQ(map_test::errorOf(provider->fetchNetworkTile(url)), first);
    EXPECT_EQ(server.hits(), 1);
    // A region download's fetch always reaches the network.
    map_test::errorOf(provider->fetchNetworkTile(url, false));
    EXPECT_EQ(server.hits(), 2);
    clock.advance(1s);
    EXPECT_FALSE(provider->remembersFailure(url));
    map_test::errorOf(provider->fetchNetworkTile(url));
    EXPECT_EQ(server.hits(), 3);
    EXPECT_EQ(provider->failuresRemembered(), 1);
}

// Awaits a fetch that is to fail and counts its end.
QCoro::Task<> failOnce(QCoro::Task<QByteArray> fetch, int& ended)
{
    try {
        co_await std::move(fetch);
    } catch (const std::exception&) {
    }
    ++ended;
}

TEST_F(CachedTileProviderTest, AFullFailureMemoryDropsOldEntriesAndElseStartsAgain)
{
    // A text body spares the server drawing thousands of tiles.
    server.setDefault(QJsonObject{{"status", 500}, {"body", "busy"}});
    int next = 0;
    const auto failMany = [&](int count) {
        int ended = 0;
        std::vector<QCoro::Task<>> runs;
        for (int i = 0; i < count; ++i) {
            auto fetch = provider->fetchNetworkTile(server.tileUrl(20, next++, 0));
            runs.push_back(failOnce(std::move(fetch), ended));
        }
        return pumpUntil([&] { return ended == count; }, 60000);
    };
    ASSERT_TRUE(failMany(1));
    clock.advance(30s);
    ASSERT_TRUE(failMany(1999));
    ASSERT_EQ(provider->failuresRemembered(), 2000);
    // The first one is now 60 s old: it alone goes.
    clock.advance(30s);
    ASSERT_TRUE(failMany(1));
    EXPECT_EQ(provider->failuresRemembered(), 2000);
    // All 2000 are younger than 60 s: the memory starts again with the new one.
    ASSERT_TRUE(failMany(1));
    EXPECT_EQ(provider->failuresRemembered(), 1);
    const int before = server.hits();
    map_test::errorOf(provider->fetchNetworkTile(server.tileUrl(20, next - 1, 0)));
    map_test::errorOf(provider->fetchNetworkTile(server.tileUrl(20, next - 2, 0)));
    EXPECT_EQ(server.hits() - before, 1);
}

TEST_F(CachedTileProviderTest, ZoomZeroOfTheBuiltInSourceIsFetchedEveryTime)
{
    // The built-in source's provider; its tile layer's URLs reach the loopback server.
    auto builtIn = std::make_unique<map::CachedTileProvider>(
        map::defaultMapSettings().tileUrlTemplate, QStringLiteral("quorvanem-test-agent"), cache,
        clock, [this](const QString& line) { log << line; });
    EXPECT_EQ(builtIn->sourceId(), 0);
    const auto request = builtIn->getImage(0, 0, 0, server.tileTemplate());
    await(request.load());
    clock.advance(2s);
    await(request.load());
    EXPECT_EQ(server.hits(), 2);
    // Other tiles of source 0 are kept.
    await(builtIn->getImage(1, 1, 0, server.tileTemplate()).load());
    clock.advance(2s);
    EXPECT_TRUE(pumpUntil([&] { return await(cache.readTile(1, 1, 0, 0)).has_value(); }));
}

TEST_F(CachedTileProviderTest, DisposalEndsAFetchOnTheWireWithoutRetryAndRefusesNewOnes)
{
    // An answer far beyond pumpUntil's limit: only the abort can end the fetch in time.
    server.script(QJsonArray{QJsonObject{{"delay", 60.0}}});
    Running<QByteArray> onWire(provider->fetchNetworkTile(server.tileUrl(4, 3, 3)));
    ASSERT_TRUE(pumpUntil([&] { return server.hits() == 1; }));
    provider->dispose();
    ASSERT_TRUE(pumpUntil([&] { return onWire.done; }));
    EXPECT_TRUE(onWire.error) << "an aborted fetch must fail";
    EXPECT_EQ(logLines(QStringLiteral("→ retrying")), 0);

    Running<QByteArray> late(provider->fetchNetworkTile(server.tileUrl(4, 3, 4)));
    ASSERT_TRUE(pumpUntil([&] { return late.done; }));
    EXPECT_NE(late.errorText().find("disposed"), std::string::npos) << late.errorText();
    EXPECT_EQ(server.hits(), 1);
    EXPECT_EQ(provider->clientsCreated(), 1);
}

TEST_F(CachedTileProviderTest, FinalBatchOfADisposedProviderStillReachesTheDatabase)
{
    for (int x = 0; x < 3; ++x)
        await(provider->getImage(9, x, 4, server.tileTemplate()).resolveBytes());
    provider.reset();
    EXPECT_TRUE(pumpUntil([&] { return browseTiles() == 3; }));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(CachedTileProviderTest, AFlushQueuedBehindAWriteThatOutlivesTheCacheServiceIsDropped)
{
    auto own =
        std::make_unique<map::TileCacheService>([path = support.path()] { return path; }, clock);
    // The provider's log goes with the provider's last piece of work.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> working = token;
    auto local = std::make_unique<map::CachedTileProvider>(server.tileTemplate(),
                                                           QStringLiteral("quorvanem-test-agent"),
                                                           *own, clock, [token](const QString&) {});
    token.reset();
    for (int x = 0; x < 9; ++x)
        await(local->getImage(10, x, 0, server.tileTemplate()).resolveBytes());
    {
        // The database's write lock held, so that the nine's write stays on its way.
        map_test::Peek lock(support.path() + "/map_tiles_db/tiles.db");
        lock.value(QStringLiteral("BEGIN IMMEDIATE"));
        clock.advance(2s);
        // A tenth waits in the batch; disposal queues its flush behind the write.
        await(local->getImage(10, 9, 0, server.tileTemplate()).resolveBytes());
        local.reset();
        lock.value(QStringLiteral("ROLLBACK"));
    }
    // Waits for the write, then goes: the queued flush must not touch it.
    own.reset();
    EXPECT_TRUE(pumpUntil([&] { return working.expired(); }));
    EXPECT_EQ(browseTiles(), 9);
}

} // namespace
