#include "status_rows.h"

#include "quorvanem/ui_kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace storing_xcp::detail {

ElidingLabel::ElidingLabel(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(m_full);
    elide();
}

QSize ElidingLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_full) + margins.left() + margins.right() + 8,
            QLabel::sizeHint().height()};
}

QSize ElidingLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 24,
            QLabel::minimumSizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::elide()
{
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width()));
}

BlockRows::BlockRows(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
}

void BlockRows::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void BlockRows::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = m_pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap && m_onTap)
        m_onTap();
}

QWidget* cardTitle(const QString& icon, const QString& title)
{
    auto* row = new QWidget();
    row->setObjectName("StatusCardTitle");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(10);
    auto* glyph = new QLabel(icon, row);
    glyph->setFont(ui_kit::iconFont(26));
    glyph->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    line->addWidget(glyph);
    auto* text = new QLabel(title, row);
    text->setObjectName("StatusCardTitleText");
    text->setStyleSheet(QStringLiteral(
        "color: white; font-size: 23px; font-weight: bold; background: transparent"));
    line->addWidget(text, 1);
    return row;
}

QWidget* labelledLine(const QString& label, QWidget* value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(12);
    auto* name = new QLabel(label, row);
    name->setObjectName("StatusRowLabel");
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; background: transparent")
                            .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    line->addWidget(name, 0);
    line->addStretch(1);
    value->setParent(row);
    // The value gives way to the label when the line is short.
    line->addWidget(value, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

ElidingLabel* valueText(const QString& text, QWidget* parent)
{
    auto* label = new ElidingLabel(text, parent);
    label->setObjectName("StatusRowValue");
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 16px; background: transparent"));
    return label;
}

ElidingLabel* darkBadge(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new ElidingLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(10, 3, 10, 3);
    label->setStyleSheet(QStringLiteral("#%1 { color: white; font-size: 14px; "
                                        "background: #141414; border-radius: 11px; }")
                             .arg(name));
    return label;
}

QWidget* thinDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName("StatusDivider");
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none")
                            .arg(ui_kit::colors::divider.name(QColor::HexArgb)));
    return line;
}

} // namespace storing_xcp::detail
