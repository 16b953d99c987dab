// The views page over the real views state holder: reordering by the drag
// handles, and the rename and delete buttons by right and view count.

#include "live_bench.h"
#include "quorvane_m/live_views/views_page.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace live_views {
namespace {

using testing::mouse;

using shell::AppPermission;

std::string names(ViewsCubit& cubit)
{
    std::string out;
    for (const auto& view : cubit.getViewsFromRepo())
        out += view.name().toStdString() + " ";
    return out;
}

class ViewsPageTest : public ::testing::Test
{
protected:
    ViewsPage& make()
    {
        page = std::make_unique<ViewsPage>(live.deps());
        page->resize(600, 500);
        page->show();
        testing::settle();
        return *page;
    }

    testing::LiveBench live;
    std::unique_ptr<ViewsPage> page;
};

TEST_F(ViewsPageTest, TheFirstOfThreeDraggedBelowTheLastReportsZeroAndThree)
{
    live.makeViews(3);
    auto& shown = make();
    ASSERT_EQ(shown.rowCount(), 3);
    EXPECT_EQ(shown.title()->text(), QStringLiteral("Views"));
    auto* handle = shown.handle(0);
    ASSERT_TRUE(handle);
    const QPoint grip = handle->rect().center();
    mouse(*handle, QEvent::MouseButtonPress, grip);
    // Three rows lower and a little more: below the last one.
    mouse(*handle, QEvent::MouseMove, grip + QPoint(0, ViewsPage::kRowHeight));
    mouse(*handle, QEvent::MouseMove, grip + QPoint(0, 3 * ViewsPage::kRowHeight + 10));
    mouse(*handle, QEvent::MouseButtonRelease, grip + QPoint(0, 3 * ViewsPage::kRowHeight + 10));
    testing::settle();
    EXPECT_EQ(names(live.cubit()), "View2 View3 View1 ");
    EXPECT_EQ(shown.rowName(2), QStringLiteral("View1")) << "rebuilt from the new order";
}

TEST_F(ViewsPageTest, ARowDroppedWhereItWasMovesNothing)
{
    live.makeViews(3);
    auto& shown = make();
    auto* handle = shown.handle(1);
    const QPoint grip = handle->rect().center();
    mouse(*handle, QEvent::MouseButtonPress, grip);
    mouse(*handle, QEvent::MouseMove, grip + QPoint(0, 10));
    mouse(*handle, QEvent::MouseButtonRelease, grip + QPoint(0, 10));
    testing::settle();
    EXPECT_EQ(names(live.cubit()), "View1 View2 View3 ");
}

TEST_F(ViewsPageTest, ALastRowMovedToTheTopReportsItsGap)
{
    live.makeViews(3);
    auto& shown = make();
    shown.moveRow(2, 0);
    testing::settle();
    EXPECT_EQ(names(live.cubit()), "View3 View1 View2 ");
}

TEST_F(ViewsPageTest, OneViewHasNoBinAndRenameFollowsItsRight)
{
    live.makeViews(1);
    auto& shown = make();
    EXPECT_TRUE(shown.renameButton(0));
    EXPECT_FALSE(shown.deleteButton(0));
    page.reset();
    live.signInWith({AppPermission::canRemoveLiveView});
    run(live.cubit().addView());
    auto& again = make();
    ASSERT_EQ(again.rowCount(), 2);
    EXPECT_FALSE(again.renameButton(0));
    EXPECT_TRUE(again.deleteButton(1));
}

TEST_F(ViewsPageTest, TheBinAsksAndDeletesOnConfirm)
{
    live.makeViews(2);
    auto& shown = make();
    shown.deleteButton(1)->click();
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        confirm = shown.window()->findChild<QPushButton*>(QStringLiteral("CONFIRM"));
        return confirm != nullptr;
    }));
    auto* message = shown.window()->findChild<QLabel*>(QStringLiteral("NotificationDialogMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), QStringLiteral("This operation is irreversible!"));
    confirm->click();
    testing::settle();
    EXPECT_EQ(names(live.cubit()), "View1 ");
    EXPECT_EQ(shown.rowCount(), 1);
}

} // namespace
} // namespace live_views
