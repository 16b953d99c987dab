#pragma once

// The map's outside addresses and the app identifier it sends. They are
// settings: the shell sets them at start-up from the stored settings, the
// environment and the command line; tests point them at the loopback server.

#include "quorvane/map/geo.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace map {

struct MapSettings
{
    QString tileUrlTemplate;
    // Sent as "User-Agent" with every tile and search request.
    QString appIdentifier;
    // The map data's licence and attribution page.
    QString attributionUrl;
    // The place-search service; requests go to "<base>/search?…".
    QString placeSearchBaseUrl;
    // Where a map opens before any position is known.
    LatLng defaultCenter{48.2082, 16.3738};
};

MapSettings defaultMapSettings();
// The settings in use (the defaults until changed).
const MapSettings& mapSettings();
void setMapSettings(MapSettings settings);

// The three addresses an operator may change, each under a stored-settings
// key, an environment variable and a command-line option
// ("--map-tiles=URL" or "--map-tiles URL").
struct MapSettingName
{
    const char* storedKey;
    const char* environmentVariable;
    const char* option;
};
inline constexpr MapSettingName kTileUrlTemplateSetting{
    "map_tile_url_template", "QUORVANEM_MAP_TILES", "--map-tiles"};
inline constexpr MapSettingName kPlaceSearchBaseSetting{
    "map_place_search_base", "QUORVANEM_MAP_SEARCH", "--map-search"};
inline constexpr MapSettingName kAttributionUrlSetting{
    "map_attribution_url", "QUORVANEM_MAP_ATTRIBUTION", "--map-attribution"};

struct MapSettingsSources
{
    // The stored setting of a key; empty when there is none.
    std::function<QString(const QString& key)> stored;
    // An environment variable's value; empty when unset.
    std::function<QString(const QString& name)> environment;
    // The command line, without the program name.
    QStringList arguments;
};

struct ResolvedMapSettings
{
    MapSettings settings;
    // One line per value that was given but could not be used (the next
    // source down applies instead).
    QStringList problems;
};

// Each address from the first source that gives a usable value: the command
// line, then the environment, then the stored settings, then `defaults`.
ResolvedMapSettings resolveMapSettings(const MapSettings& defaults,
                                       const MapSettingsSources& sources);

} // namespace map
