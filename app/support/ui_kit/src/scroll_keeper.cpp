#include "quorvanem/ui_kit/scroll_keeper.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace ui_kit {

namespace {

constexpr const char* kHeldPositionName = "ui_kit_HeldScrollPosition";

// The value an area was scrolled to, kept through the times its content is
// shorter: a range that shrinks limits the value, one that grows again gives
// the held value back. Any other move of the bar (the operator's, a program's)
// becomes the held value.
class HeldPosition : public QObject
{
public:
    explicit HeldPosition(QScrollArea& area)
        : QObject(&area), m_bar(area.verticalScrollBar()), m_wanted(m_bar->value())
    {
        setObjectName(kHeldPositionName);
        connect(m_bar, &QScrollBar::rangeChanged, this, [this] { apply(); });
        connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
            // A value pushed down to a shorter content's end is no move of its own.
            if (m_applying || (value == m_bar->maximum() && value < m_wanted))
                return;
            m_wanted = value;
        });
    }

    static HeldPosition& of(QScrollArea& area)
    {
        if (auto* held = static_cast<HeldPosition*>(
                area.findChild<QObject*>(kHeldPositionName, Qt::FindDirectChildrenOnly)))
            return *held;
        return *new HeldPosition(area);
    }

    int wanted() const { return m_wanted; }

    void keep(int value)
    {
        m_wanted = value;
        apply();
    }

private:
    void apply()
    {
        m_applying = true;
        m_bar->setValue(std::min(m_wanted, m_bar->maximum()));
        m_applying = false;
    }

    QScrollBar* m_bar;
    int m_wanted;
    bool m_applying = false;
};

void activateContent(QScrollArea& area)
{
    if (QWidget* content = area.widget())
        if (QLayout* layout = content->layout())
            layout->activate();
}

void focusAgain(QScrollArea& area, const QString& focusName)
{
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
    // The held value, not the bar's: an earlier redraw may have left the content
    // shorter for now.
    m_value = HeldPosition::of(*area).wanted();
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
    activateContent(*area);
    HeldPosition::of(*area).keep(value);
    focusAgain(*area, focusName);
    // The new widgets' layouts settle later; the held position follows the range by itself.
    const QPointer<QScrollArea> later(area);
    QTimer::singleShot(0, area, [later, focusName] {
        if (!later)
            return;
        activateContent(*later);
        focusAgain(*later, focusName);
    });
}

} // namespace ui_kit
