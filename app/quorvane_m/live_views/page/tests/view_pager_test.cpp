// The pager on its own: which pages exist, how a drag moves it and where it
// comes to rest, what the page dots draw, and whether a page swiped away
// counts as shown.

#include "live_bench.h"
#include "quorvane/chart/quorvane_chart.h"
#include "quorvane/instruments/control_widget_visibility.h"
#include "quorvane_m/live_views/live_page_controller.h"
#include "quorvane_m/live_views/live_view_visibility_scope.h"
#include "quorvane_m/live_views/page_dots.h"
#include "quorvane_m/live_views/view_pager.h"
#include "quorvanem/ui_kit/sideways_drags.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace live_views {
namespace {

using testing::mouse;

// A drag from `from` to `to` in steps, held still before the release.
void drag(QWidget& widget, QPoint from, QPoint to)
{
    mouse(widget, QEvent::MouseButtonPress, from);
    for (int step = 1; step <= 4; ++step)
        mouse(widget, QEvent::MouseMove, from + (to - from) * step / 4);
    QTest::qWait(120);
    mouse(widget, QEvent::MouseButtonRelease, to);
}

class ViewPagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pager.resize(400, 300);
        pager.show();
        pager.setPages(
            5,
            [this](int index, QWidget* parent) {
                ++built;
                auto* label = new QLabel(QString::number(index), parent);
                label->setObjectName(QStringLiteral("page%1").arg(index));
                return label;
            },
            [](int) { return QStringLiteral("page"); });
    }

    LivePageController controller;
    ViewPager pager{controller};
    int built = 0;
};

// Content that pans on its own, as a chart or a map does: it takes every
// press and touch, and counts what reaches it.
class PanSurface : public QWidget
{
public:
    explicit PanSurface(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_AcceptTouchEvents);
    }
    int moves = 0;
    int cancels = 0;
    int releasesInside = 0;

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchEnd:
            event->accept();
            return true;
        case QEvent::TouchUpdate:
            ++moves;
            event->accept();
            return true;
        case QEvent::TouchCancel:
            ++cancels;
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        ++moves;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()))
            ++releasesInside;
        event->accept();
    }
};

// Pages filled by a panning surface with a slider along their top edge.
class ClaimingPagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pager.resize(400, 300);
        pager.show();
        pager.setPages(
            3,
            [](int index, QWidget* parent) {
                auto* page = new QWidget(parent);
                auto* surface = new PanSurface(page);
                surface->setObjectName(QStringLiteral("surface%1").arg(index));
                surface->setGeometry(0, 60, 400, 240);
                auto* slider = new QSlider(Qt::Horizontal, page);
                slider->setObjectName(QStringLiteral("slider%1").arg(index));
                slider->setRange(0, 100);
                slider->setGeometry(0, 0, 400, 50);
                return page;
            },
            [](int) { return QStringLiteral("page"); });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pager));
    }
    QWindow* window() { return pager.windowHandle(); }
    PanSurface* surface(int page)
    {
        auto* built = pager.pageAt(page);
        return built ? static_cast<PanSurface*>(
                           built->findChild<QWidget*>(QStringLiteral("surface%1").arg(page)))
                     : nullptr;
    }
    bool settled(double position)
    {
        return testing::waitUntil(
            [&] { return !pager.isSettling() && pager.position() == position; });
    }

    LivePageController controller;
    ViewPager pager{controller};
};

TEST_F(ClaimingPagerTest, ASidewaysMouseDragOverTheContentSwipesAndAVerticalOneDoesNot)
{
    auto* first = surface(0);
    ASSERT_TRUE(first);
    ASSERT_EQ(pager.childAt(200, 180), first);
    QTest::mousePress(window(), Qt::LeftButton, {}, {300, 180});
    for (int x = 292; x >= 60; x -= 8)
        QTest::mouseMove(window(), {x, 182});
    EXPECT_TRUE(pager.isDragging()) << "claimed from the content";
    EXPECT_EQ(first->moves, 1) << "only the move inside the slop";
    EXPECT_EQ(first->cancels, 1);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, {60, 182});
    EXPECT_EQ(first->releasesInside, 0) << "no click or tap on the content";
    EXPECT_TRUE(settled(1.0));

    auto* second = surface(1);
    ASSERT_TRUE(second);
    QTest::mousePress(window(), Qt::LeftButton, {}, {200, 100});
    for (int y = 108; y <= 280; y += 8)
        QTest::mouseMove(window(), {203, y});
    EXPECT_FALSE(pager.isDragging()) << "vertical stays the content's";
    QTest::mouseRelease(window(), Qt::LeftButton, {}, {203, 280});
    EXPECT_GE(second->moves, 22) << "every move reached the content";
    EXPECT_EQ(second->cancels, 0);
    EXPECT_TRUE(settled(1.0));

    // Held still first, then sideways: the chart's long press, no swipe.
    QTest::mousePress(window(), Qt::LeftButton, {}, {300, 180});
    QTest::mouseMove(window(), {303, 180}, 600);
    for (int x = 292; x >= 60; x -= 8)
        QTest::mouseMove(window(), {x, 182});
    EXPECT_FALSE(pager.isDragging()) << "a held press is the content's";
    QTest::mouseRelease(window(), Qt::LeftButton, {}, {60, 182});
    EXPECT_TRUE(settled(1.0));
}

// A button that leaves its press to its parents and takes its release, as the map's panel:
// on a page that takes no press either, the press reaches the pager itself.
class ReleaseButton : public QWidget
{
public:
    using QWidget::QWidget;
    int taps = 0;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { ++taps; }
};

// Content carrying the sideways-drags mark keeps its drags; a tap on a button that takes
// only its release leaves no press behind: the next sideways drag swipes.
TEST_F(ClaimingPagerTest, MarkedContentKeepsItsDragsAndATapOnAReleaseButtonLeavesNoPress)
{
    auto* first = surface(0);
    ASSERT_TRUE(first);
    ui_kit::setKeepsSidewaysDrags(*first, true);
    QTest::mousePress(window(), Qt::LeftButton, {}, {300, 180});
    for (int x = 292; x >= 60; x -= 8)
        QTest::mouseMove(window(), {x, 182});
    EXPECT_FALSE(pager.isDragging()) << "the marked content pans";
    QTest::mouseRelease(window(), Qt::LeftButton, {}, {60, 182});
    EXPECT_EQ(first->moves, 30) << "every move reached the content";
    EXPECT_EQ(first->cancels, 0);
    EXPECT_TRUE(settled(0.0));

    ui_kit::setKeepsSidewaysDrags(*first, false);
    auto* button = new ReleaseButton(pager.pageAt(0));
    button->setGeometry(350, 200, 40, 40);
    button->show();
    QTest::mouseClick(window(), Qt::LeftButton, {}, {370, 220});
    EXPECT_EQ(button->taps, 1);
    QTest::mousePress(window(), Qt::LeftButton, {}, {300, 150});
    for (int x = 292; x >= 60; x -= 8)
        QTest::mouseMove(window(), {x, 152});
    EXPECT_TRUE(pager.isDragging()) << "unmarked, a sideways drag swipes";
    QTest::mouseRelease(window(), Qt::LeftButton, {}, {60, 152});
    EXPECT_TRUE(settled(1.0));
}

TEST_F(ClaimingPagerTest, ATouchSwipeOverTheContentClaimsItAndTheSliderKeepsItsDrag)
{
    static QPointingDevice* touchscreen = QTest::createTouchDevice();
    QTest::touchEvent(window(), touchscreen).press(0, {100, 180});
    for (int x = 108; x <= 340; x += 8)
        QTest::touchEvent(window(), touchscreen).move(0, {x, 178});
    QTest::touchEvent(window(), touchscreen).release(0, {340, 178});
    EXPECT_TRUE(settled(0.0)) << "nothing before the first page";
    QTest::touchEvent(window(), touchscreen).press(0, {300, 180});
    for (int x = 292; x >= 60; x -= 8)
        QTest::touchEvent(window(), touchscreen).move(0, {x, 178});
    EXPECT_TRUE(pager.isDragging());
    // Both sideways touches were claimed, the one that could not turn too.
    EXPECT_EQ(surface(0)->cancels, 2) << "the content's touch gestures end";
    QTest::touchEvent(window(), touchscreen).release(0, {60, 178});
    EXPECT_TRUE(settled(1.0));

    auto* slider = pager.pageAt(1)->findChild<QSlider*>(QStringLiteral("slider1"));
    ASSERT_TRUE(slider);
    QTest::mousePress(window(), Qt::LeftButton, {}, {5, 25});
    for (int x = 13; x <= 380; x += 8)
        QTest::mouseMove(window(), {x, 25});
    QTest::mouseRelease(window(), Qt::LeftButton, {}, {380, 25});
    EXPECT_TRUE(settled(1.0)) << "the slider's drag is no swipe";
    EXPECT_GT(slider->value(), 50);
}

TEST_F(ViewPagerTest, OnlyTheCurrentPageAndItsNeighboursExist)
{
    EXPECT_EQ(pager.builtPages(), (std::vector<int>{0, 1}));
    QSignalSpy pages(&controller, &LivePageController::pageChanged);
    controller.jumpTo(3);
    EXPECT_EQ(pager.builtPages(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(controller.page(), 3);
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.front().front().toInt(), 3);
    EXPECT_EQ(pager.pageAt(3)->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(pager.pageAt(4)->x(), 400);
    controller.jumpTo(3);
    EXPECT_EQ(pages.count(), 1) << "the same page reports nothing";
    controller.jumpTo(99);
    EXPECT_EQ(controller.page(), 4) << "limited to the pages";
}

TEST_F(ViewPagerTest, ADragFollowsThePointerAndSettlesOnTheNearestPage)
{
    controller.jumpTo(1);
    mouse(pager, QEvent::MouseButtonPress, {300, 150});
    mouse(pager, QEvent::MouseMove, {250, 150});
    mouse(pager, QEvent::MouseMove, {200, 150});
    EXPECT_TRUE(pager.isDragging());
    EXPECT_DOUBLE_EQ(controller.position(), 1.25);
    EXPECT_EQ(pager.pageAt(2)->x(), 300);
    QTest::qWait(120);
    mouse(pager, QEvent::MouseButtonRelease, {200, 150});
    ASSERT_TRUE(testing::waitUntil([&] { return !pager.isSettling(); }));
    EXPECT_DOUBLE_EQ(controller.position(), 1.0) << "a quarter page goes back";

    drag(pager, {300, 150}, {60, 150});
    ASSERT_TRUE(testing::waitUntil([&] { return !pager.isSettling(); }));
    EXPECT_DOUBLE_EQ(controller.position(), 2.0);
    EXPECT_EQ(pager.builtPages(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ViewPagerTest, AFastShortFlingTurnsThePage)
{
    mouse(pager, QEvent::MouseButtonPress, {300, 150});
    mouse(pager, QEvent::MouseMove, {280, 150});
    QTest::qWait(20);
    mouse(pager, QEvent::MouseMove, {250, 150});
    mouse(pager, QEvent::MouseButtonRelease, {250, 150});
    ASSERT_TRUE(testing::waitUntil([&] { return !pager.isSettling(); }));
    EXPECT_DOUBLE_EQ(controller.position(), 1.0);
}

TEST_F(ViewPagerTest, WithoutSwipingTheDragDoesNothing)
{
    pager.setSwipeEnabled(false);
    drag(pager, {300, 150}, {20, 150});
    EXPECT_DOUBLE_EQ(controller.position(), 0.0);
}

TEST_F(ViewPagerTest, PagesOfAnotherIdentityOrPastTheCountAreBuiltAgain)
{
    QPointer<QWidget> first = pager.pageAt(0);
    pager.setPages(
        1, [](int, QWidget* parent) { return new QLabel(QStringLiteral("x"), parent); },
        [](int) { return QStringLiteral("page"); });
    EXPECT_EQ(pager.builtPages(), (std::vector<int>{0}));
    EXPECT_EQ(pager.pageAt(0), first.data()) << "same identity, kept";
    pager.reset();
    EXPECT_NE(pager.pageAt(0), first.data());
}

TEST(PageDots, DrawOneDotPerViewAndStretchTheActiveOne)
{
    LivePageController controller;
    QWidget window;
    window.resize(600, 100);
    PageDots dots(controller, &window);
    dots.resize(600, dots.sizeHint().height());
    window.show();
    dots.setCount(3);
    EXPECT_EQ(dots.dotSize(), 10);
    EXPECT_EQ(dots.activeRect(), dots.dotRect(0));
    controller.setPosition(0.25);
    EXPECT_EQ(dots.activeRect().left(), dots.dotRect(0).left());
    EXPECT_DOUBLE_EQ(dots.activeRect().right(), dots.dotRect(0).right() + 9.0);
    controller.setPosition(0.75);
    EXPECT_DOUBLE_EQ(dots.activeRect().left(), dots.dotRect(0).left() + 9.0);
    EXPECT_EQ(dots.activeRect().right(), dots.dotRect(1).right());
    window.resize(901, 100);
    EXPECT_EQ(dots.dotSize(), 16);
    dots.setCount(0);
    EXPECT_TRUE(dots.activeRect().isEmpty());
}

TEST(LiveViewVisibilityScope, APageSwipedAwayIsHiddenAndShownAgainOnItsReturn)
{
    LivePageController controller;
    ViewPager pager(controller);
    pager.resize(400, 300);
    std::vector<QPointer<LiveViewVisibilityScope>> scopes(3);
    pager.setPages(
        3,
        [&](int index, QWidget* parent) {
            auto* scope = new LiveViewVisibilityScope(index, new QLabel(QString::number(index)),
                                                      std::make_shared<CaptureBoundary>(), parent);
            scopes[static_cast<std::size_t>(index)] = scope;
            return scope;
        },
        [](int) { return QStringLiteral("view"); });
    pager.show();
    ASSERT_TRUE(scopes[0] && scopes[1]);
    EXPECT_EQ(LiveViewVisibilityScope::watcherKey(2), QStringLiteral("live_view_visibility_2"));
    auto* label = scopes[0]->findChild<QLabel*>();
    ASSERT_TRUE(testing::waitUntil([&] { return !scopes[1]->isPageVisible(); }))
        << "the neighbour lies outside the pager";
    EXPECT_TRUE(instruments::ControlWidgetVisibility::of(label));

    controller.jumpTo(1);
    ASSERT_TRUE(
        testing::waitUntil([&] { return !instruments::ControlWidgetVisibility::of(label); }));
    ASSERT_TRUE(testing::waitUntil([&] { return scopes[1]->isPageVisible(); }));
    controller.jumpTo(0);
    ASSERT_TRUE(
        testing::waitUntil([&] { return instruments::ControlWidgetVisibility::of(label); }));
}

} // namespace
} // namespace live_views
