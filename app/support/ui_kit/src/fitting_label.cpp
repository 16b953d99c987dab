#include "quorvanem/ui_kit/fitting_label.h"

#include <QFontMetrics>
#include <algorithm>

namespace ui_kit {

FittingLabel::FittingLabel(QString text, int pixels, bool bold, int floorPixels, QWidget* parent)
    : QLabel(parent), m_full(std::move(text)), m_pixels(pixels), m_bold(bold),
      m_floor(std::min(floorPixels, pixels)), m_shown(pixels)
{
    setToolTip(m_full);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fit();
}

QSize FittingLabel::sizeHint() const
{
    const QFontMetrics full(sized(m_pixels));
    const QMargins margins = contentsMargins();
    return {full.horizontalAdvance(m_full) + margins.left() + margins.right() + 2,
            full.height() + margins.top() + margins.bottom()};
}

QSize FittingLabel::minimumSizeHint() const
{
    const QFontMetrics floor(sized(m_floor));
    const QMargins margins = contentsMargins();
    return {floor.horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right() + 4,
            sizeHint().height()};
}

void FittingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

QFont FittingLabel::sized(int pixels) const
{
    QFont font = QLabel::font();
    font.setBold(m_bold);
    font.setPixelSize(pixels);
    return font;
}

void FittingLabel::fit()
{
    const int room = std::max(0, contentsRect().width());
    int pixels = m_pixels;
    while (pixels > m_floor && QFontMetrics(sized(pixels)).horizontalAdvance(m_full) > room)
        --pixels;
    m_shown = pixels;
    const QFont font = sized(pixels);
    if (QLabel::font() != font)
        QLabel::setFont(font);
    const QString shown = QFontMetrics(font).elidedText(m_full, Qt::ElideRight, room);
    if (text() != shown)
        setText(shown);
}

} // namespace ui_kit
