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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LivePageController& m_controller;
    int m_count = 0;
};

} // namespace live_views
