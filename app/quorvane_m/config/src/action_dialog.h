#pragma once

// The configuration page's two-button dialogs: a title over a divider, a
// filled button, a small gap and an outlined one, both of one fixed size.

#include "quorvanem/ui_kit/modal_overlay.h"

#include <QSize>
#include <QString>

class QPushButton;
class QWidget;

namespace config::detail {

struct ActionButton
{
    QString text;
    // An icon glyph before the text; none when empty.
    QString icon;
    QString objectName;
    bool enabled = true;
};

struct ActionDialog
{
    ui_kit::ModalOverlay* overlay = nullptr;
    QPushButton* filled = nullptr;
    QPushButton* outlined = nullptr;
};

// Opens the dialog over the window of `screen`; a tap outside closes it.
ActionDialog openActionDialog(QWidget* screen, const QString& objectName, const QString& title,
                              const ActionButton& filled, const ActionButton& outlined,
                              QSize buttonSize, int gap, int fontSize);

} // namespace config::detail
