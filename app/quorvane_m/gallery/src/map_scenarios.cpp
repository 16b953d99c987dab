/*
 * Builds the gallery's map screens and registers each under a name. A screen gets its services
 * from a MapWorld, which keeps a tile cache and a download manager in a temporary folder. The
 * finished screen becomes the world's parent, so the services are still there while the screen's
 * own destructor runs. Where a map is shown, locally drawn tiles go into the cache before the
 * widget is built. Store rows, download entries and live signal values are made up here and handed
 * to the widget afterwards.
 */
#include "quorvane/map/map_instrument_view.h"
#include "quorvane/map/map_settings.h"
#include "quorvane/map/offline_map_download_widget.h"
#include "quorvane/map/offline_stores_widget.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvanem/common/async.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <tuple>

namespace gallery {

namespace {

// Answers each request for a path at once with no value and opens no dialog, so the archive
// service can be constructed without a window appearing over the screen.
class NoMapFileDialogs final : public map::MapFileDialogs
{
public:
    QCoro::Task<std::optional<QString>> askSavePath(QWidget*, QString, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> askOpenPath(QWidget*) override { co_return std::nullopt; }
};

// A tile showing "z/x/y", drawn once per gallery process: the download pages
// each fill a cache with the same 256 tiles.
QByteArray labelledTile(int z, std::int64_t x, std::int64_t y)
{
    static std::map<std::tuple<int, std::int64_t, std::int64_t>, QByteArray> drawn;
    // The first request for a tile inserts an empty array, which is how the check below tells that
    // it still has to be drawn. std::map does not move its elements, so the reference stays valid
    // as other tiles are added.
    QByteArray& bytes = drawn[{z, x, y}];
    if (!bytes.isEmpty())
        return bytes;
    QImage image(256, 256, QImage::Format_RGB32);
    // Neighbouring tiles alternate like a chessboard: x 3 and y 4 sum to 7 and take the first
    // colour, x 4 and y 4 sum to 8 and take the second.
    image.fill(((x + y) % 2) ? QColor(0xFFDCE3D5) : QColor(0xFFE8EDE1));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0xFF9AA58F), 1));
    // A one-pixel outline of width 255 touches pixels 0 to 255; a width of 256 would push the
    // right and bottom edges out of the image.
    painter.drawRect(0, 0, 255, 255);
    painter.setPen(QColor(0xFF5D6B52));
    QFont font = painter.font();
    font.setPixelSize(22);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter,
                     QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
    painter.end();
    // The buffer writes straight into the map's entry, so saving the PNG also stores it for the
    // next call.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A tile cache of its own for a scenario, gone with the screen that uses it.
class MapWorld : public QObject
{
public:
    // Declared first because the services below are given its path. Members are destroyed in
    // reverse order, so the cache and the downloads are gone before the folder is removed.
    QTemporaryDir folder;
    map::TileCacheService cache{[path = folder.path()] {
        return path;
    }};
    map::DownloadManager downloads{cache, [path = folder.path()] {
                                       return path;
                                   }};
    NoMapFileDialogs dialogs;
    map::MapImportExportService archive{cache, dialogs, [](const QString&) {
                                        }};

    // Labelled tiles "z/x/y" of the built-in source over the given block.
    void fillTiles(int z, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1)
    {
        // There are 2^z columns and rows, so z = 4 allows indices 0 to 15. The loops clamp the
        // requested block to that range, and a block wholly outside it yields no tiles.
        const std::int64_t last = (std::int64_t{1} << z) - 1;
        std::vector<map::TileData> tiles;
        for (std::int64_t x = std::max<std::int64_t>(0, x0); x <= std::min(last, x1); ++x)
            for (std::int64_t y = std::max<std::int64_t>(0, y0); y <= std::min(last, y1); ++y)
                tiles.push_back({labelledTile(z, x, y), x, y});
        // The batch is written on the cache's writer thread; the screen is grabbed after it.
        QCoro::waitFor(cache.writeManyTiles(z, std::move(tiles), 0, QStringLiteral("gallery")));
    }
    void fillAround(map::LatLng centre, int z, int radius)
    {
        // A coordinate without a tile index falls back to 0. With radius 3 the block is 7 by 7, or
        // 49 tiles, fewer where fillTiles clips it at the edge.
        const auto column = map::tileColumn(centre.longitude, z).value_or(0);
        const auto row = map::tileRow(centre.latitude, z).value_or(0);
        fillTiles(z, column - radius, column + radius, row - radius, row + radius);
    }
};

map::DownloadEntry galleryEntry(const QString& name, map::DownloadStatus status, std::int64_t done,
                                std::int64_t total)
{
    map::DownloadEntry entry;
    entry.params.storeName = name;
    entry.status = status;
    entry.progress = {done, total};
    return entry;
}

std::unique_ptr<QWidget> storesCards()
{
    auto* world = new MapWorld;
    auto page = std::make_unique<map::OfflineStoresWidget>(map::OfflineStoresDependencies{
        world->cache, world->downloads, world->archive, []() -> QCoro::Task<> { co_return; },
        map::mapSettings().tileUrlTemplate, map::mapSettings().appIdentifier,
        map::mapSettings().defaultCenter});
    // The page is the owner from here on. Qt deletes children after the derived widget's
    // destructor has finished, so the page can still use the services while it is torn down.
    world->setParent(page.get());
    page->resize(720, 760);
    const auto cap = map::kBrowseCacheCap;
    // The rows cover the card variants: unfinished downloads, one of them with a total of 0, the
    // browse store at 50, 75 and 95 percent of the cap, a plain store and a completed one. The cap
    // is multiplied before it is divided, which keeps the fractions intact in integer arithmetic.
    std::vector<map::StoreRow> rows{
        {{"Alps tour", 0, 0},
         galleryEntry("Alps tour", map::DownloadStatus::downloading, 500, 12345)},
        {{"Coast", 0, 0}, galleryEntry("Coast", map::DownloadStatus::paused, 4000, 8000)},
        {{"Harbour", 0, 0}, galleryEntry("Harbour", map::DownloadStatus::failed, 12, 0)},
        {{"browse", 1200, cap / 2}, std::nullopt},
        {{"browse", 2600, cap * 3 / 4}, std::nullopt},
        {{"browse", 3100, cap * 95 / 100}, std::nullopt},
        {{"Vienna", 1234, 37120000}, std::nullopt},
        {{"Zurich", 999, 1023}, galleryEntry("Zurich", map::DownloadStatus::complete, 999, 999)},
    };
    page->showRowsForPreview(std::move(rows));
    return page;
}

std::unique_ptr<QWidget> downloadPage(int width, std::optional<map::DownloadEntry> entry, bool help)
{
    auto* world = new MapWorld;
    // Fills the whole of level 4, 16 by 16 tiles, before the page exists, so its map finds them in
    // the cache from the start.
    world->fillTiles(4, 0, 15, 0, 15);
    auto page = std::make_unique<map::OfflineMapDownloadWidget>(map::OfflineMapDownloadDependencies{
        world->cache, world->downloads, map::mapSettings().tileUrlTemplate,
        map::mapSettings().appIdentifier, map::LatLng{47.0, 11.0}, 3.5});
    world->setParent(page.get());
    page->resize(width, 800);
    page->mapView().rotateCamera(30.0);
    page->nameField()->setText("Alps");
    if (entry)
        page->showEntryForPreview(*entry);
    if (help)
        page->showDetailHelp();
    return page;
}

std::unique_ptr<QWidget> instrumentHeadingUp()
{
    auto* world = new MapWorld;
    const map::LatLng fix{48.2085, 16.3725};
    world->fillAround(fix, 15, 3);
    std::vector<common::SignalInfo> infos;
    // The order matters: the values sent further down are matched to these names by index alone.
    const std::pair<const char*, const char*> quantities[] = {
        {"Latitude", "°"},    {"Longitude", "°"}, {"Altitude", "m"},       {"NMEA status", ""},
        {"Track angle", "°"}, {"UTC time", "s"},  {"Used satellites", ""}, {"Velocity", "km/h"}};
    map::MapWidget::Fields fields;
    for (const auto& [name, unit] : quantities) {
        common::SignalInfo info;
        info.id = std::string("/QV-1001/IO/Navigation0/Sig/") + name;
        info.name = name;
        info.unit = unit;
        infos.push_back(info);
        fields.signalIds.push_back(info.id);
    }
    fields.id = "map_gallery";
    fields.name = "Route";
    fields.showTitle = true;
    fields.showLegend = true;
    fields.colors.insert({"Navigation0", 0xFFF44336});
    fields.lineThickness.insert({"Navigation0", 3});
    fields.showPaths.insert({"Navigation0", true});
    instruments::ControlWidgetCallbacks callbacks;
    // Captures the list by value, because the record keeps the callback after this function's
    // locals are gone.
    callbacks.initializeWidgetFunction = [infos](common::InstrumentDataController&,
                                                 const instruments::ControlWidget&) {
        return infos;
    };
    auto record = std::make_shared<map::MapWidget>(fields, nullptr, callbacks);
    auto view = std::make_unique<map::MapInstrumentView>(record, world->cache);
    world->setParent(view.get());
    view->setStyleSheet("background: #121212;");
    view->resize(400, 360);
    view->start();
    // A drive north-east, then east.
    for (int step = 0; step < 12; ++step) {
        // Steps 0 to 5 report 45 degrees and steps 6 to 11 report 90. Latitude stops rising at
        // step 6, where it reaches the fix, while longitude climbs on to 0.0002 short of it at
        // step 11.
        const double angle = step < 6 ? 45.0 : 90.0;
        const double lat = fix.latitude - 0.0012 + std::min(step, 6) * 0.0002;
        const double lon = fix.longitude - 0.0024 + step * 0.0002;
        const double values[] = {lat, lon, 171.4, 1, angle, double(step), 9, 38.27};
        common::LiveData data;
        for (std::size_t i = 0; i < infos.size(); ++i)
            data.insert(
                {infos[i].id, common::SignalBatch::linear(std::vector<double>{values[i]}, 0, 1)});
        view->dataChannel().add(common::InstrumentData(data));
        // Switched after the first message, so the view has been given a position and a track
        // angle before it turns; the other eleven messages arrive in this mode.
        if (step == 0)
            view->toggleHeadingUp();
    }
    return view;
}

} // namespace

void registerMapScenarios(ScenarioRegistry& registry)
{
    registry.add("map_instrument_heading_up", [] { return instrumentHeadingUp(); });
    registry.add("offline_stores_cards", [] { return storesCards(); });
    const auto entry = [](map::DownloadStatus status, std::int64_t done) {
        return galleryEntry("Alps", status, done, 12345);
    };
    // Each width adds six names, such as offline_download_idle_500. The builders capture the width
    // and the entry helper by value, so they don't depend on this function's locals when they run
    // later.
    for (const int width : {500, 1280}) {
        const QString suffix = QStringLiteral("_%1").arg(width);
        registry.add("offline_download_idle" + suffix,
                     [width] { return downloadPage(width, std::nullopt, false); });
        registry.add("offline_download_downloading" + suffix, [width, entry] {
            return downloadPage(width, entry(map::DownloadStatus::downloading, 500), false);
        });
        registry.add("offline_download_paused" + suffix, [width, entry] {
            return downloadPage(width, entry(map::DownloadStatus::paused, 6200), false);
        });
        registry.add("offline_download_failed" + suffix, [width, entry] {
            return downloadPage(width, entry(map::DownloadStatus::failed, 6200), false);
        });
        registry.add("offline_download_done" + suffix, [width, entry] {
            return downloadPage(width, entry(map::DownloadStatus::complete, 12345), false);
        });
        registry.add("offline_download_help" + suffix,
                     [width] { return downloadPage(width, std::nullopt, true); });
    }
}

} // namespace gallery
