#pragma once

// Whether a view page is on screen at all, for the instruments on it: an LED
// stays silent on a hidden page. Outside any page it reads as visible.

#include <QObject>

class QWidget;

namespace instruments {

class ControlWidgetVisibility : public QObject
{
    Q_OBJECT

public:
    // Belongs to `page`; starts visible.
    explicit ControlWidgetVisibility(QWidget* page);

    bool visible() const { return m_visible; }
    // Announces a change, and only a change.
    void setVisible(bool visible);

    // The nearest one around `widget`, or null.
    static ControlWidgetVisibility* nearest(const QWidget* widget);
    // Its flag; true where there is none.
    static bool of(const QWidget* widget);
    // A flag for `page` that follows whether any part of it is on screen.
    static ControlWidgetVisibility* watch(QWidget* page);

Q_SIGNALS:
    void visibleChanged(bool visible);

private:
    bool m_visible = true;
};

} // namespace instruments
