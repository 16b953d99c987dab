#pragma once

// The white card that every notification dialog is built on: a title over a
// divider, a body that scrolls when the window is too short, and a button
// row; and the frame that places it over the window.

#include "quorvanem/ui_kit/dialog_button.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QScrollArea;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ui_kit {
class ModalOverlay;
}

namespace ui_kit::detail {

enum class DialogPlacement
{
    // Centred, 40 from the sides and 24 from the top and bottom at most.
    centred,
    // On windows whose shorter side is at least 600: 80 below the top edge,
    // centred across, 24 from the other edges; else as `centred`.
    topOnRoomyWindows,
};

inline constexpr int kRoomyShorterSide = 600;
inline constexpr int kDialogMinWidth = 280;
// The least room beside a centred card, and the card's inner margin on each side.
inline constexpr int kCentredSideMargin = 40;
inline constexpr int kCardBodyMargin = 24;
// The width of the cards' scroll bars.
inline constexpr int kDialogScrollBarWidth = 8;

// The card's rectangle inside a window of `window` size for a card wanting `hint`.
QRect dialogCardGeometry(QSize window, QSize hint, DialogPlacement placement);

class DialogCard : public QWidget
{
    Q_OBJECT

public:
    explicit DialogCard(const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return m_body; }
    QHBoxLayout* buttons() const { return m_buttons; }
    QLabel* titleLabel() const { return m_title; }

    // Sizes that follow the window (an option list's height); called before
    // each placing.
    virtual void onWindowSize(QSize) {}

protected:
    // "Cancel" at the start (closes with nothing) and "CONFIRM" at the end.
    void addCancelAndConfirm(std::function<void()> onConfirm);

signals:
    // Asks the frame to close the dialog with `answer` (null: cancelled).
    void closeRequested(const QVariant& answer);

private:
    QLabel* m_title;
    QVBoxLayout* m_body;
    QHBoxLayout* m_buttons;
};

// Opens `card` over the window of `screen` in a dismissible layer; a card's
// close request finishes it, and so does the screen going away.
ModalOverlay* openDialogCard(QWidget* screen, DialogCard* card, DialogPlacement placement);

// The side padding of the cards' flat buttons (raised ones keep kDialogButtonPadding).
inline constexpr int kCardFlatButtonPadding = 12;

// Style sheets of the card's contents.
QString dialogLabelStyle(int fontSize);
QString dialogScrollBarStyle();
// `underline`: the field draws its own primary-coloured underline.
QString dialogFieldStyle(bool underline = true);
QString dialogErrorStyle();
// A frameless list area named `objectName` that scrolls its column of rows
// vertically; the rows go into `column`.
QScrollArea* dialogListArea(const QString& objectName, QWidget* parent, QVBoxLayout** column);
// A one-pixel line in `color`.
QWidget* dialogDivider(const QColor& color, QWidget* parent);

} // namespace ui_kit::detail
