// A hold on a movable box starts its drag, unless the widget under the finger
// keeps its hold for itself (a paused recorder's plot showing the cursor).

#include "quorvane/chart/gestures.h"
#include "quorvane_m/live_views/drag_session.h"
#include "quorvane_m/live_views/movable_box.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace live_views {
namespace {

void press(QWidget& widget, QEvent::Type type)
{
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(MovableBoxHold, APlotThatClaimsTheHoldKeepsItFromTheTileDrag)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* plot = new QWidget(content);
    plot->setMinimumSize(200, 120);
    layout->addWidget(plot);
    plot->setProperty(chart::kClaimsLongPressProperty, true);
    MovableBox box(nullptr, QStringLiteral("a"), content, {}, false);
    box.resize(300, 200);
    box.setAttribute(Qt::WA_DontShowOnScreen);
    box.show();
    QApplication::processEvents();

    bool dragged = false;
    QObject::connect(&DragSession::instance(), &DragSession::started, &box,
                     [&] { dragged = true; });
    press(*plot, QEvent::MouseButtonPress);
    // Three times the hold: the drag would have started by then.
    EXPECT_FALSE(QTest::qWaitFor([&] { return dragged; }, 3 * MovableBox::kLongPressMs));
    press(*plot, QEvent::MouseButtonRelease);
    EXPECT_FALSE(DragSession::instance().isActive());
}

} // namespace
} // namespace live_views
