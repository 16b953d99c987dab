/*
 * Holds the map settings in use and works out the three changeable addresses at start-up. For each
 * address, resolveOne gathers candidates from the command line, the environment and the stored
 * settings, and returns the first that passes the check in unusable, or else the built-in value.
 * Rejected candidates add a line to a problem list shared by all three addresses. Resolving
 * changes nothing by itself: the result takes effect only once it is handed to setMapSettings.
 */
#include "quorvane/map/map_settings.h"

#include "quorvane/platform/app_identifier.h"

#include <QUrl>
#include <optional>

namespace map {

namespace {
// Built from the defaults on first use. setMapSettings assigns into this same object, so a
// reference from mapSettings() shows the new values afterwards.
MapSettings& current()
{
    static MapSettings settings = defaultMapSettings();
    return settings;
}

// The kind selects the extra handling: a template must contain its three fields, a base address
// loses its trailing slashes, and a page address gets just the common check.
enum class AddressKind { tileTemplate, baseUrl, pageUrl };

// Why a given value cannot serve; nothing when it can.
std::optional<QString> unusable(const QString& value, AddressKind kind)
{
    // The template's braces are not URL characters; check the URL without them.
    QString plain = value;
    if (kind == AddressKind::tileTemplate) {
        for (const char* field : {"{z}", "{x}", "{y}"}) {
            if (!value.contains(QLatin1String(field)))
                return QStringLiteral("it lacks %1").arg(QLatin1String(field));
            plain.replace(QLatin1String(field), QStringLiteral("0"));
        }
    }
    const QUrl url(plain, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Scheme and host are tested separately because a bare word such as "places" can be a valid
    // relative URL.
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
        return QStringLiteral("it is not an http or https address");
    return std::nullopt;
}

// A value given as "--option=value" or as "--option value"; the last one wins.
std::optional<QString> optionValue(const QStringList& arguments, const QString& option,
                                   QStringList& problems)
{
    std::optional<QString> found;
    // The "=" is part of the prefix, so a longer option that merely starts with the same text does
    // not match.
    const QString joined = option + QLatin1Char('=');
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(joined)) {
            found = arguments[i].mid(joined.size());
        } else if (arguments[i] == option) {
            if (i + 1 < arguments.size()) {
                // Stepping past the value keeps it from being examined as an argument of its own.
                found = arguments[++i];
            } else {
                // A value found earlier on the line stays in force.
                problems << QStringLiteral("Map setting %1 ignored: it needs a value").arg(option);
            }
        }
    }
    return found;
}

QString resolveOne(const QString& builtIn, const MapSettingName& name, AddressKind kind,
                   const MapSettingsSources& sources, QStringList& problems)
{
    struct Given
    {
        QString what;
        std::optional<QString> value;
    };
    // The array order is the order of precedence. All three sources are queried while it is built,
    // so a missing option value is reported whichever source wins. A source without a function
    // counts as not given.
    const Given given[] = {
        {QLatin1String(name.option), optionValue(sources.arguments, name.option, problems)},
        {QLatin1String(name.environmentVariable),
         sources.environment ? std::optional(sources.environment(name.environmentVariable))
                             : std::nullopt},
        {QStringLiteral("\"%1\"").arg(QLatin1String(name.storedKey)),
         sources.stored ? std::optional(sources.stored(name.storedKey)) : std::nullopt},
    };
    for (const Given& one : given) {
        if (!one.value)
            continue;
        QString value = one.value->trimmed();
        // An empty variable or stored text means "not set".
        if (value.isEmpty())
            continue;
        // Only candidates reached before the winner are checked, so a bad stored value behind a
        // good option goes unreported.
        if (const auto why = unusable(value, kind)) {
            // The three-argument arg() fills all places in one pass; with chained calls, an escape
            // such as %2F in the value could be taken for a place marker.
            problems << QStringLiteral("Map setting %1 ignored (%2): %3")
                            .arg(one.what, value, *why);
            continue;
        }
        // "<base>/search" must not become "<base>//search".
        if (kind == AddressKind::baseUrl)
            while (value.endsWith(QLatin1Char('/')))
                value.chop(1);
        return value;
    }
    return builtIn;
}

} // namespace

MapSettings defaultMapSettings()
{
    // The values are matched by position to the members of MapSettings; defaultCenter keeps its
    // own initial value.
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

ResolvedMapSettings resolveMapSettings(const MapSettings& defaults,
                                       const MapSettingsSources& sources)
{
    // Starting from the defaults carries over the app identifier and the default centre, which
    // have no outside source.
    ResolvedMapSettings resolved{defaults, {}};
    MapSettings& out = resolved.settings;
    out.tileUrlTemplate = resolveOne(defaults.tileUrlTemplate, kTileUrlTemplateSetting,
                                     AddressKind::tileTemplate, sources, resolved.problems);
    out.placeSearchBaseUrl = resolveOne(defaults.placeSearchBaseUrl, kPlaceSearchBaseSetting,
                                        AddressKind::baseUrl, sources, resolved.problems);
    out.attributionUrl = resolveOne(defaults.attributionUrl, kAttributionUrlSetting,
                                    AddressKind::pageUrl, sources, resolved.problems);
    return resolved;
}

} // namespace map
