/*
 * Draws a map's credit line as a small child widget pinned to a side or corner of its parent, and
 * opens the credit's link. sizeHint measures the full text, alignIn turns that and the alignment
 * into a geometry, and shownText elides when the geometry came out narrower. The constructor,
 * setInsets and the parent's resize events each lead to alignIn, which keeps the credit in place
 * as the map changes size. A left press released inside the widget runs the tap callback.
 */
#include "quorvane/map/attribution.h"

#include "quorvane/map/map_settings.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <utility>

namespace map {

namespace {
constexpr int kAttributionMargin = 3;
}

void openAttributionLink()
{
    QDesktopServices::openUrl(QUrl(mapSettings().attributionUrl));
}

CustomAttributionWidget::CustomAttributionWidget(QString text, std::function<void()> onTap,
                                                 QColor color, Qt::Alignment alignment,
                                                 QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_onTap(std::move(onTap)), m_color(color),
      m_alignment(alignment)
{
    setCursor(Qt::PointingHandCursor);
    // The font has to be set before alignIn runs below, because sizeHint measures with it.
    QFont small = font();
    small.setPixelSize(12);
    setFont(small);
    if (parent) {
        parent->installEventFilter(this);
        alignIn(parent->rect());
    }
}

QString CustomAttributionWidget::shownText() const
{
    const QString full = QStringLiteral("© ") + m_text;
    // At exactly the hinted width the full text still fits, so elision starts one pixel below it.
    if (width() >= sizeHint().width())
        return full;
    return fontMetrics().elidedText(full, Qt::ElideRight, width() - 2 * kAttributionMargin);
}

QSize CustomAttributionWidget::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(QStringLiteral("© ") + m_text) + 2 * kAttributionMargin,
            metrics.height() + 2 * kAttributionMargin};
}

void CustomAttributionWidget::alignIn(const QRect& area)
{
    const QSize hint = sizeHint();
    const int w = std::min(hint.width(), area.width());
    const int h = std::min(hint.height(), area.height());
    // QRect::right() is the last column inside the area, hence the + 1: in an area 480 wide from
    // 0, a widget 170 wide gets x = 479 + 1 - 170 = 310. With neither left nor centre set, the
    // widget goes to the right.
    const int x = m_alignment & Qt::AlignLeft      ? area.left()
                  : m_alignment & Qt::AlignHCenter ? area.left() + (area.width() - w) / 2
                                                   : area.right() + 1 - w;
    const int y = m_alignment & Qt::AlignTop       ? area.top()
                  : m_alignment & Qt::AlignVCenter ? area.top() + (area.height() - h) / 2
                                                   : area.bottom() + 1 - h;
    setGeometry(x, y, w, h);
}

void CustomAttributionWidget::setInsets(const QMargins& insets)
{
    m_insets = insets;
    if (parentWidget())
        alignIn(parentWidget()->rect().marginsRemoved(m_insets));
}

void CustomAttributionWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
    painter.setPen(Qt::black);
    painter.drawText(rect().adjusted(kAttributionMargin, kAttributionMargin, -kAttributionMargin,
                                     -kAttributionMargin),
                     Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void CustomAttributionWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CustomAttributionWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the widget and released outside is no tap.
    const bool tapped = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tapped && m_onTap)
        m_onTap();
}

bool CustomAttributionWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends the resize event after the parent's size has changed, so rect() is already the new
    // one. The event still goes on to the parent.
    if (watched == parent() && event->type() == QEvent::Resize)
        alignIn(parentWidget()->rect().marginsRemoved(m_insets));
    return QWidget::eventFilter(watched, event);
}

} // namespace map
