#pragma once

// The pieces the property list draws its rows with. Internal to the list.

#include "quorvanem/ui_kit/switch_button.h"
#include "quorvanem/ui_kit/value_text.h"

#include <QAbstractButton>
#include <QColor>

namespace property_editing::detail {

// A value text: right-aligned only while the window is wider than the tile's
// threshold; one line cut with an ellipsis, or up to five wrapped lines.
using ValueText = ui_kit::ValueText;
inline constexpr int kMostValueLines = 5;

using SwitchButton = ui_kit::SwitchButton;

// The colour dot, repainted when the colour moves.
class ColorDot : public QWidget
{
    Q_OBJECT

public:
    explicit ColorDot(QColor color, QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace property_editing::detail
