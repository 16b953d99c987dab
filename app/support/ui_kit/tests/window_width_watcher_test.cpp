/*
 * Drives a WindowWidthWatcher with real widgets and checks the widths it passes to its callback.
 * Watched stores the reported widths in a vector, so a test changes a window and compares the last
 * entry straight away, with no turn of the event loop in between. The cases cover show and resize,
 * a widget moved to another window, and a widget that is itself the window.
 */
#include "quorvanem/ui_kit/window_width_watcher.h"

#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

using ui_kit::WindowWidthWatcher;

// A widget in a window, with every width its watcher reported.
struct Watched
{
    // Declared before widget, whose initializer takes its address as the parent.
    QWidget window;
    QWidget* widget = new QWidget(&window);
    std::vector<int> widths;

    explicit Watched(int width)
    {
        new WindowWidthWatcher(widget, [this](int w) { widths.push_back(w); });
        window.resize(width, 200);
        window.show();
    }
};

TEST(WindowWidthWatcherTest, ReportsTheWindowWidthOnShowAndOnEveryResize)
{
    Watched watched(640);
    ASSERT_FALSE(watched.widths.empty());
    EXPECT_EQ(watched.widths.back(), 640);
    for (const int width : {320, 481, 1280}) {
        watched.window.resize(width, 200);
        EXPECT_EQ(watched.widths.back(), width);
    }
}

TEST(WindowWidthWatcherTest, FollowsTheWidgetIntoAnotherWindowAndLetsTheOldOneGo)
{
    Watched watched(640);
    QWidget other;
    other.resize(300, 200);
    other.show();
    watched.widget->setParent(&other);
    watched.widget->show();
    EXPECT_EQ(watched.widths.back(), 300);
    // Comparing the number of reports catches a stray one whatever width it carries.
    const auto reported = watched.widths.size();
    watched.window.resize(900, 200);
    EXPECT_EQ(watched.widths.size(), reported) << "the old window still reports";
    other.resize(500, 200);
    EXPECT_EQ(watched.widths.back(), 500);
}

TEST(WindowWidthWatcherTest, AWidgetThatIsItsOwnWindowFollowsItsOwnWidth)
{
    QWidget alone;
    std::vector<int> widths;
    auto* watcher = new WindowWidthWatcher(&alone, [&](int w) { widths.push_back(w); });
    alone.resize(400, 100);
    alone.show();
    ASSERT_FALSE(widths.empty());
    EXPECT_EQ(widths.back(), 400);
    alone.resize(700, 100);
    EXPECT_EQ(widths.back(), 700);
    EXPECT_EQ(watcher->windowWidth(), 700);
}

} // namespace
