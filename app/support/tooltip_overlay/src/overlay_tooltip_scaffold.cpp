#include "quorvanem/tooltip_overlay/overlay_tooltip_scaffold.h"

#include "quorvanem/tooltip_overlay/overlay_tooltip_item.h"
#include "quorvanem/tooltip_overlay/tooltip_controller.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace tooltip_overlay {

namespace {
constexpr int kPadding = 4;
constexpr int kGap = 12;
constexpr int kEdge = 8;

// A widget its page took away: hidden on purpose (an old card waiting to be
// deleted, the other body of a stack), not merely not shown yet.
bool isDropped(const QWidget* widget, const QWidget* page)
{
    for (const QWidget* shown = widget; shown && shown != page; shown = shown->parentWidget())
        if (shown->isHidden() && shown->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    return false;
}

QRectF lerp(const QRectF& from, const QRectF& to, double t)
{
    if (from.isEmpty())
        return to;
    return {from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
            from.width() + (to.width() - from.width()) * t,
            from.height() + (to.height() - from.height()) * t};
}
} // namespace

// The dimmed layer over the page with a clear ring around the shown step.
class OverlayTooltipScaffold::Layer : public QWidget
{
public:
    explicit Layer(OverlayTooltipScaffold* scaffold) : QWidget(scaffold), m_scaffold(scaffold)
    {
        setObjectName("OverlayTooltipLayer");
        hide();
    }

    QRectF hole() const
    {
        return lerp(m_scaffold->m_from, m_scaffold->targetRect(), m_scaffold->m_progress);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF clear = hole();
        QPainterPath dim;
        dim.addRect(rect());
        QPainterPath ring;
        ring.addRoundedRect(clear, 8, 8);
        QColor overlay = m_scaffold->m_overlay;
        if (m_scaffold->m_from.isEmpty())
            overlay.setAlphaF(overlay.alphaF() * m_scaffold->m_progress);
        painter.fillPath(dim.subtracted(ring), overlay);
        if (m_scaffold->m_current) {
            painter.setPen(QPen(m_scaffold->m_current->highlight(), 2));
            painter.drawPath(ring);
        }
    }
    // The page is out of reach while a step is shown.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    OverlayTooltipScaffold* m_scaffold;
};

OverlayTooltipScaffold::OverlayTooltipScaffold(PageBuilder page, TooltipController& controller,
                                               QColor overlay, StartCondition startWhen,
                                               QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_overlay(std::move(overlay)),
      m_startWhen(std::move(startWhen)), m_animation(new QVariantAnimation(this))
{
    setObjectName("OverlayTooltipScaffold");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_page = page ? page(this) : new QWidget(this);
    column->addWidget(m_page);
    m_layer = new Layer(this);

    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        if (m_bubble)
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_bubble->graphicsEffect()))
                effect->setOpacity(m_progress);
        m_layer->update();
    });

    connect(&controller, &TooltipController::stepChanged, this, &OverlayTooltipScaffold::showStep);
    connect(&controller, &TooltipController::dismissed, this, &OverlayTooltipScaffold::clear);
    QTimer::singleShot(0, this, [this] { askAndStart(); });
}

OverlayTooltipScaffold::~OverlayTooltipScaffold()
{
    unwatchTarget();
}

std::vector<OverlayTooltipItem*> OverlayTooltipScaffold::items() const
{
    std::vector<OverlayTooltipItem*> steps;
    for (OverlayTooltipItem* item : m_page->findChildren<OverlayTooltipItem*>())
        if (item->element() && !isDropped(item->element(), m_page))
            steps.push_back(item);
    std::stable_sort(steps.begin(), steps.end(), [](const auto* a, const auto* b) {
        return a->displayIndex() < b->displayIndex();
    });
    return steps;
}

QWidget* OverlayTooltipScaffold::layer() const
{
    return m_layer;
}

bool OverlayTooltipScaffold::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void OverlayTooltipScaffold::stepsAdded()
{
    if (m_started) {
        // A page drawn again: the shown step is now another widget.
        placeSoon();
        return;
    }
    if (m_asking || m_started || !m_controller || items().empty())
        return;
    askAndStart();
}

QCoro::Task<> OverlayTooltipScaffold::askAndStart()
{
    if (m_asking || m_started)
        co_return;
    QPointer<OverlayTooltipScaffold> self(this);
    m_asking = true;
    // The frame keeps its own copy: the scaffold may go while the answer is awaited.
    const StartCondition condition = m_startWhen;
    bool start = false;
    try {
        start = condition ? co_await condition() : true;
    } catch (...) {
        // A condition that cannot answer says no.
        start = false;
    }
    if (!self)
        co_return;
    m_asking = false;
    if (!start || !m_controller)
        co_return;
    const auto steps = items();
    m_controller->setPlayCount(static_cast<int>(steps.size()));
    if (steps.empty())
        co_return;
    m_started = true;
    if (!m_controller->isPlaying())
        m_controller->start(0);
}

void OverlayTooltipScaffold::showStep(int index)
{
    const auto steps = items();
    if (index < 0 || index >= static_cast<int>(steps.size()) || !m_controller) {
        clear();
        return;
    }
    m_from = m_layer->isVisible() ? m_layer->hole() : QRectF();
    unwatchTarget();
    m_current = steps[static_cast<size_t>(index)];
    revealTarget();
    watchTarget();
    if (m_bubble) {
        // The old bubble's button may be what asked for this step.
        m_bubble->hide();
        m_bubble->deleteLater();
    }
    m_bubble = m_current->buildBubble(*m_controller);
    m_layer->setGeometry(rect());
    m_layer->show();
    m_layer->raise();
    if (m_bubble) {
        m_bubble->setParent(m_layer);
        m_bubble->setGraphicsEffect(new QGraphicsOpacityEffect(m_bubble));
        m_bubble->show();
    }
    m_progress = 0.0;
    m_animation->stop();
    m_animation->start();
    placeBubble();
}

void OverlayTooltipScaffold::clear()
{
    m_animation->stop();
    unwatchTarget();
    m_current = nullptr;
    if (m_bubble) {
        m_bubble->hide();
        m_bubble->deleteLater();
    }
    m_bubble = nullptr;
    m_from = QRectF();
    m_layer->hide();
}

QRectF OverlayTooltipScaffold::targetRect() const
{
    if (!m_current || !m_current->element())
        return {};
    QWidget* element = m_current->element();
    QRectF box = QRectF(QRect(element->mapTo(this, QPoint(0, 0)), element->size()))
                     .adjusted(-kPadding, -kPadding, kPadding, kPadding);
    // Only the part a scroll area shows counts: the rest is not on screen.
    for (QWidget* parent = element->parentWidget(); parent && parent != this;
         parent = parent->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
            const QWidget* viewport = area->viewport();
            box &= QRectF(QRect(viewport->mapTo(this, QPoint(0, 0)), viewport->size()));
        }
    return box & QRectF(rect());
}

void OverlayTooltipScaffold::revealTarget()
{
    if (!m_current || !m_current->element())
        return;
    QWidget* element = m_current->element();
    // Innermost first, so that an outer area then brings the inner one in.
    // Only up or down: a list never moves sideways for its walkthrough.
    for (QWidget* parent = element->parentWidget(); parent && parent != this;
         parent = parent->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(parent);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(element))
            continue;
        QScrollBar* bar = area->verticalScrollBar();
        const int margin = kPadding + 2;
        const int top = element->mapTo(area->widget(), QPoint(0, 0)).y() - margin;
        const int bottom = top + element->height() + 2 * margin;
        const int shown = area->viewport()->height();
        if (top < bar->value())
            bar->setValue(top);
        else if (bottom > bar->value() + shown)
            bar->setValue(std::min(top, bottom - shown));
    }
}

void OverlayTooltipScaffold::watchTarget()
{
    if (!m_current || !m_current->element())
        return;
    for (QWidget* watched = m_current->element(); watched && watched != this;
         watched = watched->parentWidget()) {
        watched->installEventFilter(this);
        m_watched.emplace_back(watched);
    }
    m_currentGone = connect(m_current, &QObject::destroyed, this, [this] { placeSoon(); });
}

void OverlayTooltipScaffold::unwatchTarget()
{
    for (const QPointer<QWidget>& watched : m_watched)
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    disconnect(m_currentGone);
}

bool OverlayTooltipScaffold::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        placeSoon();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayTooltipScaffold::placeSoon()
{
    if (m_placePending)
        return;
    m_placePending = true;
    QTimer::singleShot(0, this, [this] { followStep(); });
}

void OverlayTooltipScaffold::followStep()
{
    m_placePending = false;
    if (!m_controller || !m_controller->isPlaying() || !m_bubble)
        return;
    OverlayTooltipItem* shown = m_current;
    if (!shown || isDropped(shown->element(), m_page)) {
        // The page drew its steps again: the same step on its new widget.
        const auto steps = items();
        const int index = m_controller->currentIndex();
        OverlayTooltipItem* again =
            index < static_cast<int>(steps.size()) ? steps[static_cast<size_t>(index)] : nullptr;
        // None shown: the page took the step's widget away for now (another body
        // in front). The widget is still followed, so that its showing brings
        // the step back (or the page's `stepsAdded` does, for one drawn anew).
        if (again || !shown) {
            unwatchTarget();
            m_current = again;
            watchTarget();
        }
    }
    const bool away = !m_current || isDropped(m_current->element(), m_page);
    m_layer->setVisible(!away);
    if (away)
        return;
    m_layer->raise();
    revealTarget();
    placeBubble();
    m_layer->update();
}

void OverlayTooltipScaffold::placeBubble()
{
    if (!m_bubble || !m_current)
        return;
    const QRectF target = targetRect();
    const int room = std::max(0, height() - 2 * kEdge);
    const int w = std::min(std::max(m_bubble->sizeHint().width(), m_bubble->minimumWidth()),
                           width() - 2 * kEdge);
    const int h = std::min(m_bubble->hasHeightForWidth() ? m_bubble->heightForWidth(w)
                                                         : m_bubble->sizeHint().height(),
                           room);
    int x = m_current->horizontal() == TooltipHorizontalPosition::centre
                ? static_cast<int>(target.center().x()) - w / 2
                : static_cast<int>(target.left()) + kPadding;
    x = std::clamp(x, kEdge, std::max(kEdge, width() - w - kEdge));
    const int below = static_cast<int>(target.bottom()) + kGap;
    const int above = static_cast<int>(target.top()) - kGap - h;
    const bool fitsBelow = below + h <= height() - kEdge;
    const bool fitsAbove = above >= kEdge;
    const bool wantsBelow = m_current->vertical() == TooltipVerticalPosition::bottom;
    int y = wantsBelow ? below : above;
    // The other side when only that one fits; where neither does, the roomier
    // side, pushed back inside the page (over the widget's edge if need be).
    if (wantsBelow ? !fitsBelow && fitsAbove : !fitsAbove && fitsBelow)
        y = wantsBelow ? above : below;
    else if (!fitsBelow && !fitsAbove)
        y = height() - static_cast<int>(target.bottom()) >= static_cast<int>(target.top()) ? below
                                                                                           : above;
    y = std::clamp(y, kEdge, std::max(kEdge, height() - h - kEdge));
    m_bubble->setGeometry(x, y, w, h);
}

void OverlayTooltipScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_layer->setGeometry(rect());
    placeBubble();
    // The page lays itself out for the new size first.
    placeSoon();
}

void OverlayTooltipScaffold::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A step that began while the page was hidden was placed on no real size.
    placeSoon();
}

} // namespace tooltip_overlay
