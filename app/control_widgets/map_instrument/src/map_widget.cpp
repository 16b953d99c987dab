/*
 * Reads a map record from JSON, writes it back and makes altered copies of it. The signal list and
 * the per-group maps are stored as JSON text inside strings, so they are parsed a second time on
 * the way in and encoded first on the way out. Zoom lives in the repository and not in the fields:
 * fromJson starts a new repository with it, and toJson asks the repository for its present value.
 * Copies share the repository and callbacks of their source unless a repository is given.
 */
#include "quorvane/map/map_widget.h"

#include "quorvane/instruments/signal_utilities.h"
#include "quorvane/map/map_settings.h"
#include "quorvanem/common/json_access.h"

#include <utility>

namespace map {

namespace {

namespace su = instruments::signal_utilities;

// Text that fails to parse is reported again with its key in front, since the parser sees only the
// inner string and cannot tell which member it came from.
common::Json decodedText(const common::Json& object, std::string_view key)
{
    const std::string text = common::requireString(object, key);
    try {
        return common::parseJson(text);
    } catch (const common::JsonError& error) {
        throw common::JsonTypeError("\"" + std::string(key) + "\": " + error.what());
    }
}

template <typename Map>
std::string encoded(const Map& map)
{
    // Starting from an explicit object makes an empty map encode as an empty object, not as null.
    common::Json object = common::Json::object();
    for (const auto& [key, value] : map)
        object[key] = value;
    return common::writeJson(object);
}

} // namespace

// A null repository is replaced by a new one, so the other methods can use m_repository without a
// check.
MapWidget::MapWidget(Fields fields, std::shared_ptr<MapRepository> repository,
                     instruments::ControlWidgetCallbacks callbacks)
    : m_fields(std::move(fields)),
      m_repository(repository ? std::move(repository) : std::make_shared<MapRepository>()),
      m_callbacks(std::move(callbacks))
{}

// The version is checked before anything else, so a record that is too new fails with that message
// and not with one about some changed member. Later failures throw too; no half-read widget is
// returned.
std::shared_ptr<MapWidget> MapWidget::fromJson(const common::Json& object,
                                               instruments::ControlWidgetCallbacks callbacks)
{
    instruments::parseVersion(object, kClassName);
    Fields fields;
    fields.id = common::requireString(object, "id");
    fields.signalIds = su::jsonToSignalIdsList(decodedText(object, "signals"));
    fields.showLegend = common::requireBool(object, "showLegend");
    fields.showTitle = common::requireBool(object, "showTitle");
    fields.name = common::requireString(object, "name");
    const std::string stateText = common::requireString(object, "state");
    // The text must match a state's full name: the tests reject both "viewing" and
    // "ControlWidgetState.Viewing".
    const auto state = instruments::getControlWidgetStateFromString(stateText);
    if (!state)
        throw instruments::InstrumentReadError("\"state\": no state is called \"" + stateText +
                                               "\"");
    fields.state = *state;
    fields.colors = su::jsonToMapStringColor(decodedText(object, "colors"));
    const auto groups = su::getGpsSignalGroups(fields.signalIds);
    // The default applies only when the key is absent; a present but malformed value throws. Each
    // GPS group found in the signal ids then gets thickness 1.
    if (common::findMember(object, "lineThickness")) {
        fields.lineThickness = su::jsonToMapStringInt(decodedText(object, "lineThickness"));
    } else {
        for (const auto& [group, ids] : groups)
            fields.lineThickness[group] = 1;
    }
    // Handled like lineThickness: an absent key makes the path of each group visible.
    if (common::findMember(object, "showPaths")) {
        fields.showPaths = su::jsonToMapStringBool(decodedText(object, "showPaths"));
    } else {
        for (const auto& [group, ids] : groups)
            fields.showPaths[group] = true;
    }
    const auto zoom = common::optionalNumber(object, "zoom");
    return std::make_shared<MapWidget>(
        std::move(fields),
        std::make_shared<MapRepository>(zoom.value_or(MapRepository::kDefaultZoom)),
        std::move(callbacks));
}

// Asked of the settings at each call and not kept in the fields, so it is no part of the saved
// record.
std::string MapWidget::tileUrlTemplate() const
{
    return mapSettings().tileUrlTemplate.toStdString();
}

std::string MapWidget::userAgentPackageName() const
{
    return mapSettings().appIdentifier.toStdString();
}

common::Json MapWidget::toJson() const
{
    common::Json signalList = common::Json::array();
    for (const auto& id : m_fields.signalIds)
        signalList.push_back(id);
    // Key order counts here, as a test compares the written text exactly. Members wrapped in
    // encoded or writeJson must stay strings, because fromJson reads them with decodedText.
    return common::Json{
        {"version", instruments::kSupportedInstrumentVersion},
        {"id", m_fields.id},
        {"type", instruments::controlWidgetTypeText(instruments::ControlWidgetType::map)},
        {"signals", common::writeJson(signalList)},
        {"showLegend", m_fields.showLegend},
        {"showTitle", m_fields.showTitle},
        {"name", m_fields.name},
        {"state", instruments::controlWidgetStateText(m_fields.state)},
        {"colors", encoded(m_fields.colors)},
        {"lineThickness", encoded(m_fields.lineThickness)},
        {"showPaths", encoded(m_fields.showPaths)},
        {"zoom", m_repository->zoom()},
    };
}

// Forwards with an empty MapWidgetCopy, so colours, thicknesses, paths and repository stay those
// of the source.
std::shared_ptr<instruments::ControlWidget>
MapWidget::copyWith(const instruments::ControlWidgetCopy& changes) const
{
    return copyWith(changes, MapWidgetCopy{});
}

std::shared_ptr<MapWidget> MapWidget::copyWith(const instruments::ControlWidgetCopy& changes,
                                               const MapWidgetCopy& own) const
{
    // Works on a copy of the fields, so the source stays unchanged; an option left unset keeps the
    // source's value.
    Fields fields = m_fields;
    instruments::applyCommonCopy(fields, changes);
    if (own.colors)
        fields.colors = *own.colors;
    if (own.lineThickness)
        fields.lineThickness = *own.lineThickness;
    if (own.showPaths)
        fields.showPaths = *own.showPaths;
    // Without a repository of its own the copy shares zoom, tracks and fixes with the source. The
    // callbacks passed on are m_callbacks, so any carried in changes are not taken.
    return std::make_shared<MapWidget>(
        std::move(fields), own.mapRepository ? own.mapRepository : m_repository, m_callbacks);
}

} // namespace map
