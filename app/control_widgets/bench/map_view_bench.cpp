// Frame times of the map view at 1920 × 1080 over decoded, cached tiles.

#include "quorvane/map/map_repository.h"
#include "quorvane/map/map_settings.h"
#include "quorvane/map/map_view.h"
#include "quorvanem/common/async.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

// Creates the offscreen QApplication unless an application already exists. argc and argv are
// static because QApplication keeps references to them for as long as it lives, and the object
// itself is kept until the process ends.
void ensureWidgets()
{
    static int argc = 1;
    static char name[] = "map_view_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // Must be set before the constructor runs, since Qt picks its platform plugin there.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

constexpr map::LatLng kCentre{48.2085, 16.3725};

// Draws one 256 × 256 tile and returns it PNG-encoded, as the cache stores it. The parity of x + y
// picks the shade, so neighbouring tiles differ, and the label names the tile.
QByteArray tilePng(int z, std::int64_t x, std::int64_t y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(((x + y) % 2) ? QColor(0xFFDCE3D5) : QColor(0xFFE8EDE1));
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter,
                     QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One view over a cache holding every tile it shows, all decoded.
struct Scene
{
    // Members are destroyed in reverse order, so the folder outlives the cache that writes into
    // it, and the cache outlives the provider and the view.
    QTemporaryDir folder;
    map::TileCacheService cache{[path = folder.path()] {
        return path;
    }};
    std::unique_ptr<map::CachedTileProvider> provider;
    std::unique_ptr<map::MapView> view;
    QImage frame{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    std::vector<std::shared_ptr<map::MapTrack>> tracks;

    Scene()
    {
        ensureWidgets();
        // The cameras below stay between zoom 14.95 and 16, so these two levels are filled: 15
        // columns by 13 rows, 195 tiles each. That leaves at least 7 whole tiles, or 1792 tile
        // pixels, on either side of the centre.
        for (const int z : {15, 16}) {
            const auto column = *map::tileColumn(kCentre.longitude, z);
            const auto row = *map::tileRow(kCentre.latitude, z);
            std::vector<map::TileData> tiles;
            for (std::int64_t x = column - 7; x <= column + 7; ++x)
                for (std::int64_t y = row - 6; y <= row + 6; ++y)
                    tiles.push_back({tilePng(z, x, y), x, y});
            QCoro::waitFor(cache.writeManyTiles(z, std::move(tiles), 0, "bench"));
        }
        // The store name must match the one the tiles were written under.
        provider = std::make_unique<map::CachedTileProvider>(map::mapSettings().tileUrlTemplate,
                                                             "bench", cache);
        view = std::make_unique<map::MapView>(*provider, map::MapViewOptions{},
                                              map::MapViewCamera{kCentre, 15.5, 30.0});
        view->resize(1920, 1080);
        // Visits the zoom and rotation pairs the benchmarks start from and settles at each, so
        // loading and decoding happen here and not in a timed frame.
        for (const auto& camera :
             {map::MapViewCamera{kCentre, 15.5, 30.0}, map::MapViewCamera{kCentre, 16.0, 0.0},
              map::MapViewCamera{kCentre, 14.95, 30.0}}) {
            view->moveCamera(camera.center, camera.zoom);
            view->rotateCamera(camera.rotation);
            settle();
        }
    }
    // The view goes first because it was built on the provider, which is then disposed while the
    // cache still exists.
    ~Scene()
    {
        view.reset();
        provider->dispose();
    }
    // Draws at the current camera, then runs the event loop for at least 50 ms and on until no
    // tile is pending, giving up after 10 s. The second draw shows what arrived.
    void settle()
    {
        draw();
        QElapsedTimer clock;
        clock.start();
        while ((view->pendingTiles() > 0 || clock.elapsed() < 50) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        draw();
    }
    void draw()
    {
        QPainter painter(&frame);
        view->render(&painter);
    }
    // Adds synthetic tracks and keeps them in `tracks`, so that a later run can show them again
    // after the view was cleared. The latitude swing grows from 0 to 0.02 degrees along the track,
    // while the longitude swings by 0.03 throughout.
    void addTracks(int count, int points)
    {
        std::vector<map::MapTrackStyle> styles;
        for (int t = 0; t < count; ++t) {
            auto track = std::make_shared<map::MapTrack>();
            for (int i = 0; i < points; ++i) {
                map::MapPoint point;
                point.latitude =
                    kCentre.latitude + 0.02 * std::sin(i * 0.0007 + t) * (i / double(points));
                point.longitude = kCentre.longitude + 0.03 * std::cos(i * 0.0005 + t);
                point.utcTime = i;
                track->add(point);
            }
            tracks.push_back(track);
            styles.push_back({track, QColor::fromRgba(0xFFF44336 + 0x100 * t), 3.0});
        }
        view->setTracks(std::move(styles));
    }
};

// Built on the first call and shared by the benchmarks, which reach it before their timed loops.
// Whatever a benchmark sets on the view stays for the next one.
Scene& scene()
{
    static Scene* made = new Scene;
    return *made;
}

// Shifts the centre along the projected x axis at this zoom. With a rotation the move on screen is
// therefore not horizontal.
void setCamera(double zoom, double rotation, double panPixels)
{
    map::MapView& view = *scene().view;
    const QPointF centre = map::project(kCentre, zoom) + QPointF(panPixels, 0);
    view.moveCamera(map::unproject(centre, zoom), zoom);
    view.rotateCamera(rotation);
}

void BM_TilesUnrotatedAtIntegerZoom(benchmark::State& state)
{
    scene().view->setTracks({});
    int step = 0;
    for (auto _ : state) {
        // Jumps by exactly one tile width, so both positions have the same pixel alignment.
        setCamera(16.0, 0.0, (step++ % 2) * 256.0);
        scene().draw();
    }
}
BENCHMARK(BM_TilesUnrotatedAtIntegerZoom)->Unit(benchmark::kMillisecond);

void BM_PanFrameAt15_5Rotated30(benchmark::State& state)
{
    scene().view->setTracks({});
    int step = 0;
    for (auto _ : state) {
        setCamera(15.5, 30.0, (step++ % 8) * 3.0);
        scene().draw();
    }
}
BENCHMARK(BM_PanFrameAt15_5Rotated30)->Unit(benchmark::kMillisecond);

void BM_ZoomFrames14_95To15_05(benchmark::State& state)
{
    scene().view->setTracks({});
    int step = 0;
    for (auto _ : state) {
        // Eleven steps from 14.95 to 15.05 cross the integer zoom 15, then start again.
        setCamera(14.95 + (step++ % 11) * 0.01, 30.0, 0.0);
        scene().draw();
    }
}
BENCHMARK(BM_ZoomFrames14_95To15_05)->Unit(benchmark::kMillisecond);

void BM_PanFrameWithFourTracks(benchmark::State& state)
{
    // The library may call this function several times to find an iteration count. The tracks are
    // made once, and later calls only hand them to the view again.
    static bool made = false;
    if (!made) {
        scene().addTracks(4, 100000);
        made = true;
    } else {
        std::vector<map::MapTrackStyle> styles;
        for (const auto& track : scene().tracks)
            styles.push_back({track, Qt::red, 3.0});
        scene().view->setTracks(std::move(styles));
    }
    int step = 0;
    for (auto _ : state) {
        setCamera(15.5, 30.0, (step++ % 8) * 3.0);
        scene().draw();
    }
    scene().view->setTracks({});
}
BENCHMARK(BM_PanFrameWithFourTracks)->Unit(benchmark::kMillisecond);

// A new fix on a track of `points`: repository update and the next frame.
void BM_FixOnTrack(benchmark::State& state)
{
    const int points = int(state.range(0));
    map::MapRepository repository;
    const std::vector<double> one{1.0};
    for (int i = 0; i < points; ++i)
        repository.addRawData("Navigation0", one, {kCentre.latitude + i * 1e-7}, "°",
                              {kCentre.longitude + i * 1e-7}, "°", one, one, one, {double(i)}, one);
    scene().view->setTracks({{repository.tracks().at("Navigation0"), Qt::red, 3.0}});
    scene().draw();
    // Continues the history's numbering: after 1000 points the first measured fix is number 1000.
    int next = points;
    for (auto _ : state) {
        repository.addRawData("Navigation0", one, {kCentre.latitude + next * 1e-7}, "°",
                              {kCentre.longitude + next * 1e-7}, "°", one, one, one, {double(next)},
                              one);
        ++next;
        // The camera stays put, so from the second iteration on only the new fix changes the
        // picture.
        setCamera(15.5, 30.0, 0.0);
        scene().draw();
    }
    // The repository is local to this run, so its track must not stay on the shared view.
    scene().view->setTracks({});
}
BENCHMARK(BM_FixOnTrack)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
