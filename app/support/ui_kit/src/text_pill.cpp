#include "quorvanem/ui_kit/text_pill.h"

#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ui_kit {

TextPill::TextPill(const QString& text, const TextPillStyle& style, const QString& icon,
                   QWidget* parent)
    : QWidget(parent), m_style(style)
{
    setObjectName("TextPill");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(style.fontSize / 2 + 4, 2, style.fontSize / 2 + 4, 2);
    row->setSpacing(4);
    const QString color = "color: " + style.textColor.name(QColor::HexArgb);
    if (!icon.isEmpty()) {
        m_icon = new QLabel(icon, this);
        m_icon->setFont(iconFont(style.fontSize + 2));
        m_icon->setStyleSheet(color);
        row->addWidget(m_icon);
    }
    if (icon.isEmpty() || !text.isEmpty()) {
        m_text = new QLabel(text, this);
        QFont font = m_text->font();
        font.setPixelSize(style.fontSize);
        m_text->setFont(font);
        m_text->setStyleSheet(color);
        row->addWidget(m_text);
    }
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

void TextPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style.border)
        painter.setPen(QPen(*m_style.border, 1));
    else
        painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.background);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

} // namespace ui_kit
