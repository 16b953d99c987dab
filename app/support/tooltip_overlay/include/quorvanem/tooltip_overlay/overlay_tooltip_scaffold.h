#pragma once

// Wraps a page for its walkthrough: once the start condition answers yes, it
// plays the page's registered steps in the order of their display index. The
// shown step's widget stays clear in a dimmed layer, ringed in its colour,
// with its bubble beside it; moving between steps animates over 500 ms. A page
// that is gone before its condition answers starts nothing. The shown step is
// scrolled into view and its bubble kept inside the scaffold, on the side of
// the widget where it fits, also when the page moves the widget later. While
// the page shows another body in place of the shown step's widget, the step
// waits unseen (no bubble, no dimming) and comes back when the widget does.

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

class QVariantAnimation;

namespace tooltip_overlay {

class OverlayTooltipItem;
class TooltipController;

class OverlayTooltipScaffold : public QWidget
{
    Q_OBJECT

public:
    using PageBuilder = std::function<QWidget*(QWidget* parent)>;
    using StartCondition = std::function<QCoro::Task<bool>()>;

    static constexpr int kAnimationMs = 500;

    // `overlay` is the dimming drawn behind the highlighted widget. The
    // condition is asked from the event loop after construction, and again at
    // `stepsAdded` while no step has played yet.
    OverlayTooltipScaffold(PageBuilder page, TooltipController& controller, QColor overlay,
                           StartCondition startWhen, QWidget* parent = nullptr);
    ~OverlayTooltipScaffold() override;

    QWidget* page() const { return m_page; }
    // The page's steps in play order (those of widgets it took away left out).
    std::vector<OverlayTooltipItem*> items() const;
    OverlayTooltipItem* currentItem() const { return m_current; }
    QWidget* bubble() const { return m_bubble; }
    QWidget* layer() const;
    bool isAnimating() const;
    // The page registered steps after it was wrapped (a page built before its
    // content exists), or shows them again: the walkthrough starts now if it
    // has not played yet, else the shown step finds its widget again.
    void stepsAdded();
    bool hasStarted() const { return m_started; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Layer;
    friend class Layer;

    QCoro::Task<> askAndStart();
    void showStep(int index);
    void clear();
    void placeBubble();
    // The shown widget's part inside the scaffold and every clipping parent.
    QRectF targetRect() const;
    // Scrolls each scroll area holding the shown widget so that it is in view.
    void revealTarget();
    // Follows the shown widget and its parents as they move or change size.
    void watchTarget();
    void unwatchTarget();
    // Places the bubble once the page has settled, on the shown step's widget
    // as the page has it now.
    void placeSoon();
    void followStep();

    QWidget* m_page = nullptr;
    QPointer<TooltipController> m_controller;
    QColor m_overlay;
    StartCondition m_startWhen;
    Layer* m_layer = nullptr;
    QPointer<OverlayTooltipItem> m_current;
    QPointer<QWidget> m_bubble;
    QVariantAnimation* m_animation;
    QRectF m_from;
    double m_progress = 1.0;
    std::vector<QPointer<QWidget>> m_watched;
    QMetaObject::Connection m_currentGone;
    bool m_asking = false;
    bool m_started = false;
    bool m_placePending = false;
};

} // namespace tooltip_overlay
