#pragma once

// The dots under the pager: one per view (the page for a new view has none),
// the active one white and stretching towards its neighbour while a swipe is
// under way, on a dark strip the width of the page.

#include <QWidget>

namespace live_views {

class LivePageController;

class PageDots : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideAbove = 900;
    // The widest window without the view row's previous and next buttons.
    static constexpr int kNarrowUpTo = 500;
    static constexpr int kSpacing = 8;
    static constexpr int kPadding = 6;

    explicit PageDots(LivePageController& controller, QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    // 16 in a window wider than 900, else 10.
    int dotSize() const;
    // Where the active indicator is drawn, in this widget's coordinates.
    QRectF activeRect() const;
    QRectF dotRect(int index) const;
    // Whether taps may switch views (the operator may switch them).
    void setTappable(bool tappable) { m_tappable = tappable; }
    // Taps switch views: allowed, and no previous and next buttons.
    bool respondsToTaps() const;
    // The dot nearest to `x`, or -1 without dots.
    int dotNearest(double x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    LivePageController& m_controller;
    int m_count = 0;
    bool m_tappable = false;
    bool m_pressed = false;
};

} // namespace live_views
