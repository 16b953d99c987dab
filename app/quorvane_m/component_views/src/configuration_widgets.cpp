#include "configuration_widgets.h"

#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace component_views::detail {

AnchoredPanel::AnchoredPanel(QWidget* anchor, QWidget* content, int maxHeight, bool matchWidth)
    : QFrame(anchor->window()), m_anchor(anchor), m_content(content), m_maxHeight(maxHeight),
      m_matchWidth(matchWidth)
{
    setObjectName("ConfigurationPanel");
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(
        QStringLiteral("#ConfigurationPanel { background: %1; border: 1px solid %2; "
                       "border-radius: 4px; }")
            .arg(ui_kit::colors::surface.name(), ui_kit::colors::divider.name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
    hide();
}

AnchoredPanel::~AnchoredPanel()
{
    follow(false);
}

void AnchoredPanel::popUp()
{
    if (!m_anchor)
        return;
    // The anchor may have moved into another window since the panel was made.
    if (QWidget* window = m_anchor->window(); parentWidget() != window)
        setParent(window);
    follow(true);
    place();
    show();
    raise();
}

void AnchoredPanel::hideEvent(QHideEvent* event)
{
    // Hidden, it watches nothing.
    follow(false);
    QFrame::hideEvent(event);
}

void AnchoredPanel::place()
{
    if (!m_anchor || !parentWidget())
        return;
    QWidget* window = parentWidget();
    const QPoint at = m_anchor->mapTo(window, QPoint(0, m_anchor->height()));
    const QSize wanted = wantedSize();
    const int width = m_matchWidth ? m_anchor->width() : std::max(wanted.width(), 160);
    const int room = std::max(ui_kit::kTouchTarget, window->height() - at.y() - 4);
    const int height = std::min({wanted.height(), m_maxHeight, room});
    const int x = std::clamp(at.x(), 0, std::max(0, window->width() - width));
    setGeometry(x, at.y() + 2, width, height);
}

QSize AnchoredPanel::wantedSize() const
{
    // A scroll area keeps the first size hint of its content for good (a list
    // made or grown since would open at that height), and the panel's own hint
    // takes at least the area's scroll bars: ask the content itself, with the
    // panel's border and margins and the area's frame around it.
    auto* scroll = qobject_cast<QScrollArea*>(m_content);
    if (!scroll || !scroll->widget())
        return sizeHint();
    const QMargins around = contentsMargins() + layout()->contentsMargins();
    const int frame = 2 * scroll->frameWidth();
    return scroll->widget()->sizeHint() +
           QSize(around.left() + around.right() + frame, around.top() + around.bottom() + frame);
}

void AnchoredPanel::follow(bool on)
{
    for (const auto& watched : m_watched)
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    qApp->removeEventFilter(this);
    if (!on)
        return;
    // The anchor moves with every widget above it (a scrolled page, a resized window).
    for (QWidget* widget = m_anchor; widget; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.emplace_back(widget);
        if (widget->isWindow())
            break;
    }
    qApp->installEventFilter(this);
}

bool AnchoredPanel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (isVisible() && watched != qApp && watched->isWidgetType())
            place();
        break;
    case QEvent::Hide:
        if (watched == m_anchor.data())
            hide();
        break;
    case QEvent::MouseButtonPress:
        // By place, not by receiver: a press travels up through the parents.
        if (isVisible() && onOutsidePress && watched->isWidgetType()) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            const auto covers = [&at](const QWidget* widget) {
                return widget && widget->isVisible() &&
                       QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(at);
            };
            if (!covers(this) && !covers(opener))
                onOutsidePress();
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

WrapRow::WrapRow(QWidget* parent, int gap) : QLayout(parent), m_gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapRow::~WrapRow()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapRow::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
}

QLayoutItem* WrapRow::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
}

QLayoutItem* WrapRow::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[std::size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

int WrapRow::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrapRow::sizeHint() const
{
    return minimumSize();
}

QSize WrapRow::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    return size;
}

void WrapRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapRow::arrange(const QRect& rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        if (x > rect.x() && x + size.width() > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_gap;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight - rect.y();
}

QIcon configurationGlyph(const QString& glyph, const QColor& color, int size)
{
    QPixmap picture(size * 2, size * 2);
    picture.setDevicePixelRatio(2.0);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(ui_kit::iconFont(size));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return QIcon(picture);
}

} // namespace component_views::detail
