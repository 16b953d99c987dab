#pragma once

// One live view: a page of split areas, each holding one instrument or a
// nested split of its own, to any depth, and its JSON form (the views record,
// export files, setup archives and the built-in walkthrough view).

#include "quorvane/instruments/control_widget.h"
#include "quorvanem/common/json.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace live_views {

struct ViewDeserializationDeps;

enum class SplitAxis
{
    horizontal, // areas side by side
    vertical,   // areas stacked
};

// "Axis.horizontal" or "Axis.vertical".
std::string axisText(SplitAxis axis);
// "Axis.vertical" gives vertical, any other text horizontal.
SplitAxis axisFromText(const std::string& text);

class SerializableMultiSplitView;
using NestedSplitRef = std::shared_ptr<SerializableMultiSplitView>;
using AreaContent = std::variant<instruments::ControlWidgetRecord, NestedSplitRef>;

// Who made an area; storage never looks at it.
enum class AreaKind
{
    plain,     // the readers and the add-instrument road
    movable,   // an instrument box of the layout editor, with its screen key
    multiView, // an area holding a nested split
};

struct SplitArea
{
    // The share of the split's length relative to the siblings; none when
    // the layout editor made the area without one.
    std::optional<double> flex;
    std::optional<double> minimumSize;
    AreaKind kind = AreaKind::plain;
    // The screen key of a movable box.
    QString key;
    AreaContent content;

    // An area without a flex counts as 1.0.
    double flexOr1() const { return flex.value_or(1.0); }
    const instruments::ControlWidgetRecord* instrument() const;
    const NestedSplitRef* nested() const;

    static SplitArea plainArea(AreaContent content, std::optional<double> flex);
    static SplitArea multiViewArea(NestedSplitRef nested, std::optional<double> flex);
};

// The ordered areas of one split and its axis; tells its listeners when
// either changes. The layout editor changes it in place.
class MovableMultiSplitViewController : public QObject
{
    Q_OBJECT

public:
    explicit MovableMultiSplitViewController(SplitAxis axis = SplitAxis::vertical,
                                             std::vector<SplitArea> areas = {});

    SplitAxis axis() const { return m_axis; }
    void setAxis(SplitAxis axis);
    const std::vector<SplitArea>& areas() const { return m_areas; }
    void setAreas(std::vector<SplitArea> areas);
    void addArea(SplitArea area);
    void removeAreaAt(std::size_t index);
    void replaceAreaAt(std::size_t index, SplitArea area);
    bool isEmpty() const { return m_areas.empty(); }

Q_SIGNALS:
    void changed();

private:
    SplitAxis m_axis;
    std::vector<SplitArea> m_areas;
};

using SplitControllerRef = std::shared_ptr<MovableMultiSplitViewController>;

SplitControllerRef makeSplitController(SplitAxis axis, std::vector<SplitArea> areas = {});

// A nested split: its id (a v4 UUID) and a controller of its own, whose axis
// is the split's axis.
class SerializableMultiSplitView
{
public:
    SerializableMultiSplitView(std::string id, SplitControllerRef controller);

    // A new nested split with a new id.
    static NestedSplitRef create(SplitControllerRef controller);

    const std::string& id() const { return m_id; }
    const SplitControllerRef& controller() const { return m_controller; }
    SplitAxis axis() const { return m_controller->axis(); }

    common::Json toJson() const;
    // Reads the nested split of the view with index `viewIndex`; throws on a
    // missing "id" or a failing instrument.
    static NestedSplitRef fromJson(const common::Json& map, const ViewDeserializationDeps& deps,
                                   int viewIndex);
    // True when no instrument sits in it at any depth.
    static bool isEmptyJson(const common::Json& map);

private:
    std::string m_id;
    SplitControllerRef m_controller;
};

// Bounds of one view's split tree, far beyond what a screen can show: the
// root split counts as level 1 and each nested split as one level more; every
// area at any level counts once. Reading refuses a view past either bound.
inline constexpr int kMaxSplitDepth = 32;
inline constexpr int kMaxSplitAreas = 1024;

// Throws common::JsonError when the view map's split tree is deeper than
// kMaxSplitDepth or holds more than kMaxSplitAreas areas; walks without
// recursion, so any map that parsed can be checked.
void checkSplitTreeBounds(const common::Json& view);

// The longest text a view may hold, a key or a value, in UTF-8 bytes: far
// past any name, path or signal id, and past what a text field takes in
// (32,767 characters of at most 3 bytes). Longer ones only come from a broken
// or hostile file, and every screen that shows one would measure it whole.
inline constexpr std::size_t kMaxViewTextBytes = 128 * 1024;

// Throws common::JsonError when a text anywhere in the map is longer than
// kMaxViewTextBytes; walks without recursion.
void checkViewTexts(const common::Json& view);

// The number of split levels from the root down to the deepest one (1 for a
// view without nested splits).
int splitDepth(const MovableMultiSplitViewController& root);

// A lower-case v4 UUID in its 36-character form.
std::string newSplitId();

struct ControlLayoutCopy
{
    SplitControllerRef controller;
    std::optional<int> index;
    std::optional<bool> locked;
    std::optional<QString> name;
};

// One view, a value: a change makes a copy, which shares the root controller
// unless given a new one.
class ControlLayout
{
public:
    ControlLayout(QString version, int index, QString name, SplitControllerRef controller,
                  bool locked);

    const QString& version() const { return m_version; }
    int index() const { return m_index; }
    const QString& name() const { return m_name; }
    const SplitControllerRef& controller() const { return m_controller; }
    bool locked() const { return m_locked; }
    bool isEmpty() const { return m_controller->isEmpty(); }

    ControlLayout copyWith(const ControlLayoutCopy& changes) const;
    ControlLayout withController(SplitControllerRef controller) const;
    ControlLayout withIndex(int index) const;
    ControlLayout withLocked(bool locked) const;
    ControlLayout withName(QString name) const;

    common::Json toJson() const;
    // Throws on a missing "areas" or "name", a value of the wrong JSON type,
    // a split tree or a text past the bounds above, or a failing area
    // (common::JsonError and the instruments' errors).
    static ControlLayout fromJson(const common::Json& map, const ViewDeserializationDeps& deps);

private:
    QString m_version;
    int m_index;
    QString m_name;
    SplitControllerRef m_controller;
    bool m_locked;
};

// The areas of a split as JSON area entries: instruments always, nested
// splits only when they hold an instrument somewhere.
common::Json splitAreasToJson(const MovableMultiSplitViewController& controller);

// Every instrument of a split in depth-first order.
std::vector<instruments::ControlWidgetRecord>
collectWidgets(const MovableMultiSplitViewController& controller);

} // namespace live_views
