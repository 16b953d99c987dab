#pragma once

// Keeps a scroll area where the operator left it while its content is drawn
// again: the vertical position, and the focus, which is parked on the area
// while its widget goes (a hidden focus widget hands the focus on, and the
// area would scroll to whoever takes it) and given back afterwards to the new
// widget of the same object name.
//
// The position outlives the redraw: once kept, the area holds the value the
// operator (or a program) last scrolled to. Content that is shorter for a
// while (a card hidden until its next poll, the old widgets gone before the
// new ones are laid out) only limits the value, and the held value comes
// back when the content is long enough again.

#include <QPointer>
#include <QString>

class QScrollArea;
class QWidget;

namespace ui_kit {

class ScrollKeeper
{
public:
    explicit ScrollKeeper(QScrollArea* area);
    ~ScrollKeeper();
    ScrollKeeper(const ScrollKeeper&) = delete;
    ScrollKeeper& operator=(const ScrollKeeper&) = delete;

    // Puts the position (and the focus) back now and once more after the
    // layouts of the new content have settled.
    static void restore(QScrollArea* area, int value, const QString& focusName);

private:
    QPointer<QScrollArea> m_area;
    int m_value = 0;
    QString m_focusName;
};

} // namespace ui_kit
