#include "property_rows.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <quorvanem/ui_kit/property_list_tile.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing::detail {

namespace {
constexpr int kMostLines = 5;
}

ValueText::ValueText(const QString& text, bool oneLine, QWidget* parent)
    : QLabel(text, parent), m_full(text), m_oneLine(oneLine)
{
    setObjectName("propertyValueText");
    // Device texts are shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(!oneLine);
    if (!oneLine)
        setMaximumHeight(fontMetrics().lineSpacing() * kMostLines + 4);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    realign();
}

QSize ValueText::sizeHint() const
{
    int widest = 0;
    for (const QString& line : m_full.split('\n'))
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    const int width = widest + 2 * margin() + 2;
    if (m_oneLine)
        return {width, QLabel::sizeHint().height()};
    return {width, std::min(heightForWidth(width), maximumHeight())};
}

bool ValueText::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        QWidget* top = window();
        if (top != m_window) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = top;
            m_window->installEventFilter(this);
        }
        realign();
    }
    return QLabel::event(event);
}

bool ValueText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        realign();
    return QLabel::eventFilter(watched, event);
}

void ValueText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ValueText::realign()
{
    const bool wide = ui_kit::PropertyListTile::isWideWindow(window()->width());
    setAlignment((wide ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void ValueText::elide()
{
    if (!m_oneLine)
        return;
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()));
    if (shown != text())
        setText(shown);
}

ColorDot::ColorDot(QColor color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setObjectName("propertyColorDot");
    setFixedSize(sizeHint());
}

void ColorDot::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ColorDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = m_color;
    border.setAlpha(150);
    painter.setPen(QPen(border, 1));
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace property_editing::detail
