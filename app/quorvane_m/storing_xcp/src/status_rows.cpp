/*
 * Builds the widgets both cards are made of and swaps a card's whole content. A list tile calls
 * blockRows for the first line of a block, then appends labelled lines to the layout of the widget
 * it gets back. The finished list goes to replaceCardContent, which wraps it in a title card and
 * records on the card whether it has anything to draw. Between two swaps the caller's guarded
 * pointer is the only link to the old content.
 */
#include "status_rows.h"

#include "quorvane_m/storing_xcp/storing_card.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/title_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace storing_xcp::detail {

ElidingLabel::ElidingLabel(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(m_full);
    elide();
}

QSize ElidingLabel::sizeHint() const
{
    // Measures the full text, not the cut one the label holds; otherwise a label once cut would
    // ask only for its cut width and never grow back.
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_full) + margins.left() + margins.right() + 8,
            QLabel::sizeHint().height()};
}

QSize ElidingLabel::minimumSizeHint() const
{
    // Room for the ellipsis and a little more lets a layout squeeze the label below the width of
    // its text.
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
    // Cuts from the full text each time, so a label that gets wider shows more again. The width is
    // that inside the margins, which matters for the padded badges.
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width()));
}

BlockRows::BlockRows(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
}

void BlockRows::mousePressEvent(QMouseEvent* event)
{
    // The base class is not called, since it would ignore the press; accepting it makes this
    // widget receive the release too.
    m_pressed = event->button() == Qt::LeftButton;
}

void BlockRows::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap is a left press and a left release that both reach these rows, with the release inside
    // them, so dragging off before letting go cancels it.
    const bool tap = m_pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap && m_onTap)
        m_onTap();
}

BlockRows* blockRows(const QString& kind, const QString& id, const QString& name,
                     const std::function<void(const QString&)>& onTap,
                     const std::function<QWidget*(QWidget* line)>& makeBadge, QWidget* parent)
{
    // The closure holds copies of the callback and the id, so a tap works after the block they
    // came from is gone.
    auto* rows = new BlockRows(
        [onTap, id] {
            if (onTap)
                onTap(id);
        },
        parent);
    // The tiles' lookup by block id searches for this exact name, so the two must change together.
    rows->setObjectName(kind + QStringLiteral("Block:") + id);
    auto* lines = new QVBoxLayout(rows);
    lines->setContentsMargins(0, 4, 0, 4);
    lines->setSpacing(4);

    auto* head = new QWidget(rows);
    auto* headLine = new QHBoxLayout(head);
    headLine->setContentsMargins(0, 0, 0, 0);
    headLine->setSpacing(12);
    auto* label = new ElidingLabel(name, head);
    label->setObjectName(kind + QStringLiteral("BlockName"));
    label->setStyleSheet(
        QStringLiteral("color: white; font-size: 18px; font-weight: 600; background: transparent"));
    // The name takes all the spare width and the badge keeps to its own.
    headLine->addWidget(label, 1);
    headLine->addWidget(makeBadge(head), 0, Qt::AlignRight | Qt::AlignVCenter);
    lines->addWidget(head);
    return rows;
}

void replaceCardContent(QWidget& card, QPointer<QWidget>& content, QWidget* list,
                        const std::function<QWidget*()>& title)
{
    // Deletion waits for the event loop, because the swap may run inside a tap on the old content;
    // hiding it at once keeps old and new from showing together.
    if (content) {
        content->hide();
        content->deleteLater();
    }
    if (!list) {
        // The bottom margin goes as well, so an empty card takes no space of its own.
        content = nullptr;
        card.layout()->setContentsMargins(0, 0, 0, 0);
        card.setProperty(kEmptyCardProperty, true);
        return;
    }
    content = new ui_kit::TitleCard(title(), list, &card);
    card.layout()->setContentsMargins(0, 0, 0, 20);
    card.layout()->addWidget(content);
    // A hidden card shows its children along with itself later.
    if (card.isVisible())
        content->show();
    card.setProperty(kEmptyCardProperty, false);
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
    // The value may come without a parent; from here the row owns it.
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
    // The name is also the selector, so it must be a plain identifier, without the slashes of a
    // block id, and renaming the badge later would lose its style.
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
