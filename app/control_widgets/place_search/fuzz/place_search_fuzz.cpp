// libFuzzer target: the body of a place-search answer, read into suggestions
// as the search box does, and each suggestion taken as the page takes a
// selection: the camera fitted to its box and the region around it.
#include "quorvane/map/geo.h"
#include "quorvane/map/place_search.h"
#include "quorvane/map/region_download.h"

#include <QByteArray>
#include <QPointF>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto body =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto suggestions = map::placeSuggestionsFrom(body);
    if (!suggestions)
        return 0;
    for (const auto& suggestion : *suggestions) {
        // The download page's map, 40 pixels of margin, zoom 18 at most.
        const auto fit = map::fitBounds(suggestion.box, 800, 600, 40, 18);
        // The box the map then shows, and the page's estimate for it.
        const QPointF centre = map::project(fit.center, fit.zoom);
        const QPointF half(400, 300);
        const auto box = map::LatLngBounds::fromCorners(map::unproject(centre - half, fit.zoom),
                                                        map::unproject(centre + half, fit.zoom));
        const map::TileRegion region{box, 10, 16};
        region.totalTileCount();
    }
    return 0;
}
