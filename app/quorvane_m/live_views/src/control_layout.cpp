#include "quorvane_m/live_views/control_layout.h"

#include "instrument_readers.h"
#include "quorvanem/common/json_access.h"

#include <QUuid>
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace live_views {

namespace {

const char* const kNestedType = "serializableMultiSplitView";

std::optional<double> readFlex(const common::Json& entry)
{
    const auto* flex = common::findMember(entry, "flex");
    if (!flex || flex->is_null())
        return 1.0;
    if (!flex->is_number())
        throw common::JsonTypeError("\"flex\" is " + std::string(common::jsonKindName(*flex)) +
                                    ", not a number");
    return flex->get<double>();
}

SplitAxis readAxis(const common::Json& map)
{
    const auto axis = common::optionalString(map, "axis");
    return axis ? axisFromText(*axis) : SplitAxis::vertical;
}

// The "data" of an area entry that is a nested split; none for any other.
const common::Json* nestedSplitData(const common::Json& entry)
{
    const auto* data = common::findMember(entry, "data");
    if (!data || !data->is_object())
        return nullptr;
    const auto* type = common::findMember(*data, "type");
    return type && type->is_string() && *type == kNestedType ? data : nullptr;
}

// Levels are taken from a list of their own, not from the call stack, so
// that a tree of any depth is refused without running out of stack.
void checkSplitAreas(const common::Json& rootAreas, int rootDepth)
{
    struct Level
    {
        const common::Json* areas;
        int depth;
    };
    std::vector<Level> pending{{&rootAreas, rootDepth}};
    std::size_t count = 0;
    while (!pending.empty()) {
        const auto level = pending.back();
        pending.pop_back();
        if (!level.areas->is_array())
            continue;
        if (level.depth > kMaxSplitDepth)
            throw common::JsonError("The view's split tree is deeper than " +
                                    std::to_string(kMaxSplitDepth) + " levels");
        count += level.areas->size();
        if (count > static_cast<std::size_t>(kMaxSplitAreas))
            throw common::JsonError("The view holds more than " + std::to_string(kMaxSplitAreas) +
                                    " areas");
        for (const auto& entry : *level.areas) {
            const auto* data = nestedSplitData(entry);
            if (const auto* inner = data ? common::findMember(*data, "areas") : nullptr)
                pending.push_back({inner, level.depth + 1});
        }
    }
}

// The nested splits of a tree that hold no instrument at any depth, by the
// rule of isEmptyJson, found in one walk from the leaves up so that reading
// does not look at a subtree again at every level above it.
class EmptySplits
{
public:
    EmptySplits() = default;
    explicit EmptySplits(const common::Json& areas) { visitAreas(areas); }

    bool holds(const common::Json& data) const { return m_empty.contains(&data); }

    // Whether the nested split map holds no instrument; remembers it and every
    // split below it.
    bool visitSplit(const common::Json& data)
    {
        const auto* areas = common::findMember(data, "areas");
        const bool empty = !areas || visitAreas(*areas);
        if (empty)
            m_empty.insert(&data);
        return empty;
    }

private:
    // Whether every entry is a nested split without instruments.
    bool visitAreas(const common::Json& areas)
    {
        if (!areas.is_array())
            return true;
        bool empty = true;
        for (const auto& entry : areas) {
            const auto* data = nestedSplitData(entry);
            if (!data || !visitSplit(*data))
                empty = false;
        }
        return empty;
    }

    std::unordered_set<const common::Json*> m_empty;
};

// The same steps for a view's root and a nested split; `nested` skips an
// entry without "type" before anything else looks at it.
std::vector<SplitArea> readAreas(const common::Json& areas, const ViewDeserializationDeps& deps,
                                 int viewIndex, bool nested, const EmptySplits& empty);

NestedSplitRef readNested(const common::Json& map, const ViewDeserializationDeps& deps,
                          int viewIndex, const EmptySplits& empty)
{
    auto id = common::requireString(map, "id");
    const auto axis = readAxis(map);
    const auto* areas = common::findMember(map, "areas");
    auto read = areas && !areas->is_null() ? readAreas(*areas, deps, viewIndex, true, empty)
                                           : std::vector<SplitArea>{};
    return std::make_shared<SerializableMultiSplitView>(std::move(id),
                                                        makeSplitController(axis, std::move(read)));
}

std::vector<SplitArea> readAreas(const common::Json& areas, const ViewDeserializationDeps& deps,
                                 int viewIndex, bool nested, const EmptySplits& empty)
{
    if (!areas.is_array())
        throw common::JsonTypeError("\"areas\" is " + std::string(common::jsonKindName(areas)) +
                                    ", not a list");
    std::vector<SplitArea> result;
    for (const auto& entry : areas) {
        const auto* data = common::findMember(entry, "data");
        if (!data || !data->is_object())
            continue;
        const auto* type = common::findMember(*data, "type");
        if (nested && !type)
            continue;
        if (!type || !type->is_string())
            continue;
        const auto& typeText = type->get_ref<const std::string&>();
        if (typeText == kNestedType) {
            if (empty.holds(*data))
                continue;
            auto split = readNested(*data, deps, viewIndex, empty);
            result.push_back(SplitArea::plainArea(std::move(split), readFlex(entry)));
            continue;
        }
        auto widget = detail::readInstrument(typeText, *data, deps, viewIndex);
        if (!widget)
            continue;
        result.push_back(SplitArea::plainArea(std::move(widget), readFlex(entry)));
    }
    return result;
}

common::Json areaEntry(common::Json data, double flex)
{
    common::Json entry = common::Json::object();
    entry["data"] = std::move(data);
    entry["flex"] = flex;
    return entry;
}

common::Json writeAreas(const MovableMultiSplitViewController& controller)
{
    common::Json areas = common::Json::array();
    for (const auto& area : controller.areas()) {
        if (const auto* widget = area.instrument()) {
            if (*widget)
                areas.push_back(areaEntry((*widget)->toJson(), area.flexOr1()));
        } else if (const auto* split = area.nested()) {
            if (!*split)
                continue;
            // The nested writer has already left out its empty splits, so
            // this one is empty exactly when nothing is left in it.
            auto map = (*split)->toJson();
            if (!map["areas"].empty())
                areas.push_back(areaEntry(std::move(map), area.flexOr1()));
        }
    }
    return areas;
}

void collectInto(const MovableMultiSplitViewController& controller,
                 std::vector<instruments::ControlWidgetRecord>& out)
{
    for (const auto& area : controller.areas()) {
        if (const auto* widget = area.instrument()) {
            if (*widget)
                out.push_back(*widget);
        } else if (const auto* split = area.nested(); split && *split) {
            collectInto(*(*split)->controller(), out);
        }
    }
}

} // namespace

std::string axisText(SplitAxis axis)
{
    return axis == SplitAxis::horizontal ? "Axis.horizontal" : "Axis.vertical";
}

SplitAxis axisFromText(const std::string& text)
{
    return text == "Axis.vertical" ? SplitAxis::vertical : SplitAxis::horizontal;
}

const instruments::ControlWidgetRecord* SplitArea::instrument() const
{
    return std::get_if<instruments::ControlWidgetRecord>(&content);
}

const NestedSplitRef* SplitArea::nested() const
{
    return std::get_if<NestedSplitRef>(&content);
}

SplitArea SplitArea::plainArea(AreaContent content, std::optional<double> flex)
{
    SplitArea area;
    area.flex = flex;
    area.content = std::move(content);
    return area;
}

SplitArea SplitArea::multiViewArea(NestedSplitRef nested, std::optional<double> flex)
{
    SplitArea area;
    area.flex = flex;
    area.kind = AreaKind::multiView;
    area.key = QString::fromStdString(nested->id());
    area.content = std::move(nested);
    return area;
}

MovableMultiSplitViewController::MovableMultiSplitViewController(SplitAxis axis,
                                                                 std::vector<SplitArea> areas)
    : m_axis(axis), m_areas(std::move(areas))
{}

void MovableMultiSplitViewController::setAxis(SplitAxis axis)
{
    m_axis = axis;
    Q_EMIT changed();
}

void MovableMultiSplitViewController::setAreas(std::vector<SplitArea> areas)
{
    m_areas = std::move(areas);
    Q_EMIT changed();
}

void MovableMultiSplitViewController::addArea(SplitArea area)
{
    m_areas.push_back(std::move(area));
    Q_EMIT changed();
}

void MovableMultiSplitViewController::removeAreaAt(std::size_t index)
{
    if (index >= m_areas.size())
        return;
    m_areas.erase(m_areas.begin() + static_cast<std::ptrdiff_t>(index));
    Q_EMIT changed();
}

void MovableMultiSplitViewController::replaceAreaAt(std::size_t index, SplitArea area)
{
    if (index >= m_areas.size())
        return;
    m_areas[index] = std::move(area);
    Q_EMIT changed();
}

SplitControllerRef makeSplitController(SplitAxis axis, std::vector<SplitArea> areas)
{
    return std::make_shared<MovableMultiSplitViewController>(axis, std::move(areas));
}

std::string newSplitId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

SerializableMultiSplitView::SerializableMultiSplitView(std::string id,
                                                       SplitControllerRef controller)
    : m_id(std::move(id)), m_controller(std::move(controller))
{}

NestedSplitRef SerializableMultiSplitView::create(SplitControllerRef controller)
{
    return std::make_shared<SerializableMultiSplitView>(newSplitId(), std::move(controller));
}

common::Json SerializableMultiSplitView::toJson() const
{
    common::Json map = common::Json::object();
    map["type"] = kNestedType;
    map["id"] = m_id;
    map["axis"] = axisText(axis());
    map["areas"] = writeAreas(*m_controller);
    return map;
}

NestedSplitRef SerializableMultiSplitView::fromJson(const common::Json& map,
                                                    const ViewDeserializationDeps& deps,
                                                    int viewIndex)
{
    if (const auto* areas = common::findMember(map, "areas"))
        checkSplitAreas(*areas, 1);
    EmptySplits empty;
    empty.visitSplit(map);
    return readNested(map, deps, viewIndex, empty);
}

bool SerializableMultiSplitView::isEmptyJson(const common::Json& map)
{
    EmptySplits empty;
    return empty.visitSplit(map);
}

void checkSplitTreeBounds(const common::Json& view)
{
    if (const auto* areas = common::findMember(view, "areas"))
        checkSplitAreas(*areas, 1);
}

void checkViewTexts(const common::Json& view)
{
    const auto tooLong = [](const std::string& text) {
        if (text.size() > kMaxViewTextBytes)
            throw common::JsonError("A text of the view is longer than " +
                                    std::to_string(kMaxViewTextBytes) + " bytes");
    };
    std::vector<const common::Json*> pending{&view};
    while (!pending.empty()) {
        const auto* value = pending.back();
        pending.pop_back();
        if (value->is_string()) {
            tooLong(value->get_ref<const std::string&>());
        } else if (value->is_object()) {
            for (const auto& [key, member] : value->items()) {
                tooLong(key);
                pending.push_back(&member);
            }
        } else if (value->is_array()) {
            for (const auto& element : *value)
                pending.push_back(&element);
        }
    }
}

int splitDepth(const MovableMultiSplitViewController& root)
{
    int deepest = 1;
    for (const auto& area : root.areas())
        if (const auto* nested = area.nested(); nested && *nested)
            deepest = std::max(deepest, 1 + splitDepth(*(*nested)->controller()));
    return deepest;
}

ControlLayout::ControlLayout(QString version, int index, QString name,
                             SplitControllerRef controller, bool locked)
    : m_version(std::move(version)), m_index(index), m_name(std::move(name)),
      m_controller(controller ? std::move(controller) : makeSplitController(SplitAxis::vertical)),
      m_locked(locked)
{}

ControlLayout ControlLayout::copyWith(const ControlLayoutCopy& changes) const
{
    return ControlLayout(m_version, changes.index.value_or(m_index), changes.name.value_or(m_name),
                         changes.controller ? changes.controller : m_controller,
                         changes.locked.value_or(m_locked));
}

ControlLayout ControlLayout::withController(SplitControllerRef controller) const
{
    ControlLayoutCopy changes;
    changes.controller = std::move(controller);
    return copyWith(changes);
}

ControlLayout ControlLayout::withIndex(int index) const
{
    ControlLayoutCopy changes;
    changes.index = index;
    return copyWith(changes);
}

ControlLayout ControlLayout::withLocked(bool locked) const
{
    ControlLayoutCopy changes;
    changes.locked = locked;
    return copyWith(changes);
}

ControlLayout ControlLayout::withName(QString name) const
{
    ControlLayoutCopy changes;
    changes.name = std::move(name);
    return copyWith(changes);
}

common::Json ControlLayout::toJson() const
{
    common::Json map = common::Json::object();
    map["version"] = m_version.toStdString();
    map["index"] = m_index;
    map["areas"] = writeAreas(*m_controller);
    map["name"] = m_name.toStdString();
    map["locked"] = m_locked;
    map["axis"] = axisText(m_controller->axis());
    return map;
}

ControlLayout ControlLayout::fromJson(const common::Json& map, const ViewDeserializationDeps& deps)
{
    if (!map.is_object())
        throw common::JsonTypeError("A view is " + std::string(common::jsonKindName(map)) +
                                    ", not an object");
    checkSplitTreeBounds(map);
    checkViewTexts(map);
    const auto index = common::optionalInt(map, "index").value_or(0);
    const auto axis = readAxis(map);
    const auto& areaList = common::requireMember(map, "areas");
    const EmptySplits empty(areaList);
    auto areas = readAreas(areaList, deps, static_cast<int>(index), false, empty);
    const auto version = common::optionalString(map, "version").value_or("1");
    const auto locked = common::optionalBool(map, "locked").value_or(false);
    const auto name = common::requireString(map, "name");
    return ControlLayout(QString::fromStdString(version), static_cast<int>(index),
                         QString::fromStdString(name), makeSplitController(axis, std::move(areas)),
                         locked);
}

common::Json splitAreasToJson(const MovableMultiSplitViewController& controller)
{
    return writeAreas(controller);
}

std::vector<instruments::ControlWidgetRecord>
collectWidgets(const MovableMultiSplitViewController& controller)
{
    std::vector<instruments::ControlWidgetRecord> out;
    collectInto(controller, out);
    return out;
}

} // namespace live_views
