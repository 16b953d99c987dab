#include "quorvanem/ui_kit/title_card.h"

#include "quorvanem/ui_kit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ui_kit {

namespace {

// A rectangle with only the named corners curved.
QPainterPath roundedPath(const QRectF& rect, bool top, bool bottom, qreal radius)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, radius, radius);
    const qreal half = rect.height() / 2;
    if (!top)
        path.addRect(QRectF(rect.left(), rect.top(), rect.width(), std::min(radius, half)));
    if (!bottom)
        path.addRect(QRectF(rect.left(), rect.bottom() - std::min(radius, half), rect.width(),
                            std::min(radius, half)));
    return path.simplified();
}

} // namespace

TitleCard::TitleCard(QWidget* title, QWidget* body, QWidget* parent)
    : QWidget(parent), m_title(title), m_body(body)
{
    setObjectName("TitleCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title->setParent(this);
    m_title->setAttribute(Qt::WA_TranslucentBackground);
    column->addWidget(m_title);
    if (m_body) {
        m_body->setParent(this);
        column->addWidget(m_body);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void TitleCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF header(m_title->geometry());
    painter.setBrush(QColor::fromRgba(0xFF2F2F2F));
    painter.drawPath(
        roundedPath(QRectF(0, 0, width(), header.bottom() + 1), true, !m_body, kRadius));
    if (m_body) {
        const qreal top = header.bottom() + 1;
        painter.setBrush(colors::card);
        painter.drawPath(
            roundedPath(QRectF(0, top, width(), height() - top), false, true, kRadius));
    }
}

} // namespace ui_kit
