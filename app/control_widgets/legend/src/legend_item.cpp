/*
 * Draws one legend entry, a coloured mark followed by a single line of text. LegendItem positions
 * its two children itself in place(), which runs on each resize and show. As the item narrows it
 * first cuts the text, then hides it, and at last hides the mark too.
 */
#include "quorvane/instruments/legend_item.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace instruments {

namespace {
constexpr int kHideWidth = 23;
constexpr int kTextWidth = 50;
constexpr int kFontSize = 18;

QColor borderOf(QColor color)
{
    color.setAlpha(150);
    return color;
}
} // namespace

// Keeps the alpha byte, which QColor's plain QRgb constructor would ignore: 0x80FF0000 becomes red
// with alpha 128.
QColor argbColor(std::uint32_t argb)
{
    return QColor::fromRgba(argb);
}

LegendSquare::LegendSquare(QColor color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setObjectName("coloredBox");
    setFixedSize(18, 5);
}

void LegendSquare::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
    painter.setPen(QPen(borderOf(m_color), 1));
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole border
    // inside the widget instead of clipping its outer half.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

LegendCircle::LegendCircle(QColor color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setObjectName("coloredBox");
    setFixedSize(20, 20);
}

void LegendCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(m_color);
    painter.setPen(QPen(borderOf(m_color), 1));
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

LegendItem::LegendItem(QColor color, QString text, QColor textColor, LegendColorShape shape,
                       QWidget* parent)
    : QWidget(parent), m_text(std::move(text))
{
    // Set from the whole text, so assistive tools still get it when the label is cut or hidden.
    setAccessibleName(m_text);
    if (shape == LegendColorShape::circle)
        m_mark = new LegendCircle(color, this);
    else
        m_mark = new LegendSquare(color, this);
    m_label = new QLabel(m_text, this);
    m_label->setObjectName("legendItemText");
    QFont font = m_label->font();
    font.setPixelSize(kFontSize);
    m_label->setFont(font);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, textColor);
    m_label->setPalette(palette);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize LegendItem::sizeHint() const
{
    const int width = 7 + m_mark->width() + 8 + m_label->sizeHint().width();
    return {width, std::max(m_mark->height(), m_label->sizeHint().height() + 2)};
}

QSize LegendItem::minimumSizeHint() const
{
    return {0, std::max(m_mark->height(), m_label->sizeHint().height() + 2)};
}

void LegendItem::resizeEvent(QResizeEvent*)
{
    place();
}

void LegendItem::showEvent(QShowEvent*)
{
    place();
}

// Up to 23 pixels nothing shows, from 24 to 50 only the mark, and above that both. A square mark
// in an item 100 wide puts the text at 0 + 18 + 7 = 25 and leaves it 75 pixels.
void LegendItem::place()
{
    const int w = width();
    if (w <= kHideWidth) {
        m_mark->hide();
        m_label->hide();
        return;
    }
    const bool withText = w > kTextWidth;
    const int markLeft = withText ? 0 : 2;
    const int markTop = (height() - m_mark->height()) / 2;
    m_mark->move(markLeft, markTop);
    m_mark->show();
    m_label->setVisible(withText);
    if (!withText)
        return;
    const int textLeft = markLeft + m_mark->width() + 7;
    const int textWidth = std::max(0, w - textLeft);
    // Cut at the edge rather than wrap: one line, as the legends lay it out.
    const QFontMetrics metrics(m_label->font());
    // Cuts from m_text, not from the label's current text, so that widening the item brings the
    // lost characters back.
    m_label->setText(metrics.elidedText(m_text, Qt::ElideRight, textWidth));
    m_label->setGeometry(textLeft, 2, textWidth, std::max(0, height() - 2));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace instruments
