#pragma once

// The general-property edit's choice by type and its editor dialog: the
// property's typed model, the editor kind and the title's unit; the dialog
// that holds the editor, writes what it reports under a busy layer and closes.

#include "quorvane/general_property/general_property_widget.h"
#include "quorvanem/bridge/component_search.h"
#include "quorvanem/bridge/daq_types.h"
#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/common/json.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>
#include <vector>

namespace widget_settings::detail {

enum class EditorKind
{
    string,
    integer,
    floating,
    list,
    dictionary,
    structure,
    enumeration,
    ratio,
    complexNumber,
};

inline constexpr char kEditorDialogName[] = "generalPropertyEditorDialog";
inline constexpr char kEditorTitleName[] = "generalPropertyEditorTitle";
inline constexpr char kEditorBodyName[] = "generalPropertyEditor";
inline constexpr char kEditorCancelName[] = "generalPropertyEditorCancel";
inline constexpr int kScalarEditorWidth = 200;
inline constexpr int kWideEditorWidth = 260;
inline constexpr int kWideEditorMaxHeight = 300;

// What the edit dialog shows.
struct EditorSpec
{
    EditorKind kind = EditorKind::string;
    bridge::DaqTypePtr model;
    QStringList suggestions;
    // The collection's item and key kinds; none for other core types.
    std::optional<bridge::CoreType> itemKind;
    std::optional<bridge::CoreType> keyKind;
    // The title's unit; none where the type shows no unit.
    std::optional<QString> unit;
};

struct RunCallable
{
    bool isFunction = false;
};
struct ToggleBool
{
    bool current = false;
};
using PropertyAction = std::variant<EditorSpec, RunCallable, ToggleBool>;

// The string editor on a shown text, without a unit.
EditorSpec stringEditor(const QString& text);
// The edit of the property by its type name; raises when its texts do not read.
PropertyAction actionFor(const bridge::NodeProperty& property, const QString& displayed);
// Bool, int, float and string keep their kind; every other core type has none.
std::optional<bridge::CoreType> valueKind(std::optional<bridge::CoreType> type);

// The value an editor reports, in the form it is written: a text, integer or
// float as itself, a list or dictionary as its serialised map, the other
// models as their map.
common::Json writeFormOf(const bridge::DaqTypePtr& model);

// Not dismissible by a tap outside; the title is the name and the unit in
// brackets over a divider. An edited value goes to `write` under the busy
// layer; the dialog closes when it ends, and when the editor reports nothing.
QCoro::Task<> openEditorDialog(QPointer<QWidget> screen, QString displayName, EditorSpec spec,
                               std::function<QCoro::Task<>(common::Json)> write);

// A function's answer: a short one is handed back (shown in the result
// dialog only when asked), a long or structured one is shown and not.
QCoro::Task<std::optional<std::string>> presentFunctionResult(QPointer<QWidget> screen,
                                                              QString displayName, QVariant raw,
                                                              bool showResultDialog);

} // namespace widget_settings::detail
