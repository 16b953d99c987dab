#pragma once

// The edits of a view's live split tree that the layout editor makes: the
// shown flexes of one level, and moving an instrument's box onto an edge of
// another box.

#include "quorvane_m/live_views/control_layout.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace live_views {

enum class MoveDirection
{
    up,
    down,
    left,
    right,
};

// "MoveDirection." and the value's name.
std::string moveDirectionText(MoveDirection direction);

// The flexes a level is shown with: they share 200, an area without flex
// gets 200 / n, and one that would be shown below 1 gets 5.
std::vector<double> displayFlexes(const std::vector<double>& stored);

// Depth first, the first area holding the instrument box of that key.
const SplitArea* findMovableArea(const MovableMultiSplitViewController& level, const QString& key);

// Takes the box's area out of the first level that holds it; whether one did.
// A level left with one area or none stays so until the view is normalised.
bool removeMovableBox(const QString& key, MovableMultiSplitViewController& level);

struct MoveRecord
{
    MoveDirection direction = MoveDirection::up;
    // The dragged instrument and its box's key.
    instruments::ControlWidgetRecord dragged;
    QString draggedKey;
    QString targetKey;
};

// Puts the dragged instrument beside the target: in the target's level when
// the drop's axis is the level's (each then holds half the target's flex),
// else in a new level with the drop's axis in the target's place. Whether the
// target was found.
bool addMovableBox(const MoveRecord& record, MovableMultiSplitViewController& level);

// The whole move; nothing changes (and false comes back) when the boxes are
// one, or either box is not in this tree (a box from before a rebuild).
bool moveMovableBox(MoveDirection direction, const QString& draggedKey, const QString& targetKey,
                    MovableMultiSplitViewController& root);

} // namespace live_views
