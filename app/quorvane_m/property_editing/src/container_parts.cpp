/*
 * Supplies the pieces container editors build rows from: conversions of JSON keys to kinds and
 * text, starting values, the check of a typed value, and preset widgets and layouts. Nothing is
 * stored between calls. Widgets are created under the parent passed in, which then owns them, and
 * each layout installs itself on its widget.
 */
#include "container_parts.h"

#include "editor_widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing::container_parts {

namespace {

// This order is also the order of the entries in the kind chooser.
constexpr DaqKind kAllKinds[] = {DaqKind::integer, DaqKind::floating, DaqKind::string,
                                 DaqKind::boolean};

} // namespace

std::string bytesOf(const QString& text)
{
    return common::encodeUtf8(text);
}

bridge::DaqTypePtr defaultOf(DaqKind kind)
{
    switch (kind) {
    case DaqKind::integer:
        return std::make_shared<const bridge::DaqInteger>(0);
    case DaqKind::floating:
        return std::make_shared<const bridge::DaqFloat>(0.0);
    case DaqKind::boolean:
        return bridge::DaqBoolean::make(false);
    // Besides string, any kind not handled above also starts as an empty string.
    default:
        return std::make_shared<const bridge::DaqString>(QString());
    }
}

std::optional<DaqKind> kindOfKey(const common::Json& key)
{
    if (key.is_boolean())
        return DaqKind::boolean;
    if (key.is_number_integer())
        return DaqKind::integer;
    if (key.is_number_float())
        return DaqKind::floating;
    if (key.is_string())
        return DaqKind::string;
    return std::nullopt;
}

QString keyText(const common::Json& key)
{
    if (key.is_string())
        return common::decodeUtf8(key.get<std::string>());
    return detail::plainJsonText(key);
}

QString rowValueMessage(const QString& text, DaqKind kind)
{
    // Only numeric rows are checked; other kinds pass with any text, even empty.
    if (kind != DaqKind::integer && kind != DaqKind::floating)
        return {};
    // Tested before the number checks, so a cleared field reports a missing value, not an invalid
    // number. A single space is not empty and goes on to them.
    if (text.isEmpty())
        return Texts::valueRequired;
    if (kind == DaqKind::integer)
        return common::isIntegerText(bytesOf(text)) ? QString() : Texts::notAValidInteger;
    return common::isNumberText(bytesOf(text)) ? QString() : Texts::notAValidFloat;
}

QLabel* hintLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    return label;
}

QWidget* thinDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    return line;
}

QComboBox* kindChooser(const QString& name, bool keysOnly, DaqKind chosen, QWidget* parent)
{
    auto* chooser = new QComboBox(parent);
    chooser->setObjectName(name);
    chooser->setMinimumHeight(40);
    for (const DaqKind kind : kAllKinds) {
        // With keysOnly the list holds just integer and string, so string sits at index 1 instead
        // of 2.
        if (keysOnly && kind != DaqKind::integer && kind != DaqKind::string)
            continue;
        chooser->addItem(kindLabel(kind), int(kind));
    }
    // Looked up by the stored int because positions shift with keysOnly. A kind that is not
    // listed, such as floating among keys, gives -1, which leaves nothing selected.
    chooser->setCurrentIndex(chooser->findData(int(chosen)));
    return chooser;
}

QPushButton* deleteButton(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("delete"), parent);
    button->setObjectName(name);
    button->setFont(ui_kit::iconFont(22));
    button->setFlat(true);
    // In a dialog, Enter can press an auto-default button; turning this off keeps Enter in a field
    // from triggering a delete.
    button->setAutoDefault(false);
    button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                         "border: none; }")
                              .arg(ui_kit::colors::red.name()));
    return button;
}

QVBoxLayout* contentColumn(QWidget* content)
{
    // The constructor installs the layout, so the widget must not have one already.
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

QVBoxLayout* rowColumn(QWidget* rows)
{
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    // Rows touch each other here, while contentColumn keeps the default spacing of the style.
    list->setSpacing(0);
    return list;
}

} // namespace property_editing::container_parts
