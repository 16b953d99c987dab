/*
 * Tests the walkthrough bubbles: which step text and buttons a bubble shows, what its buttons do
 * to the controller, and how closing it turns the walkthrough off and stores that. The fixture's
 * app supplies the settings in memory and the local storage, which the tests read back after a
 * click. The controller holds the play count and the current step, and both are set before a
 * bubble is built on it.
 */
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/shell/walkthrough_bubbles.h"
#include "quorvanem/tooltip_overlay/tooltip_controller.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace shell;
using tooltip_overlay::TooltipController;

// Not derived from Test, so that it can be joined with either Test or TestWithParam; otherwise the
// joined class would have two Test bases and calls to them would be ambiguous.
class BubbleFixture
{
protected:
    // Comes before m_app so that the paths are there for its constructor and the directory is
    // removed only after the app is gone.
    QTemporaryDir m_dir;
    QuorvaneMApp m_app{{}, {m_dir.filePath("docs"), m_dir.filePath("support")}};

    bool storedEnabled() const
    {
        // The cast is needed because this helper is const and the repository accessor isn't.
        const auto stored =
            const_cast<QuorvaneMApp&>(m_app).localStorageRepository().readWalkthrough();
        // A record not written yet counts as the default, which the tests expect to be enabled.
        return stored.value_or(Walkthrough{}).enabled;
    }
};

struct StepCase
{
    int count;
    int index;
    QString step; // empty: hidden
    bool prev;
    QString next;
};

class MTooltipTest : public BubbleFixture, public ::testing::TestWithParam<StepCase>
{};

TEST_P(MTooltipTest, ShowsTheStepAndItsButtons)
{
    const StepCase& c = GetParam();
    TooltipController controller;
    controller.setPlayCount(c.count);
    controller.start(c.index);
    MTooltip tooltip(controller, "Connect", "Tap a device to connect.", {}, {},
                     m_app.appSettingsRepository(), m_app.localStorageRepository());
    // The bubble hasn't been shown, so isVisible would be false for its children; isVisibleTo
    // tells whether they would appear once the bubble does.
    EXPECT_EQ(tooltip.stepLabel()->isVisibleTo(&tooltip), !c.step.isEmpty());
    if (!c.step.isEmpty()) {
        EXPECT_EQ(tooltip.stepLabel()->text(), c.step);
    }
    EXPECT_EQ(tooltip.prevButton()->isVisibleTo(&tooltip), c.prev);
    EXPECT_EQ(tooltip.prevButton()->text(), "Prev");
    EXPECT_EQ(tooltip.nextButton()->text(), c.next);
    testing_support::grabWidgetToPng(
        tooltip, QString("shell_mtooltip_%1_of_%2").arg(c.index + 1).arg(c.count), 320, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, MTooltipTest,
                         ::testing::Values(StepCase{1, 0, "", false, "Got It"},
                                           StepCase{2, 0, "1 OF 2", false, "Next"},
                                           StepCase{2, 1, "2 OF 2", true, "Got It"},
                                           StepCase{3, 0, "1 OF 3", false, "Next"},
                                           StepCase{3, 1, "2 OF 3", true, "Next"},
                                           StepCase{3, 2, "3 OF 3", true, "Got It"}),
                         [](const auto& info) {
                             return "step_" + std::to_string(info.param.index + 1) + "_of_" +
                                    std::to_string(info.param.count);
                         });

class BubbleActionsTest : public BubbleFixture, public ::testing::Test
{};

TEST_F(BubbleActionsTest, OnNextRunsBeforeNextAndOnPreviousAfterPrevious)
{
    TooltipController controller;
    controller.setPlayCount(3);
    // From index 1, next runs its callback while the index is still 1 and then moves to 2; prev
    // moves back to 1 first and then runs its callback, so both record 1.
    controller.start(1);
    std::vector<int> seen;
    MTooltip tooltip(
        controller, "Status", "The device's state.",
        [&] { seen.push_back(controller.currentIndex()); },
        [&] { seen.push_back(controller.currentIndex()); }, m_app.appSettingsRepository(),
        m_app.localStorageRepository());
    QTest::mouseClick(tooltip.nextButton(), Qt::LeftButton);
    EXPECT_EQ(controller.currentIndex(), 2);
    EXPECT_EQ(tooltip.nextButton()->text(), "Got It");
    QTest::mouseClick(tooltip.prevButton(), Qt::LeftButton);
    EXPECT_EQ(controller.currentIndex(), 1);
    // Next saw the step it left; previous saw the step it reached.
    EXPECT_EQ(seen, (std::vector<int>{1, 1}));
}

TEST_F(BubbleActionsTest, TheCloseMarkEndsTheWalkthroughAndStoresItOff)
{
    TooltipController controller;
    controller.setPlayCount(2);
    controller.start(0);
    MTooltip tooltip(controller, "Config", "Edit properties here.", {}, {},
                     m_app.appSettingsRepository(), m_app.localStorageRepository());
    ASSERT_TRUE(storedEnabled());
    QTest::mouseClick(tooltip.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_FALSE(m_app.appSettingsRepository().walkthrough.enabled);
    EXPECT_FALSE(storedEnabled());
}

TEST_F(BubbleActionsTest, LivePageTooltipStoresTheWalkthroughOffBeforeItsCloseAction)
{
    QWidget window;
    window.resize(1000, 600);
    int done = 0;
    // Stays empty unless the close action runs, which keeps a missing call apart from a stored
    // false.
    std::optional<bool> enabledAtClose;
    auto* tooltip = new LivePageTooltip(
        "Live views", "Swipe between views.", [&] { ++done; },
        [&] { enabledAtClose = storedEnabled(); }, m_app.appSettingsRepository(),
        m_app.localStorageRepository(), &window);
    EXPECT_EQ(tooltip->sizeHint().width(), 700);
    EXPECT_EQ(tooltip->gotItButton()->text(), "Got It");
    QTest::mouseClick(tooltip->gotItButton(), Qt::LeftButton);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(storedEnabled());
    QTest::mouseClick(tooltip->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(enabledAtClose.has_value());
    EXPECT_FALSE(*enabledAtClose);
    EXPECT_EQ(done, 1);
    // Without a parent the tooltip is a window of its own for the grab, and it is no longer
    // deleted along with the outer window, hence the delete below.
    tooltip->setParent(nullptr);
    testing_support::grabWidgetToPng(*tooltip, "shell_live_page_tooltip", 700, 0);
    delete tooltip;
}

} // namespace
