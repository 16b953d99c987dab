// The live tab's pager over the real views state holder: the page for a new
// view and what coming to rest on it does, the add button and its target
// view, the walkthrough's hint, and the view row above it.

#include "live_bench.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/live_views/control_layout_list_view.h"
#include "quorvane_m/live_views/page_dots.h"
#include "quorvane_m/live_views/view_pager.h"
#include "quorvane_m/live_views/view_row.h"
#include "quorvane_m/shell/walkthrough_bubbles.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace live_views {
namespace {

using testing::mouse;

using shell::AppPermission;
using testing::run;

const std::set<AppPermission> kEverything{
    AppPermission::canSwitchLiveView, AppPermission::canAddNewLiveView, AppPermission::canAddWidget,
    AppPermission::canToggleLockOnLiveView, AppPermission::canModifyWidgetSettings};

class ListView : public ::testing::Test
{
protected:
    ControlLayoutListView& make(int width = 900)
    {
        window.resize(width, 600);
        view = std::make_unique<ControlLayoutListView>(
            live.deps(), live.controller,
            [this](QWidget*, int page) { sheetPages.push_back(page); }, &window);
        view->resize(width, 600);
        window.show();
        testing::settle();
        return *view;
    }

    testing::LiveBench live;
    QWidget window;
    std::unique_ptr<ControlLayoutListView> view;
    std::vector<int> sheetPages;
};

struct ExtraCase
{
    bool locked;
    bool permitted;
    bool lastEmpty;
    bool extra;
};

class ExtraPage : public ListView, public ::testing::WithParamInterface<ExtraCase>
{};

TEST_P(ExtraPage, FollowsTheLockThePermissionAndTheLastView)
{
    live.makeViews(2, GetParam().lastEmpty);
    live.views.appSettings.appSettings.locked = GetParam().locked;
    auto permissions = kEverything;
    if (!GetParam().permitted)
        permissions.erase(AppPermission::canAddNewLiveView);
    live.signInWith(permissions);
    auto& shown = make();
    EXPECT_EQ(shown.hasExtraPage(), GetParam().extra);
    ASSERT_TRUE(shown.pager());
    EXPECT_EQ(shown.pager()->pageCount(), GetParam().extra ? 3 : 2);
    EXPECT_EQ(shown.dots()->count(), 2) << "the new view's page has no dot";
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtraPage,
                         ::testing::Values(ExtraCase{false, true, false, true},
                                           ExtraCase{true, true, false, false},
                                           ExtraCase{false, false, false, false},
                                           ExtraCase{false, true, true, false},
                                           ExtraCase{true, false, true, false}));

TEST_F(ListView, WithoutViewsThereIsNoPagerAndNoDot)
{
    auto& shown = make();
    EXPECT_FALSE(shown.pager());
    EXPECT_EQ(shown.dots()->count(), 0);
    EXPECT_FALSE(shown.addButton()->isVisible());
}

TEST_F(ListView, ComingToRestOnTheNewViewsPageAddsExactlyOneView)
{
    live.makeViews(1);
    auto& shown = make(400);
    ASSERT_TRUE(shown.hasExtraPage());
    auto* pager = shown.pager();

    // Back before reaching it: nothing, though the title showed the question.
    mouse(*pager, QEvent::MouseButtonPress, {350, 200});
    mouse(*pager, QEvent::MouseMove, {250, 200});
    mouse(*pager, QEvent::MouseMove, {100, 200});
    EXPECT_EQ(live.cubit().getCurrentPage(), 1) << "the nearest page is the new view's";
    mouse(*pager, QEvent::MouseMove, {300, 200});
    QTest::qWait(120);
    mouse(*pager, QEvent::MouseButtonRelease, {300, 200});
    ASSERT_TRUE(testing::waitUntil([&] { return !pager->isSettling(); }));
    EXPECT_EQ(live.cubit().getViewsFromRepo().size(), 1u);

    mouse(*pager, QEvent::MouseButtonPress, {350, 200});
    mouse(*pager, QEvent::MouseMove, {250, 200});
    mouse(*pager, QEvent::MouseMove, {100, 200});
    QTest::qWait(120);
    mouse(*pager, QEvent::MouseButtonRelease, {100, 200});
    ASSERT_TRUE(testing::waitUntil([&] { return live.cubit().getViewsFromRepo().size() == 2u; }));
    testing::settle();
    ASSERT_TRUE(testing::waitUntil([&] { return !shown.pager()->isSettling(); }));
    const auto& views = live.cubit().getViewsFromRepo();
    ASSERT_EQ(views.size(), 2u) << "one swipe, one view";
    EXPECT_EQ(views[1].name(), QStringLiteral("View2"));
    EXPECT_EQ(live.cubit().getCurrentPage(), 1);
    EXPECT_FALSE(shown.hasExtraPage()) << "the new view is empty";
    EXPECT_EQ(shown.pager()->pageCount(), 2);
    EXPECT_EQ(live.controller.page(), 1);
}

TEST_F(ListView, TheAddButtonGivesTheViewUnderThePointerButNeverOnePastTheLast)
{
    live.makeViews(2);
    auto& shown = make(400);
    ASSERT_TRUE(shown.addButton()->isVisible());
    shown.pressAddButton();
    live.controller.jumpTo(1);
    shown.pressAddButton();
    // Mid-swipe towards the new view's page: ceil(1.5) is past the last view.
    mouse(*shown.pager(), QEvent::MouseButtonPress, {350, 200});
    mouse(*shown.pager(), QEvent::MouseMove, {250, 200});
    mouse(*shown.pager(), QEvent::MouseMove, {150, 200});
    EXPECT_GT(live.controller.position(), 1.0);
    EXPECT_EQ(shown.addTargetPage(), 1);
    shown.pressAddButton();
    EXPECT_EQ(sheetPages, (std::vector<int>{0, 1, 1}));
}

TEST_F(ListView, LockingHidesTheAddButtonAndTheNewViewsPage)
{
    live.makeViews(1);
    auto& shown = make();
    ASSERT_TRUE(shown.hasExtraPage());
    ASSERT_TRUE(shown.addButton()->isVisible());
    ASSERT_TRUE(run(live.cubit().lockWidgets(true)));
    ASSERT_TRUE(run(live.settings.writeAppSettings(
        QStringLiteral("QV-1001"), live.views.appSettings.appSettings.copyWith(true))));
    EXPECT_FALSE(shown.hasExtraPage());
    EXPECT_FALSE(shown.addButton()->isVisible());
    ASSERT_TRUE(run(live.cubit().lockWidgets(false)));
    ASSERT_TRUE(run(live.settings.writeAppSettings(
        QStringLiteral("QV-1001"), live.views.appSettings.appSettings.copyWith(false))));
    EXPECT_TRUE(shown.hasExtraPage());
    EXPECT_TRUE(shown.addButton()->isVisible());
}

TEST_F(ListView, TheAddButtonSitsBesideTheDotsBelowTheTilesAndTheBandGoesWithIt)
{
    live.makeViews(1);
    auto& shown = make();
    testing::settle();
    ASSERT_TRUE(shown.addButton()->isVisible());
    auto* pager = shown.pager();
    ASSERT_TRUE(pager);
    const auto pagerBottom = [&] {
        return pager->mapTo(&shown, QPoint(0, pager->height())).y();
    };
    // The lowest tile's last time label ends where the pager does: the button is below it.
    EXPECT_LE(pagerBottom(), shown.addButton()->geometry().top());
    EXPECT_LE(shown.addButton()->geometry().bottom(), shown.height());
    testing_support::grabWidgetToPng(shown, "live_list_add_button_band");

    // Locked views have no button, and their tiles reach down to the dots again.
    ASSERT_TRUE(run(live.cubit().lockWidgets(true)));
    testing::settle();
    EXPECT_FALSE(shown.addButton()->isVisible());
    EXPECT_GT(pagerBottom(), shown.addButton()->geometry().top());
    ASSERT_TRUE(run(live.cubit().lockWidgets(false)));
}

TEST_F(ListView, WithoutTheRightToAddAnInstrumentThereIsNoAddButton)
{
    live.makeViews(1);
    auto permissions = kEverything;
    permissions.erase(AppPermission::canAddWidget);
    live.signInWith(permissions);
    EXPECT_FALSE(make().addButton()->isVisible());
}

TEST_F(ListView, TheWalkthroughsHintCoversThePagerUntilDismissed)
{
    live.makeViews(1);
    live.views.appSettings.walkthrough = {};
    auto& shown = make();
    ASSERT_TRUE(shown.isHintShown());
    ASSERT_TRUE(shown.hintBubble());
    EXPECT_TRUE(shown.hintLayer()->isVisible());
    EXPECT_EQ(shown.hintBubble()->titleLabel()->text(), QStringLiteral("Adding new Widgets"));
    EXPECT_EQ(shown.hintBubble()->textLabel()->text(),
              QStringLiteral("Pressing the button will display a list of available widgets that "
                             "you can add to the layout."));
    // A tap on the button under the layer lands on the layer.
    const QPoint onButton = shown.addButton()->geometry().center();
    QWidget* under = shown.childAt(onButton);
    EXPECT_EQ(under, shown.hintLayer());
    EXPECT_LE(shown.hintBubble()->geometry().bottom(), shown.addButton()->geometry().top());

    shown.hintBubble()->gotItButton()->click();
    EXPECT_FALSE(shown.isHintShown());
    EXPECT_FALSE(shown.hintLayer()->isVisible());
    EXPECT_TRUE(live.views.appSettings.walkthrough.livePage);
    const auto stored = live.views.storage.readWalkthrough();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->livePage);
    EXPECT_TRUE(stored->enabled);
}

TEST_F(ListView, TheHintsCloseMarkTurnsTheWalkthroughOff)
{
    live.makeViews(1);
    live.views.appSettings.walkthrough = {};
    auto& shown = make();
    ASSERT_TRUE(shown.hintBubble());
    shown.hintBubble()->closeButton()->click();
    EXPECT_FALSE(shown.isHintShown());
    const auto stored = live.views.storage.readWalkthrough();
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->enabled);
}

// --- ViewRow

struct RowCase
{
    const char* name;
    int current;
    bool lastEmpty;
    int width;
    bool permitted;
    bool arrows;
    bool previous;
    bool next;
    const char* title;
};

class ViewRowButtons : public ::testing::TestWithParam<RowCase>
{};

TEST_P(ViewRowButtons, FollowThePageTheWidthAndTheRight)
{
    const auto& row = GetParam();
    testing::LiveBench live;
    live.makeViews(3, row.lastEmpty);
    if (!row.permitted) {
        live.signInWith({AppPermission::canToggleLockOnLiveView});
    }
    ASSERT_TRUE(run(live.cubit().setCurrentPage(row.current)));
    QWidget window;
    window.resize(row.width, 100);
    ViewRow shown(live.deps(), live.controller, &window);
    shown.resize(row.width, shown.sizeHint().height());
    window.show();
    testing::settle();
    ASSERT_EQ(shown.previousButton() != nullptr, row.arrows);
    ASSERT_EQ(shown.nextButton() != nullptr, row.arrows);
    if (row.arrows) {
        EXPECT_EQ(shown.previousButton()->isEnabled(), row.previous);
        EXPECT_EQ(shown.nextButton()->isEnabled(), row.next);
    }
    EXPECT_EQ(shown.title()->toolTip(), QString::fromUtf8(row.title));
    EXPECT_TRUE(shown.lockButton());
    EXPECT_EQ(shown.sizeHint().height(), row.width > 900 ? 60 : 40);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewRowButtons,
    ::testing::Values(RowCase{"first", 0, false, 901, true, true, false, true, "View1"},
                      RowCase{"middle", 1, false, 900, true, true, true, true, "View2"},
                      RowCase{"last", 2, false, 900, true, true, true, true, "View3"},
                      RowCase{"lastEmpty", 2, true, 900, true, true, true, false, "View3"},
                      RowCase{"newViewsPage", 3, false, 900, true, true, true, true,
                              "Add new screen?"},
                      RowCase{"narrow", 1, false, 500, true, false, false, false, "View2"},
                      RowCase{"justWideEnough", 1, false, 501, true, true, true, true, "View2"},
                      RowCase{"noSwitchRight", 1, false, 900, false, false, false, false, "View2"}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(ViewRow, TheLockTogglesEveryViewAndTheDevicesSettings)
{
    testing::LiveBench live;
    live.makeViews(2);
    QWidget window;
    window.resize(900, 100);
    ViewRow shown(live.deps(), live.controller, &window);
    window.show();
    ASSERT_TRUE(shown.lockButton());
    EXPECT_EQ(shown.lockButton()->text(), QStringLiteral("lock_open"));
    shown.lockButton()->click();
    testing::settle();
    ASSERT_TRUE(testing::waitUntil([&] { return shown.lockButton() != nullptr; }));
    EXPECT_EQ(shown.lockButton()->text(), QStringLiteral("lock"));
    for (const auto& view : live.cubit().getViewsFromRepo())
        EXPECT_TRUE(view.locked());
    EXPECT_TRUE(live.views.appSettings.appSettings.locked);
    const auto stored = live.views.storage.readAppSettings(QStringLiteral("QV-1001"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->locked);
}

TEST(ViewRow, ShowsProgressWhileThereAreNoViews)
{
    testing::LiveBench live;
    QWidget window;
    window.resize(900, 100);
    ViewRow shown(live.deps(), live.controller, &window);
    window.show();
    EXPECT_FALSE(shown.lockButton());
    EXPECT_TRUE(shown.lockProgress());
}

// The row built again while hidden, its save-setup button growing from nothing before the
// row is shown: the strip takes the grown width and the arrows stand whole inside it.
TEST(ViewRow, AStripThatGrewWhileHiddenIsPlacedWholeWhenShown)
{
    testing::LiveBench live;
    live.makeViews(3);
    QWidget* save = nullptr;
    auto deps = live.deps();
    deps.hooks.makeSaveSetupButton = [&save](QWidget* parent) {
        save = new QWidget(parent);
        save->setFixedSize(0, 40);
        return save;
    };
    QWidget window;
    window.resize(900, 100);
    ViewRow shown(deps, live.controller, &window);
    shown.resize(900, shown.sizeHint().height());
    window.show();
    testing::settle();
    shown.hide();
    ASSERT_TRUE(run(live.cubit().setCurrentPage(1)));
    testing::settle();
    ASSERT_TRUE(save);
    save->setFixedSize(40, 40);
    testing::settle();
    shown.show();
    testing::settle();
    for (QToolButton* button : {shown.previousButton(), shown.nextButton()}) {
        ASSERT_TRUE(button);
        const QRect inRow(button->mapTo(&shown, QPoint(0, 0)), button->size());
        const QRect strip(button->parentWidget()->mapTo(&shown, QPoint(0, 0)),
                          button->parentWidget()->size());
        const auto where = button->objectName().toStdString() + " at " + std::to_string(inRow.x()) +
                           "+" + std::to_string(inRow.width()) + " in a strip of " +
                           std::to_string(strip.width()) + " and a row of " +
                           std::to_string(shown.width());
        EXPECT_TRUE(strip.contains(inRow)) << where;
        EXPECT_LE(inRow.right(), shown.width()) << where;
    }
}

TEST(ViewRow, NextAndPreviousJumpAtOnce)
{
    testing::LiveBench live;
    live.makeViews(3);
    QWidget window;
    window.resize(900, 100);
    ViewPager pager(live.controller, &window);
    pager.setPages(3, [](int, QWidget* parent) { return new QWidget(parent); }, {});
    QObject::connect(&live.controller, &LivePageController::pageChanged, &window,
                     [&](int page) { run(live.cubit().setCurrentPage(page)); });
    ViewRow shown(live.deps(), live.controller, &window);
    window.show();
    shown.nextButton()->click();
    EXPECT_EQ(live.controller.page(), 1);
    EXPECT_EQ(live.cubit().getCurrentPage(), 1);
    shown.nextButton()->click();
    shown.previousButton()->click();
    EXPECT_EQ(live.cubit().getCurrentPage(), 1);
}

} // namespace
} // namespace live_views
