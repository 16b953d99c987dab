#pragma once

// The map's outside addresses and the app identifier it sends. They are
// settings: the shell may change them at start-up and tests point them at the
// loopback server.

#include "quorvane/map/geo.h"

#include <QString>

namespace map {

struct MapSettings
{
    // Source id 0 belongs to this template.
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

} // namespace map
