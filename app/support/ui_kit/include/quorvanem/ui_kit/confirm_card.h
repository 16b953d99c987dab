#pragma once

// A title over a cancel and an OK button, flat, on a card over the screen's
// window; cancel, or a tap outside, closes it, and what OK does is the
// caller's. The parts are named after `name`: "<name>Dialog",
// "<name>DialogTitle", "<name>Cancel" and "<name>Ok".

#include <QString>

class QPushButton;
class QWidget;

namespace ui_kit {

class ModalOverlay;

struct ConfirmCard
{
    ModalOverlay* overlay = nullptr;
    QPushButton* ok = nullptr;
};

// `minimumWidth`: the card's least width; 0 leaves it to the title.
ConfirmCard openConfirmCard(QWidget* screen, const QString& name, const QString& title,
                            const QString& cancel, const QString& ok, int minimumWidth = 0);

} // namespace ui_kit
