#include "quorvane_m/live_views/split_tree_edits.h"

#include <algorithm>
#include <numeric>

namespace live_views {

namespace {

constexpr double kShownTotal = 200.0;

SplitArea movableArea(instruments::ControlWidgetRecord instrument, QString key,
                      std::optional<double> flex)
{
    SplitArea area;
    area.kind = AreaKind::movable;
    area.key = std::move(key);
    area.flex = flex;
    area.content = std::move(instrument);
    return area;
}

bool isBox(const SplitArea& area, const QString& key)
{
    return area.instrument() && area.key == key;
}

struct BoxLevel
{
    const MovableMultiSplitViewController* level = nullptr;
    int depth = 0;
};

// The level that holds the box of that key and its depth (the root is 1).
BoxLevel levelOfBox(const MovableMultiSplitViewController& level, const QString& key, int depth)
{
    for (const auto& area : level.areas()) {
        if (isBox(area, key))
            return {&level, depth};
        if (const auto* nested = area.nested(); nested && *nested) {
            if (auto found = levelOfBox(*(*nested)->controller(), key, depth + 1); found.level)
                return found;
        }
    }
    return {};
}

} // namespace

std::string moveDirectionText(MoveDirection direction)
{
    switch (direction) {
    case MoveDirection::up:
        return "MoveDirection.up";
    case MoveDirection::down:
        return "MoveDirection.down";
    case MoveDirection::left:
        return "MoveDirection.left";
    case MoveDirection::right:
        return "MoveDirection.right";
    }
    return {};
}

std::vector<double> displayFlexes(const std::vector<double>& stored)
{
    const auto n = static_cast<double>(stored.size());
    std::vector<double> shown;
    if (stored.empty())
        return shown;
    double total = std::accumulate(stored.begin(), stored.end(), 0.0);
    const auto zeros = static_cast<double>(std::count(stored.begin(), stored.end(), 0.0));
    if (total == 0.0)
        total = kShownTotal;
    for (double flex : stored) {
        double value =
            flex == 0.0 ? kShownTotal / n : (kShownTotal / n) * (n - zeros) / total * flex;
        if (value < 1.0)
            value = 5.0;
        shown.push_back(value);
    }
    return shown;
}

const SplitArea* findMovableArea(const MovableMultiSplitViewController& level, const QString& key)
{
    for (const auto& area : level.areas()) {
        if (isBox(area, key))
            return &area;
        if (const auto* nested = area.nested()) {
            if (const auto* found = findMovableArea(*(*nested)->controller(), key))
                return found;
        }
    }
    return nullptr;
}

bool removeMovableBox(const QString& key, MovableMultiSplitViewController& level)
{
    const auto& areas = level.areas();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (isBox(areas[i], key)) {
            level.removeAreaAt(i);
            return true;
        }
        if (const auto* nested = areas[i].nested()) {
            if (removeMovableBox(key, *(*nested)->controller()))
                return true;
        }
    }
    return false;
}

bool addMovableBox(const MoveRecord& record, MovableMultiSplitViewController& level)
{
    auto areas = level.areas();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (const auto* nested = areas[i].nested()) {
            if (addMovableBox(record, *(*nested)->controller()))
                return true;
            continue;
        }
        if (!isBox(areas[i], record.targetKey))
            continue;
        const SplitArea target = areas[i];
        const bool vertical =
            record.direction == MoveDirection::up || record.direction == MoveDirection::down;
        const SplitAxis dropAxis = vertical ? SplitAxis::vertical : SplitAxis::horizontal;
        const bool before =
            record.direction == MoveDirection::up || record.direction == MoveDirection::left;
        const auto& targetInstrument = *target.instrument();
        if (dropAxis == level.axis()) {
            const auto half = target.flex ? std::optional<double>(*target.flex / 2.0)
                                          : std::optional<double>(0.5);
            SplitArea dragged = movableArea(record.dragged, record.draggedKey, half);
            SplitArea kept = movableArea(targetInstrument, target.key, half);
            areas[i] = before ? dragged : kept;
            areas.insert(areas.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         before ? kept : dragged);
        } else {
            SplitArea dragged = movableArea(record.dragged, record.draggedKey, 100.0);
            SplitArea kept = movableArea(targetInstrument, target.key, 100.0);
            std::vector<SplitArea> pair;
            pair.push_back(before ? dragged : kept);
            pair.push_back(before ? kept : dragged);
            auto nested =
                SerializableMultiSplitView::create(makeSplitController(dropAxis, std::move(pair)));
            areas[i] = SplitArea::multiViewArea(std::move(nested), target.flex);
        }
        level.setAreas(std::move(areas));
        return true;
    }
    return false;
}

bool moveMovableBox(MoveDirection direction, const QString& draggedKey, const QString& targetKey,
                    MovableMultiSplitViewController& root)
{
    if (draggedKey == targetKey)
        return false;
    // Both boxes first: a box from an older tree would otherwise lose the
    // dragged instrument on the way.
    const auto* target = findMovableArea(root, targetKey);
    const auto* dragged = findMovableArea(root, draggedKey);
    if (!target || !dragged)
        return false;
    // A drop across the target's level opens a level below it; past the
    // deepest tree a view may hold, it would be stored and then refused.
    const bool vertical = direction == MoveDirection::up || direction == MoveDirection::down;
    const auto at = levelOfBox(root, targetKey, 1);
    if (at.level && (vertical ? SplitAxis::vertical : SplitAxis::horizontal) != at.level->axis() &&
        at.depth >= kMaxSplitDepth)
        return false;
    MoveRecord record;
    record.direction = direction;
    record.dragged = *dragged->instrument();
    record.draggedKey = draggedKey;
    record.targetKey = targetKey;
    removeMovableBox(draggedKey, root);
    return addMovableBox(record, root);
}

} // namespace live_views
