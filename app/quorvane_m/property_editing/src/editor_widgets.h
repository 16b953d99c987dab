#pragma once

// The pieces the value editors, the container editors and the edit dialogs
// are built of: light dialog cards with black text, fields with their
// message under them, the dialogs' buttons and bounded scrolling areas.

#include "quorvane_m/property_editing/value_editors.h"

#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace property_editing::detail {

// The window `context` is shown in, or the primary screen before that.
QSize screenSizeFor(const QWidget* context);

// A white card with black text: the look of every edit dialog.
void styleDialogCard(QWidget* card, const QString& name);
QLabel* dialogTitle(const QString& text, QWidget* parent);
QWidget* dialogDivider(QWidget* parent);

// A field (with its label above when given) and its message under it, added
// to `into`; the message is hidden until set.
EditorField makeEditorField(QWidget* parent, QBoxLayout* into, const QString& name,
                            const QString& text, const QString& label = {});
// Flat text button, and the raised one; both in 20-point text.
QPushButton* textButton(const QString& text, const QString& name, QWidget* parent);
QPushButton* raisedButton(const QString& text, const QString& name, QWidget* parent);

// A scrolling area around `body` whose height follows the body between the
// limits; the scroll bar always shows when `alwaysScrollBar`.
QScrollArea* boundedArea(QWidget* body, int minHeight, int maxHeight, bool alwaysScrollBar,
                         QWidget* parent);
// Fits a bounded area to its body again after a change of the body.
void fitBoundedArea(QScrollArea* area);
// Shows `text` under its field, or hides the label for an empty one; the
// bounded area the field is in is fitted again and its first message scrolled
// into view.
void showFieldMessage(QLabel* message, const QString& text);

// A glyph of the icon font as an icon.
QIcon glyphIcon(const QString& glyph, int pixelSize, const QColor& color);

// Integers in decimal, floats in the number text, texts as they are,
// "true"/"false", anything else in its text form.
QString plainText(const bridge::DaqTypePtr& value);
// The same for a plain JSON value of an untyped struct.
QString plainJsonText(const common::Json& value);

} // namespace property_editing::detail
