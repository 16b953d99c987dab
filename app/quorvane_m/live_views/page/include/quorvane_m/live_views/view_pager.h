#pragma once

// A horizontal pager of full-size pages: a drag follows the pointer, a release
// settles on a page, a jump goes there at once. Only the pages next to the
// position exist (the current one and one on each side); the others are built
// when a swipe reaches them and deleted when it leaves them.
//
// A drag starts from presses that no page content took, so the controls of a
// page keep their own gestures.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>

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
};

} // namespace live_views
