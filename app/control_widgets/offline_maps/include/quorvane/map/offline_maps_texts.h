/*
 * Holds the wording of both pages as shared constants, plus small functions for sentences that
 * carry a name or a number. Several constants are fragments with their own leading or trailing
 * spaces and punctuation, which callers join directly to a value. Some button texts also serve as
 * the object names of their buttons, so a new wording changes the name by which the widget is
 * found.
 */
#pragma once

// The texts of the offline stores page and the region download page.

#include <QString>
#include <QStringList>

namespace map::offline_texts {

// The stores page.
inline const QString searchDownloads = QStringLiteral("Search downloads…");
inline const QString deleteStaleTiles = QStringLiteral("Delete stale tiles");
inline const QString deleteAll = QStringLiteral("Delete all");
inline const QString importMap = QStringLiteral("Import map");
inline const QString newDownload = QStringLiteral("New download");
// The download page passes this to panelButton, which uses it as the button's object name as well.
// The same holds for cancel, pause, resume and downloadAnother.
inline const QString download = QStringLiteral("Download");
inline const QString deleteText = QStringLiteral("Delete");
inline const QString cache = QStringLiteral("Cache");
inline const QString clearCache = QStringLiteral("Clear cache");
inline const QString clear = QStringLiteral("Clear");
inline const QString cancel = QStringLiteral("Cancel");
// The leading space belongs to the text, because the count is joined straight onto it: 120 of 340
// becomes "120 / 340 tiles".
inline const QString tilesSuffix = QStringLiteral(" tiles");
// Ends in the separator and a space, so that a further value can follow directly.
inline const QString tilesDot = QStringLiteral(" tiles · ");
// Four lines joined by line breaks into one string. The breaks are fixed here and do not depend on
// the width of the widget.
inline const QString cacheInfo =
    QStringList{QStringLiteral("Map tiles viewed while browsing are cached here."),
                QStringLiteral("When the cache reaches its limit, the oldest"),
                QStringLiteral("tiles are automatically removed to make room"),
                QStringLiteral("for new ones. Your offline downloads are not affected.")}
        .join(QLatin1Char('\n'));
inline const QString failed = QStringLiteral("Failed");
inline const QString noRegions = QStringLiteral("No offline regions downloaded yet.");
// A prefix; the colon and the space are there for the error's own message.
inline const QString errorLoadingStores = QStringLiteral("Error loading stores: ");
inline const QString clearCacheTitle = QStringLiteral("Clear cache?");
inline const QString clearCacheText =
    QStringLiteral("Remove all tiles cached during normal map browsing?");
inline const QString deleteDownloadTitle = QStringLiteral("Delete download?");
// The name is joined by concatenation and not through arg(), so a store called "50%1" appears
// exactly as it was typed.
inline QString deleteDownloadText(const QString& store)
{
    return QStringLiteral("Remove \"") + store +
           QStringLiteral(
               "\" and all its tiles? Tiles shared with other stores will be preserved.");
}
inline const QString deleteAllTitle = QStringLiteral("Delete all maps?");
inline const QString deleteAllText =
    QStringLiteral("This will remove every offline region and the browse cache, and free all "
                   "disk space used by the map database.");
inline const QString deleteStaleTitle = QStringLiteral("Delete stale tiles?");
inline const QString deleteStaleText = QStringLiteral(
    "Stale tiles are map images cached during browsing that are not part of any offline "
    "download. Removing them frees disk space without affecting your saved offline regions.");
inline const QString allMapsRemoved = QStringLiteral("All maps removed. Disk space freed.");
inline const QString allMapsDeleted = QStringLiteral("All maps deleted. Disk space freed.");
inline const QString noStaleTiles = QStringLiteral("No stale tiles found.");
inline QString removedStaleTiles(qint64 count)
{
    return QStringLiteral("Removed %1 stale tiles.").arg(count);
}
// Only "%1" is a placeholder; the last percent sign has no digit after it and stays, so 42 gives
// "Downloading 42%".
inline QString downloadingPercent(int percent)
{
    return QStringLiteral("Downloading %1%").arg(percent);
}
// Built the same way: 42 gives "Paused · 42%".
inline QString pausedPercent(int percent)
{
    return QStringLiteral("Paused · %1%").arg(percent);
}

// The region download page.
inline const QString downloadOfflineMap = QStringLiteral("Download Offline Map");
inline const QString storeName = QStringLiteral("Store name");
inline const QString nameAlreadyExists = QStringLiteral("Name already exists");
inline const QString detail = QStringLiteral("Detail");
inline const QString zoomHelpTooltip = QStringLiteral("Tap for zoom level explanation");
// Ends in "~" without a space, so the size follows at once: 20 tiles read "Estimated download
// size: ~600 KB".
inline const QString estimatedSize = QStringLiteral("Estimated download size: ~");
// The figure is plain text, whereas the check compares against kDownloadLimitBytes. A change to
// that constant needs a change here too.
inline const QString exceedsLimit = QStringLiteral("- exceeds 500 MB limit");
inline const QString largeDownload = QStringLiteral("- large download");
inline const QString pause = QStringLiteral("Pause");
inline const QString resume = QStringLiteral("Resume");
inline const QString paused = QStringLiteral("Paused");
inline const QString downloadAnother = QStringLiteral("Download another region");
// Stands between the count and the quoted store name, hence the space at each end: 1500 tiles give
// 1.5k tiles saved to "Harbour".
inline const QString tilesSavedTo = QStringLiteral(" tiles saved to ");
inline const QString enterStoreName = QStringLiteral("Please enter a store name.");
// Concatenated like deleteDownloadText, so percent signs in the name are kept.
inline QString storeExists(const QString& name)
{
    return QStringLiteral("\"") + name +
           QStringLiteral("\" already exists. Delete it first or choose a different name.");
}
inline const QString zoomLevels = QStringLiteral("Zoom levels");
// Also the object name of the button that closes the zoom help.
inline const QString gotIt = QStringLiteral("Got it");
inline const QString zoomHelpFirst = QStringLiteral(
    "Each zoom level divides the world into tiles. Higher zoom = more detail per tile, but "
    "also more tiles to download.");
inline const QString zoomHelpSecond = QStringLiteral(
    "For example, z7 means one tile covers roughly 25 km². Selecting z7–z18 downloads every "
    "tile across all those zoom levels for the selected area.");
inline const QString typicalUseCases = QStringLiteral("Typical use cases:");
// Plain character pointers let the table be constexpr. They point at string literals, which live
// as long as the program.
struct ZoomUse
{
    const char* range;
    const char* use;
};
// The help card lists the rows in this order. The ranges contain a dash outside ASCII, so they
// must be read as UTF-8.
inline constexpr ZoomUse zoomUses[] = {{"z1 – z4", "Country / continent overview"},
                                       {"z5 – z8", "Region / large area"},
                                       {"z9 – z11", "City"},
                                       {"z12 – z13", "Town / district"},
                                       {"z14 – z15", "Street level"},
                                       {"z16 – z17", "Building detail"},
                                       {"z18 – z19", "Indoor / maximum detail"}};

// The place search over the download page's map.
inline const QString searchPlace = QStringLiteral("Search place...");

} // namespace map::offline_texts
