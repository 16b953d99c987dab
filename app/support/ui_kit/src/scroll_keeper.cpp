#include "quorvanem/ui_kit/scroll_keeper.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace ui_kit {

namespace {

void putBack(QScrollArea& area, int value, const QString& focusName)
{
    if (QWidget* content = area.widget())
        if (QLayout* layout = content->layout())
            layout->activate();
    area.verticalScrollBar()->setValue(value);
    if (focusName.isEmpty() || !area.widget())
        return;
    // Only while the focus is still parked: the operator may have moved it meanwhile.
    if (area.window()->focusWidget() != &area)
        return;
    for (QWidget* candidate : area.widget()->findChildren<QWidget*>(focusName))
        if (candidate->isVisibleTo(area.widget()) && candidate->focusPolicy() != Qt::NoFocus) {
            candidate->setFocus(Qt::OtherFocusReason);
            break;
        }
}

} // namespace

ScrollKeeper::ScrollKeeper(QScrollArea* area) : m_area(area)
{
    if (!area)
        return;
    m_value = area->verticalScrollBar()->value();
    // The window's focus widget: the window need not be the active one.
    QWidget* focused = area->window()->focusWidget();
    if (focused && area->widget() && area->widget()->isAncestorOf(focused)) {
        m_focusName = focused->objectName();
        area->setFocus(Qt::OtherFocusReason);
    }
}

ScrollKeeper::~ScrollKeeper()
{
    if (m_area)
        restore(m_area, m_value, m_focusName);
}

void ScrollKeeper::restore(QScrollArea* area, int value, const QString& focusName)
{
    putBack(*area, value, focusName);
    const QPointer<QScrollArea> later(area);
    QTimer::singleShot(0, area, [later, value, focusName] {
        if (later)
            putBack(*later, value, focusName);
    });
}

} // namespace ui_kit
