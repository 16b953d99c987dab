// A view's layout over the real views state holder: what a locked view and
// an operator without rights can do, a divider drag that stores its flexes
// without a rebuild, and boxes dropped on each other's edges (the drop path
// driven by drag events; the drag itself runs its own loop).

#include "live_bench.h"
#include "quorvane_m/live_views/multi_split_view_layout.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace live_views {
namespace {

using testing::mouse;

using shell::AppPermission;
using testing::describe;
using testing::run;

// Fixture with one view whose tree is stored through the cubit, a host window, and a layout that
// each test builds through make(). Tests compare two trees: stored() reads the one in the views
// repo, while controller() gives the one on screen. Between an action and a check that depends on
// a rebuild, testing::settle() has to run.
class Layout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        live.makeViews(1);
        // [bar_0] then a nested split [a, b] below it: V[bar_0, H[a, b]] after normalising.
        ASSERT_TRUE(run(live.cubit().addWidgetToView(0, testing::bar("a"))));
        auto root = makeSplitController(
            SplitAxis::vertical,
            {testing::barArea("bar_0", 100.0),
             testing::nestedArea(SplitAxis::horizontal,
                                 {testing::barArea("a", 1.0), testing::barArea("b", 3.0)}, 50.0)});
        ASSERT_TRUE(run(live.cubit().modifyView(0, root)));
        // Subscribed only after the tree is in place, so the states emitted by the setup calls are
        // not recorded.
        live.cubit().listen(&window, [this](const ViewsState& state) {
            states.emplace_back(viewsStateName(state));
        });
    }

    // Separate from SetUp so that a test can lock the view or change the signed-in rights first
    // and have the very first build see it. The fixed 600 x 400 size is what the pixel distances
    // in the divider test rely on.
    MultiSplitViewLayout& make()
    {
        window.resize(600, 400);
        layout = std::unique_ptr<MultiSplitViewLayout>(
            MultiSplitViewLayout::forView(0, live.cubit(), live.users, nullptr, &window));
        layout->resize(600, 400);
        window.show();
        testing::settle();
        return *layout;
    }
    // Describes the repo's tree, not the layout's own, so it shows whether a change was really
    // stored.
    std::string stored() { return describe(*live.cubit().getViewsFromRepo()[0].controller()); }
    // What the key holds in the stored tree, by instrument id.
    MovableBox* box(const std::string& id) { return layout->boxOf(id); }

    // Sends enter, move and drop synchronously; the mime data must outlive all three because the
    // events only point to it. The hovered zone is read between move and drop, since the drop
    // clears it.
    void dropOn(MovableBox& target, MovableBox& dragged, QPoint at)
    {
        std::unique_ptr<QMimeData> data(dragged.createMimeData());
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &move);
        hoveredBeforeDrop = target.hoveredZone();
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
    }

    testing::LiveBench live;
    QWidget window;
    // Declared after window and live, so it is destroyed before both. It is also a child of
    // window: deleting it first takes it off the parent's child list, whereas the opposite order
    // would delete it twice.
    std::unique_ptr<MultiSplitViewLayout> layout;
    std::vector<std::string> states;
    std::optional<MoveDirection> hoveredBeforeDrop;
};

TEST_F(Layout, ShowsTheStoredTreeWithTheFlexesSharingTwoHundred)
{
    auto& shown = make();
    EXPECT_EQ(stored(), "V[bar_0:100,H:50[a:1,b:3]]") << "creation touches nothing";
    // Each level is scaled on its own to a sum of 200: 100 of 150 becomes 133.333 and 50 becomes
    // 66.6667, while 1 and 3 of 4 become 50 and 150.
    EXPECT_EQ(describe(*shown.controller()), "V[bar_0:133.333,H:66.6667[a:50,b:150]]");
    EXPECT_FALSE(shown.isLocked());
    EXPECT_TRUE(shown.rootNode()->isResizable());
    ASSERT_EQ(shown.boxes().size(), 3u);
    for (auto* box : shown.boxes()) {
        EXPECT_FALSE(box->isLocked());
        EXPECT_TRUE(box->acceptDrops());
        EXPECT_EQ(box->widget()->state(), instruments::ControlWidgetState::editing);
    }
}

TEST_F(Layout, ALockedViewIsFixedAndItsInstrumentsOnlyShow)
{
    ASSERT_TRUE(run(live.cubit().lockWidgets(true)));
    auto& shown = make();
    EXPECT_TRUE(shown.isLocked());
    EXPECT_FALSE(shown.canModifyWidgetSettings());
    EXPECT_FALSE(shown.rootNode()->isResizable());
    for (auto* box : shown.boxes()) {
        EXPECT_TRUE(box->isLocked());
        EXPECT_FALSE(box->acceptDrops());
        EXPECT_EQ(box->widget()->state(), instruments::ControlWidgetState::viewing);
    }
    // Unlocking rebuilds the layout editable again.
    ASSERT_TRUE(run(live.cubit().lockWidgets(false)));
    testing::settle();
    EXPECT_FALSE(shown.isLocked());
    EXPECT_TRUE(shown.rootNode()->isResizable());
}

// Here the view itself is not locked; the missing right alone makes isLocked() true. Unlike a
// locked view, the instruments stay in the editing state.
TEST_F(Layout, WithoutTheLockRightNothingMovesButSettingsStayOpen)
{
    live.signInWith({AppPermission::canModifyWidgetSettings});
    auto& shown = make();
    EXPECT_TRUE(shown.isLocked());
    EXPECT_TRUE(shown.canModifyWidgetSettings());
    EXPECT_FALSE(shown.rootNode()->isResizable());
    for (auto* box : shown.boxes()) {
        EXPECT_TRUE(box->isLocked());
        EXPECT_EQ(box->widget()->state(), instruments::ControlWidgetState::editing);
    }
}

TEST_F(Layout, ADividerDragStoresItsFlexesWithoutARebuild)
{
    auto& shown = make();
    auto* root = shown.rootNode();
    const QRect divider = root->dividerRect(0);
    // An empty rectangle would give a meaningless centre, and the press would miss the divider.
    ASSERT_FALSE(divider.isEmpty());
    const int before = shown.buildCount();
    // Drops whatever building the layout emitted, so only the drag can fill the list.
    states.clear();
    mouse(*root, QEvent::MouseButtonPress, divider.center());
    mouse(*root, QEvent::MouseMove, divider.center() + QPoint(0, -38));
    mouse(*root, QEvent::MouseButtonRelease, divider.center() + QPoint(0, -38));
    testing::settle();
    EXPECT_EQ(shown.buildCount(), before);
    EXPECT_TRUE(states.empty()) << "no state at all";
    // 380 px share 200: 38 px move a fifth of 200 / 380 × 380.
    EXPECT_EQ(stored(), "V[bar_0:113.333,H:86.6667[a:50,b:150]]");
    EXPECT_NE(live.views.storedText(QStringLiteral("control_layouts_test")).find("113.33"),
              std::string::npos);
}

TEST_F(Layout, ABoxDroppedOnAnEdgeMovesThereAndTheLayoutRebuilds)
{
    auto& shown = make();
    auto* dragged = box("bar_0");
    auto* target = box("a");
    ASSERT_TRUE(dragged && target);
    const int before = shown.buildCount();
    // The left third of the target, in a horizontal level: directly before it.
    dropOn(*target, *dragged, {10, target->height() / 2});
    EXPECT_EQ(hoveredBeforeDrop, MoveDirection::left);
    EXPECT_FALSE(target->hoveredZone()) << "cleared on the drop";
    // The newcomer takes half of the target's flex, so a's 50 becomes 25 and 25 and the level
    // still sums to 200. The vertical root is left with only the nested split, which takes its
    // place.
    EXPECT_EQ(stored(), "H[bar_0:25,a:25,b:150]") << "normalised: the root had one split left";
    testing::settle();
    EXPECT_EQ(shown.buildCount(), before + 1);
    EXPECT_EQ(describe(*shown.controller()), "H[bar_0:25,a:25,b:150]");
    EXPECT_EQ(live.cubit().getViewsFromRepo()[0].controller(), shown.controller())
        << "the views list holds the rebuilt tree";
    const auto json = live.views.storedText(QStringLiteral("control_layouts_test"));
    EXPECT_NE(json.find(R"("axis":"Axis.horizontal")"), std::string::npos);
}

TEST_F(Layout, ABoxOverItsOwnEdgesOrAnotherBoxsMiddleChangesNothing)
{
    auto& shown = make();
    auto* own = box("a");
    auto* other = box("b");
    ASSERT_TRUE(own && other);
    const auto before = stored();
    // A box dropped on itself, in its corner where another box would hit an edge zone.
    dropOn(*own, *own, {5, 5});
    EXPECT_FALSE(hoveredBeforeDrop) << "no hover colour over itself";
    dropOn(*other, *own, {other->width() / 2, other->height() / 2});
    EXPECT_FALSE(hoveredBeforeDrop);
    testing::settle();
    EXPECT_EQ(stored(), before);
    // Still the single build from make().
    EXPECT_EQ(shown.buildCount(), 1);
}

// A key taken before a rebuild may no longer match a box. The handler must then leave the dragged
// box where it is: removing it before finding the target would lose it from the tree.
TEST_F(Layout, ADropOnABoxFromBeforeARebuildLosesNothing)
{
    auto& shown = make();
    const QString staleTarget = box("b")->key();
    ASSERT_TRUE(run(live.cubit().refresh()));
    testing::settle();
    ASSERT_EQ(shown.buildCount(), 2);
    const QString dragged = box("bar_0")->key();
    const auto before = stored();
    // Called directly, because a drop event needs a live target widget and the old box has been
    // replaced.
    shown.edgeControllerHandler(MoveDirection::up, dragged, staleTarget);
    testing::settle();
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(shown.buildCount(), 2);
    EXPECT_EQ(collectWidgets(*live.cubit().getViewsFromRepo()[0].controller()).size(), 3u);
}

TEST_F(Layout, MovingOneOfTwoOutOfANestedLevelLeavesTheOtherInItsPlace)
{
    make();
    auto* dragged = box("a");
    auto* target = box("bar_0");
    dropOn(*target, *dragged, {target->width() / 2, 5});
    EXPECT_EQ(hoveredBeforeDrop, MoveDirection::up);
    // The 133.333 of bar_0 is halved between a and bar_0. The nested level keeps only b, so it
    // collapses and b inherits that level's 66.6667, not its own 150.
    EXPECT_EQ(stored(), "V[a:66.6667,bar_0:66.6667,b:66.6667]");
}

} // namespace
} // namespace live_views
