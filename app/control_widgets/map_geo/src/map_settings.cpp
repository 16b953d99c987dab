#include "quorvane/map/map_settings.h"

#include "quorvane/platform/app_identifier.h"

namespace map {

namespace {
MapSettings& current()
{
    static MapSettings settings = defaultMapSettings();
    return settings;
}
} // namespace

MapSettings defaultMapSettings()
{
    return {QStringLiteral("https://tiles.quorvane.com/osm/hot/{z}/{x}/{y}.png"),
            QString::fromLatin1(platform::kAppIdentifier),
            QStringLiteral("https://www.openstreetmap.org/copyright"),
            QStringLiteral("https://places.quorvane.com")};
}

const MapSettings& mapSettings()
{
    return current();
}

void setMapSettings(MapSettings settings)
{
    current() = std::move(settings);
}

} // namespace map
