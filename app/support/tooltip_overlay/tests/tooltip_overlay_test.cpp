#include "quorvane/testing/widget_grab.h"
#include "quorvanem/tooltip_overlay/overlay_tooltip_item.h"
#include "quorvanem/tooltip_overlay/overlay_tooltip_scaffold.h"
#include "quorvanem/tooltip_overlay/tooltip_controller.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

namespace {

using namespace tooltip_overlay;

// Holds a start condition's answer back until the test opens it.
class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

void settle()
{
    testing_support::drainEvents();
}

TEST(TooltipControllerTest, StepsForwardBackAndEndsAfterTheLast)
{
    TooltipController controller;
    QSignalSpy ended(&controller, &TooltipController::dismissed);
    controller.start(0);
    EXPECT_FALSE(controller.isPlaying()); // nothing registered yet
    controller.setPlayCount(3);
    controller.start(5);
    EXPECT_FALSE(controller.isPlaying());
    controller.start(1);
    EXPECT_EQ(controller.currentIndex(), 1);
    controller.previous();
    controller.previous();
    EXPECT_EQ(controller.currentIndex(), 0);
    controller.next();
    controller.next();
    EXPECT_TRUE(controller.isLast());
    controller.next();
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_EQ(ended.count(), 1);
    controller.dismiss();
    EXPECT_EQ(ended.count(), 1);
}

QWidget* bubble(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet("background: white; color: black; padding: 8px; font-size: 14px");
    return label;
}

// Three buttons whose steps are registered in the order 2, 0, 1.
QWidget* page(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setStyleSheet("background: #121212; color: white");
    auto* column = new QVBoxLayout(widget);
    for (const int index : {2, 0, 1}) {
        auto* button = new QPushButton(QString("Step %1").arg(index), widget);
        button->setObjectName(QString("step_%1").arg(index));
        column->addWidget(button);
        new OverlayTooltipItem(button, index, [index](TooltipController&) {
            return bubble(QString("Bubble %1").arg(index));
        });
    }
    column->addStretch(1);
    return widget;
}

TEST(OverlayTooltipScaffoldTest, PlaysTheStepsByDisplayIndex)
{
    TooltipController controller;
    OverlayTooltipScaffold scaffold(page, controller, QColor(0, 0, 0, 180),
                                    []() -> QCoro::Task<bool> { co_return true; });
    scaffold.resize(400, 300);
    scaffold.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isPlaying(); }, 20000));
    EXPECT_EQ(controller.playCount(), 3);
    std::vector<QString> played;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(scaffold.currentItem(), nullptr);
        played.push_back(scaffold.currentItem()->element()->objectName());
        EXPECT_TRUE(scaffold.isAnimating());
        EXPECT_TRUE(scaffold.layer()->isVisible());
        if (i == 1) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !scaffold.isAnimating(); }, 20000));
            // Below the widget, lined up with it.
            const QRect element(scaffold.currentItem()->element()->mapTo(&scaffold, QPoint()),
                                scaffold.currentItem()->element()->size());
            EXPECT_GT(scaffold.bubble()->y(), element.bottom());
            EXPECT_EQ(scaffold.bubble()->x(), element.left());
            testing_support::grabWidgetToPng(scaffold, "tooltip_overlay_step");
        }
        controller.next();
    }
    EXPECT_EQ(played, (std::vector<QString>{"step_0", "step_1", "step_2"}));
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_FALSE(scaffold.layer()->isVisible());
    settle();
}

TEST(OverlayTooltipScaffoldTest, ANoFromTheConditionStartsNothing)
{
    TooltipController controller;
    OverlayTooltipScaffold scaffold(page, controller, QColor(0, 0, 0, 180),
                                    []() -> QCoro::Task<bool> { co_return false; });
    scaffold.show();
    settle();
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_FALSE(scaffold.layer()->isVisible());
}

TEST(OverlayTooltipScaffoldTest, APageGoneBeforeItsConditionAnswersStartsNothing)
{
    TooltipController controller;
    Gate gate;
    bool asked = false;
    auto* scaffold = new OverlayTooltipScaffold(page, controller, QColor(0, 0, 0, 180),
                                                [&gate, &asked]() -> QCoro::Task<bool> {
                                                    asked = true;
                                                    co_await qCoro(&gate, &Gate::opened);
                                                    co_return true;
                                                });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 20000));
    delete scaffold;
    emit gate.opened();
    settle();
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_EQ(controller.playCount(), 0);
}

} // namespace

#include "tooltip_overlay_test.moc"
