#pragma once

// Marks a widget as one walkthrough step: the bubble to show beside it, where
// the bubble goes, the step's place in the play order and the colour of the
// ring around the widget. It lives as a child of the widget, so a page that is
// built again registers its steps again.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace tooltip_overlay {

class TooltipController;

enum class TooltipVerticalPosition
{
    bottom,
    top
};

enum class TooltipHorizontalPosition
{
    // The bubble's left edge lines up with the widget's.
    withWidget,
    centre
};

class OverlayTooltipItem : public QObject
{
    Q_OBJECT

public:
    using BubbleBuilder = std::function<QWidget*(TooltipController& controller)>;

    OverlayTooltipItem(QWidget* element, int displayIndex, BubbleBuilder bubble,
                       TooltipVerticalPosition vertical = TooltipVerticalPosition::bottom,
                       TooltipHorizontalPosition horizontal = TooltipHorizontalPosition::withWidget,
                       QColor highlight = QColor::fromRgba(0xFF2196F3));

    QWidget* element() const { return m_element; }
    int displayIndex() const { return m_displayIndex; }
    QWidget* buildBubble(TooltipController& controller) const { return m_bubble(controller); }
    TooltipVerticalPosition vertical() const { return m_vertical; }
    TooltipHorizontalPosition horizontal() const { return m_horizontal; }
    const QColor& highlight() const { return m_highlight; }

private:
    QWidget* m_element;
    int m_displayIndex;
    BubbleBuilder m_bubble;
    TooltipVerticalPosition m_vertical;
    TooltipHorizontalPosition m_horizontal;
    QColor m_highlight;
};

} // namespace tooltip_overlay
