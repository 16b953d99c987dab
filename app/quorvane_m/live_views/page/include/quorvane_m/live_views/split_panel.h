#pragma once

// One level of a view's split tree on screen: its areas side by side or
// stacked, each as long as its share of the level's flexes, with a 20 px
// divider between two areas. Dragging a divider changes the two flexes beside
// it in the level's controller as the pointer moves; the release reports it.
// A fixed panel draws no dividers and cannot be resized.

#include "quorvane_m/live_views/control_layout.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace live_views {

class SplitPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDividerThickness = 20;

    // One child per area of `controller`, in order; the panel owns them.
    SplitPanel(SplitControllerRef controller, std::vector<QWidget*> children, bool resizable,
               std::function<void()> resized, QWidget* parent = nullptr);

    const SplitControllerRef& controller() const { return m_controller; }
    bool isResizable() const { return m_resizable; }
    const std::vector<QPointer<QWidget>>& children() const { return m_children; }
    // The rectangle of divider `index` (between area index and index + 1).
    QRect dividerRect(int index) const;
    // The area rectangles as laid out now.
    std::vector<QRect> areaRects() const;
    bool isDragging() const { return m_drag.has_value(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Drag
    {
        int divider = 0;
        int pressAt = 0;
        double firstLength = 0.0;
        double secondLength = 0.0;
        double firstFlex = 0.0;
        double secondFlex = 0.0;
    };

    bool horizontal() const;
    int length() const;
    std::vector<double> lengths() const;
    void relayout();
    int dividerAt(const QPoint& point) const;

    SplitControllerRef m_controller;
    std::vector<QPointer<QWidget>> m_children;
    bool m_resizable;
    std::function<void()> m_resized;
    std::optional<Drag> m_drag;
};

} // namespace live_views
