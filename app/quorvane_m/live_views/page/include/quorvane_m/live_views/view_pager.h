#pragma once

// A horizontal pager of full-size pages: a drag follows the pointer, a release
// settles on a page, a jump goes there at once. Only the pages next to the
// position exist (the current one and one on each side); the others are built
// when a swipe reaches them and deleted when it leaves them.
//
// A drag starts from presses that no page content took, so the controls of a
// page keep their own gestures; a press that a page's content took (a chart,
// a map) still becomes a swipe when it first leaves the drag slop clearly
// sideways and soon after the press: the pager then ends the content's
// gesture and follows the pointer itself. Controls that drag sideways
// themselves (sliders, text, split dividers, and content that carries the
// sideways-drags mark while its drags do something: a paused chart, a map moved
// off its track) keep their presses.

#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class QTouchEvent;
class QVariantAnimation;

namespace live_views {

class LivePageController;

class ViewPager : public QWidget
{
    Q_OBJECT

public:
    // (index, parent) -> the page; the pager owns it.
    using PageBuilder = std::function<QWidget*(int index, QWidget* parent)>;
    // What a page shows; a page whose identity changed is built again.
    using PageIdentity = std::function<QString(int index)>;

    static constexpr int kSettleMs = 250;
    // A press held this long before it moves belongs to the page's own long
    // press (a box drag, a chart's cursor), never to a swipe.
    static constexpr quint64 kHoldMs = 500;

    explicit ViewPager(LivePageController& controller, QWidget* parent = nullptr);
    ~ViewPager() override;

    // The pages from now on; built pages keep their widgets unless their
    // identity changed or they are past the new count.
    void setPages(int count, PageBuilder builder, PageIdentity identity);
    // Drops every page: they are all built again.
    void reset();
    int pageCount() const { return m_count; }

    void setSwipeEnabled(bool enabled);
    bool isSwipeEnabled() const { return m_swipeEnabled; }

    double position() const { return m_position; }
    // The built page at `index`, or null.
    QWidget* pageAt(int index) const;
    std::vector<int> builtPages() const;
    bool isDragging() const { return m_dragging; }
    bool isSettling() const;

    // Immediate; limited to the pages.
    void jumpTo(int page);
    // Animated, as after a release.
    void animateTo(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Built
    {
        QPointer<QWidget> widget;
        QString identity;
    };

    void setPosition(double position);
    double clamped(double position) const;
    void ensurePages();
    void layoutPages();
    void dropPage(int index);
    void stopSettling();
    void cancelPress();
    int settleTarget(double velocity) const;

    // The pointer's steps, from a press on the pager or a claimed one.
    void beginPress(QPointF at);
    void followPointer(QPointF at);
    void releasePointer();

    // A press that a page's content took, watched until it leaves the slop.
    struct ChildPress
    {
        QPointF pressGlobal;
        // The press event's own time (ms), which it keeps on its way up the
        // parents.
        quint64 timestamp = 0;
        bool touch = false;
        int touchId = -1;
    };
    bool filterMouse(QWidget* receiver, QMouseEvent* event);
    bool filterTouch(QWidget* receiver, QTouchEvent* event);
    bool keepsSidewaysDrags(QWidget* receiver, QPoint at) const;
    bool trackChildPointer(QWidget* receiver, QPointF global, quint64 timestamp);
    bool endChildPointer();
    void cancelChildGesture(QWidget* receiver, bool touch);

    // The navigation page owns the controller and may let it go before its pages.
    QPointer<LivePageController> m_controller;
    PageBuilder m_builder;
    PageIdentity m_identity;
    std::map<int, Built> m_pages;
    int m_count = 0;
    double m_position = 0.0;
    bool m_swipeEnabled = true;

    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPoint;
    double m_pressPosition = 0.0;
    // The last two pointer samples, for the release's velocity.
    QElapsedTimer m_clock;
    qint64 m_lastAt = 0;
    double m_lastX = 0.0;
    double m_velocity = 0.0;
    QPointer<QVariantAnimation> m_settle;

    std::optional<ChildPress> m_childPress;
    // The drag under way was claimed from a page's content.
    bool m_claimed = false;
    // The content's gesture is being ended; its events pass unwatched.
    bool m_cancelling = false;
};

} // namespace live_views
