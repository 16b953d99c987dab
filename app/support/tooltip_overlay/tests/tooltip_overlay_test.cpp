#include "quorvane/testing/widget_grab.h"
#include "quorvanem/tooltip_overlay/overlay_tooltip_item.h"
#include "quorvanem/tooltip_overlay/overlay_tooltip_scaffold.h"
#include "quorvanem/tooltip_overlay/tooltip_controller.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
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

// The steps live on one of the page's two bodies: while the other is in front
// the shown step waits unseen, without its bubble or the dimming, and it comes
// back with its body.
TEST(OverlayTooltipScaffoldTest, AStepWaitsUnseenWhileThePageShowsAnotherBody)
{
    TooltipController controller;
    QStackedWidget* bodies = nullptr;
    OverlayTooltipScaffold scaffold(
        [&bodies](QWidget* parent) {
            bodies = new QStackedWidget(parent);
            bodies->addWidget(page(bodies));
            bodies->addWidget(new QLabel("another body", bodies));
            return bodies;
        },
        controller, QColor(0, 0, 0, 180), []() -> QCoro::Task<bool> { co_return true; });
    scaffold.resize(400, 300);
    scaffold.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isPlaying(); }, 20000));
    controller.next();
    QWidget* shown = scaffold.currentItem()->element();
    ASSERT_EQ(shown->objectName(), "step_1");

    bodies->setCurrentIndex(1);
    settle();
    EXPECT_FALSE(scaffold.layer()->isVisible());
    ASSERT_NE(scaffold.bubble(), nullptr);
    EXPECT_FALSE(scaffold.bubble()->isVisible());
    EXPECT_EQ(controller.currentIndex(), 1);

    bodies->setCurrentIndex(0);
    settle();
    EXPECT_TRUE(scaffold.layer()->isVisible());
    EXPECT_TRUE(scaffold.bubble()->isVisible());
    EXPECT_EQ(scaffold.currentItem()->element(), shown);
    EXPECT_EQ(controller.currentIndex(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(scaffold.bubble())->text(), "Bubble 1");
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

// A tall bubble beside widgets in a scrolled list: one at the top, one far below
// the visible rows, one on the last visible row, one that the page moves later.
QWidget* scrolledPage(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName("scroll");
    scroll->setWidgetResizable(true);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    const auto tall = [](TooltipController&) {
        auto* label = bubble("A bubble of several lines\nthat needs room\nbelow or above\nits row");
        label->setMinimumHeight(160);
        return label;
    };
    for (int row = 0; row < 30; ++row) {
        auto* button = new QPushButton(QString("Row %1").arg(row), content);
        button->setObjectName(QString("row_%1").arg(row));
        button->setFixedHeight(40);
        column->addWidget(button);
    }
    new OverlayTooltipItem(content->findChild<QWidget*>("row_0"), 0, tall);
    new OverlayTooltipItem(content->findChild<QWidget*>("row_25"), 1, tall);
    new OverlayTooltipItem(content->findChild<QWidget*>("row_1"), 2, tall);
    scroll->setWidget(content);
    return scroll;
}

// Every bubble lies inside the scaffold (the page above the app's bottom bar), on the
// side of its widget where it fits, with its widget scrolled into view; a widget that
// the page moves afterwards takes its bubble along and stays in view.
TEST(OverlayTooltipScaffoldTest, BubblesStayInsideThePageBesideTheirShownWidget)
{
    for (const QSize size : {QSize(1280, 668), QSize(800, 668), QSize(400, 300)}) {
        SCOPED_TRACE(size.width());
        TooltipController controller;
        OverlayTooltipScaffold scaffold(scrolledPage, controller, QColor(0, 0, 0, 180),
                                        []() -> QCoro::Task<bool> { co_return true; });
        scaffold.resize(size);
        scaffold.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isPlaying(); }, 20000));
        auto* scroll = scaffold.findChild<QScrollArea*>("scroll");
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            settle();
            QWidget* element = scaffold.currentItem()->element();
            const QRect shown(element->mapTo(&scaffold, QPoint()), element->size());
            const QRect viewport(scroll->viewport()->mapTo(&scaffold, QPoint()),
                                 scroll->viewport()->size());
            EXPECT_TRUE(viewport.contains(shown)) << "the widget is scrolled into view";
            const QRect placed = scaffold.bubble()->geometry();
            EXPECT_TRUE(scaffold.rect().contains(placed))
                << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                << placed.height();
            // Room on one side on an app-sized page; a small one may only keep it inside.
            const bool roomy = size.height() > 600;
            if (roomy)
                EXPECT_FALSE(placed.intersects(shown)) << "beside its widget, not over it";
            if (size.width() == 800 && step == 1) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !scaffold.isAnimating(); }, 20000));
                testing_support::grabWidgetToPng(scaffold, "tooltip_overlay_scrolled_step");
            }
            if (step == 2) {
                // The page grows a block above the widget: the bubble goes along.
                auto* block = new QLabel("news");
                block->setFixedHeight(100);
                static_cast<QVBoxLayout*>(scroll->widget()->layout())->insertWidget(0, block);
                settle();
                const QRect moved(element->mapTo(&scaffold, QPoint()), element->size());
                EXPECT_NE(moved, shown);
                EXPECT_TRUE(viewport.contains(moved));
                EXPECT_TRUE(scaffold.rect().contains(scaffold.bubble()->geometry()));
                if (roomy)
                    EXPECT_FALSE(scaffold.bubble()->geometry().intersects(moved));
            }
            controller.next();
        }
        EXPECT_FALSE(controller.isPlaying());
        settle();
    }
}

// A page built hidden behind another one of a stack, which plays its walkthrough
// before it is first shown and draws its step widgets again once it has its size.
class RedrawnPage : public QWidget
{
public:
    explicit RedrawnPage(QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->addStretch(1);
        draw();
    }

    QWidget* step() const { return m_step; }

    void draw()
    {
        if (m_step) {
            m_step->hide();
            m_step->deleteLater();
        }
        m_step = new QPushButton(QString("Step drawn at %1 px").arg(width()), this);
        m_step->setFixedHeight(60);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_step);
        new OverlayTooltipItem(m_step, 0, [](TooltipController&) {
            auto* label = bubble("A bubble\nof three\nlines");
            label->setMinimumHeight(120);
            return label;
        });
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (event->size().width() > 400 && event->oldSize().width() <= 400)
            draw();
    }

private:
    QPointer<QPushButton> m_step;
};

TEST(OverlayTooltipScaffoldTest, AStepThatBeganHiddenIsPlacedOnTheWidgetThePageShows)
{
    QStackedWidget stack;
    stack.addWidget(new QLabel("another tab"));
    TooltipController controller;
    RedrawnPage* page = nullptr;
    auto* scaffold = new OverlayTooltipScaffold(
        [&page](QWidget* parent) { return page = new RedrawnPage(parent); }, controller,
        QColor(0, 0, 0, 180), []() -> QCoro::Task<bool> { co_return true; });
    stack.addWidget(scaffold);
    stack.resize(1280, 668);
    stack.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isPlaying(); }, 20000));
    QPointer<QWidget> first = page->step();
    EXPECT_FALSE(scaffold->isVisible()) << "it began on the hidden tab";

    stack.setCurrentWidget(scaffold);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first; }, 20000)) << "the page drew its step again";
    settle();
    ASSERT_EQ(scaffold->items().size(), 1u);
    EXPECT_EQ(scaffold->currentItem()->element(), page->step());
    const QRect shown(page->step()->mapTo(scaffold, QPoint()), page->step()->size());
    const QRect placed = scaffold->bubble()->geometry();
    EXPECT_TRUE(scaffold->rect().contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_LT(placed.bottom(), shown.top()) << "above its widget at the page's foot";
    EXPECT_EQ(placed.x(), shown.x());
    EXPECT_GT(placed.height(), 100);
}

} // namespace

#include "tooltip_overlay_test.moc"
