#pragma once

// The colour question of the whole app: "Pick a color!" with a hue,
// saturation and value picker, its RGB, HSV and HSL readouts and, on request,
// an "Auto increment" check box. A tap outside does not close it; the answer
// comes through an awaitable, never a nested event loop.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QSlider;

namespace ui_kit {

inline constexpr const char* kColorPickerCardName = "colorPickerDialog";
inline constexpr const char* kColorPickerConfirmName = "color_picker_confirm";
inline constexpr const char* kColorPickerCancelName = "color_picker_cancel";
inline constexpr const char* kColorPickerAutoIncrementName = "color_picker_auto_increment";

struct ColorPickerTexts
{
    QString title = QStringLiteral("Pick a color!");
    QString change = QStringLiteral("Change");
    QString cancel = QStringLiteral("Cancel");
    QString autoIncrement = QStringLiteral("Auto increment");
};

// The picker itself: a saturation/value square 300 wide, a hue slider, an
// opacity slider when asked for, and the readouts of the colour.
class ColorPickerPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 300;

    ColorPickerPanel(const QColor& initial, bool withOpacity, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    // Moves the picker; announces the colour when it differs.
    void setColor(const QColor& color);
    QString rgbText() const;
    QString hsvText() const;
    QString hslText() const;

signals:
    void colorChanged(const QColor& color);

private:
    void apply(const QColor& color, bool announce);

    class Square;
    Square* m_square;
    QSlider* m_hue;
    QSlider* m_opacity = nullptr;
    QLabel* m_swatch;
    QLabel* m_readout;
    QColor m_color;
    // The hue a grey keeps while saturation or value are zero.
    int m_hueDegrees = 0;
    bool m_applying = false;
};

// "Change" calls `onConfirm` and answers the box's state (true without the
// box); "Cancel" reports `current` to `onColorChanged` and answers nothing,
// as does the screen going away. Every move of the picker is reported.
QCoro::Task<std::optional<bool>> showColorPickerNotification(
    QPointer<QWidget> screen, QColor current, std::function<void(QColor)> onColorChanged,
    std::function<void()> onConfirm, bool showAutoIncrement, ColorPickerTexts texts);
// Overloads rather than default arguments, so that no awaited call makes the texts itself.
inline QCoro::Task<std::optional<bool>>
showColorPickerNotification(QPointer<QWidget> screen, QColor current,
                            std::function<void(QColor)> onColorChanged,
                            std::function<void()> onConfirm, bool showAutoIncrement = false)
{
    return showColorPickerNotification(std::move(screen), current, std::move(onColorChanged),
                                       std::move(onConfirm), showAutoIncrement, ColorPickerTexts{});
}

} // namespace ui_kit
