#pragma once

// The pieces the container editors build their rows from, and the row itself.

#include "quorvane_m/property_editing/container_editors.h"

#include <QPointer>
#include <QString>
#include <optional>
#include <quorvane_m/shell/app_localizations.h>
#include <quorvanem/bridge/daq_types.h>
#include <quorvanem/common/json.h>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace property_editing {

namespace container_parts {

using Texts = shell::AppLocalizations;
using bridge::DaqKind;

std::string bytesOf(const QString& text);
// The value a new row of that kind starts with.
bridge::DaqTypePtr defaultOf(DaqKind kind);
std::optional<DaqKind> kindOfKey(const common::Json& key);
QString keyText(const common::Json& key);
// The message of a value text by the kind of its row, empty when it passes.
QString rowValueMessage(const QString& text, DaqKind kind);
QLabel* hintLabel(const QString& text, QWidget* parent);
QWidget* thinDivider(QWidget* parent);
QComboBox* kindChooser(const QString& name, bool keysOnly, DaqKind chosen, QWidget* parent);
QPushButton* deleteButton(const QString& name, QWidget* parent);
// A column without margins (the content) or without margins and spacing (the rows).
QVBoxLayout* contentColumn(QWidget* content);
QVBoxLayout* rowColumn(QWidget* rows);

} // namespace container_parts

namespace detail {

// One row of a container editor: its value and texts, and the widgets of the
// current layout (replaced at every rebuild).
struct ContainerRow
{
    bridge::DaqTypePtr value;
    // The plain value of an untyped struct's field.
    std::optional<common::Json> plain;
    QString text;
    // Dictionaries: the stored key, whose kind types the key field.
    common::Json key;
    QString keyText;
    // Structs: the field name.
    QString name;

    QPointer<QLineEdit> valueEdit;
    QPointer<QLabel> valueMessage;
    QPointer<QLineEdit> keyEdit;
    QPointer<QLabel> keyMessage;

    // The kind that types the value field: a scalar kind, else none.
    std::optional<bridge::DaqKind> fieldKind() const
    {
        if (plain) {
            if (plain->is_number_integer())
                return bridge::DaqKind::integer;
            if (plain->is_number_float())
                return bridge::DaqKind::floating;
            if (plain->is_string())
                return bridge::DaqKind::string;
            if (plain->is_boolean())
                return bridge::DaqKind::boolean;
            return std::nullopt;
        }
        if (!value)
            return std::nullopt;
        const bridge::DaqKind kind = value->kind();
        return isScalarKind(kind) ? std::optional(kind) : std::nullopt;
    }
};

} // namespace detail

} // namespace property_editing
