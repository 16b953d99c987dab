/*
 * Checks how the shell's navigation page opens, switches tabs and reacts to the device connecting
 * or disconnecting, plus the window's start size. The page tests build their tabs through twoTabs,
 * whose factories name each widget after its tab, so the object name tells which tab is on show.
 * The live tab also has a leave hook that stays suspended until the test emits a signal on the
 * tab's shared object. The leave test therefore has to run the event loop before it can see the
 * result.
 */
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/shell/bottom_navigation_page.h"
#include "quorvane_m/shell/drawer_menu_tile.h"
#include "quorvane_m/shell/window_size.h"
#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

namespace {

using shell::BottomNavigationPage;
using shell::NavigationTab;
using shell::QvmNavigationPage;

// Stands for a feature's object shared by page and bar; it also releases the
// leave hook when the test says so.
class Shared : public QObject
{
    Q_OBJECT
public:
    // Raised when the leave hook starts, before it waits, so a test sees how often the hook was
    // entered.
    int leaves = 0;
signals:
    // Ends the hook's wait. A signal declared in a .cpp file needs the moc output included at the
    // end of that same file, or linking fails.
    void release();
};

QLabel* label(const QString& text, QWidget* parent, const QString& name)
{
    auto* widget = new QLabel(text, parent);
    widget->setObjectName(name);
    widget->setAlignment(Qt::AlignCenter);
    widget->setStyleSheet("color: white; font-size: 22px");
    return widget;
}

NavigationTab testTab(QvmNavigationPage page, const QString& name, const QString& icon,
                      bool waitOnLeave)
{
    NavigationTab tab;
    tab.page = page;
    tab.label = name;
    tab.icon = icon;
    tab.makeShared = [] {
        return std::make_shared<Shared>();
    };
    tab.makePage = [name](QWidget* parent, const NavigationTab::Shared&) {
        return label(name + " page", parent, name + "_page");
    };
    tab.makeBar = [name](QWidget* parent, const NavigationTab::Shared&) {
        return label(name + " bar", parent, name + "_bar");
    };
    tab.makeDrawerSection = [name](QWidget* parent, const NavigationTab::Shared&) {
        auto* section = new QWidget(parent);
        section->setObjectName(name + "_drawer");
        auto* column = new QVBoxLayout(section);
        column->addWidget(shell::makeDrawerCaption(name, section));
        column->addWidget(new shell::DrawerMenuTile("folder", name + " files", [] {}));
        column->addWidget(shell::makeDrawerDivider(section));
        column->addStretch();
        return section;
    };
    if (waitOnLeave) {
        tab.onLeave = [](const NavigationTab::Shared& shared) -> QCoro::Task<void> {
            // The cast is unchecked and holds only because makeShared above creates a Shared. The
            // pointer is read out before the coroutine suspends, so the reference parameter isn't
            // used after the wait.
            auto* object = static_cast<Shared*>(shared.get());
            ++object->leaves;
            co_await qCoro(object, &Shared::release);
        };
    }
    return tab;
}

std::vector<NavigationTab> twoTabs()
{
    // Live comes first in this list although config comes first in the bar, which lets the
    // fallback check tell list order from bar order.
    return {testTab(QvmNavigationPage::live, "LIVE", "show_chart", true),
            testTab(QvmNavigationPage::config, "CONFIG", "tune", false)};
}

// The window opens at its usual size where the screen has room, else at the room there is.
TEST(WindowSize, TheStartSizeFitsTheScreensAvailableArea)
{
    struct Case
    {
        QRect available;
        QSize expected;
    };
    // Each side is capped on its own: 1920 x 1080 leaves the usual 1280 x 800, while 800 x 776 is
    // taken whole. The offset of 24 plays no part in the size, and an empty rectangle gives the
    // usual size instead of an empty window.
    const Case cases[] = {
        {QRect(0, 0, 1920, 1080), QSize(1280, 800)},
        {QRect(0, 0, 1280, 800), QSize(1280, 800)},
        {QRect(0, 0, 800, 800), QSize(800, 800)},
        {QRect(0, 24, 800, 776), QSize(800, 776)},
        {QRect(), QSize(1280, 800)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::startWindowSize(c.available), c.expected)
            << c.available.width() << "x" << c.available.height();
}

TEST(BottomNavigationPage, OpensOnTheGivenTabAndShowsOnlyRegisteredTabs)
{
    BottomNavigationPage page(twoTabs(), QvmNavigationPage::live);
    EXPECT_EQ(page.currentPage(), QvmNavigationPage::live);
    EXPECT_EQ(page.currentPageWidget()->objectName(), "LIVE_page");
    EXPECT_FALSE(page.hasTab(QvmNavigationPage::setup));

    // A tab that is not there opens the first one, in the bar's order.
    BottomNavigationPage fallback(twoTabs(), QvmNavigationPage::setups);
    EXPECT_EQ(fallback.currentPage(), QvmNavigationPage::config);
}

TEST(BottomNavigationPage, BarContentOnlyWhileConnectedAndDrawerFollowsTheTab)
{
    BottomNavigationPage page(twoTabs(), QvmNavigationPage::config);
    EXPECT_EQ(page.currentBarContent(), nullptr);
    EXPECT_EQ(page.currentDrawerSection()->objectName(), "CONFIG_drawer");

    page.setDeviceConnected(true);
    ASSERT_NE(page.currentBarContent(), nullptr);
    EXPECT_EQ(page.currentBarContent()->objectName(), "CONFIG_bar");

    // Config has no leave hook, so the switch is complete when the call returns and needs no event
    // loop.
    auto switched = page.selectPage(QvmNavigationPage::live);
    ASSERT_TRUE(switched.isReady());
    EXPECT_EQ(page.currentBarContent()->objectName(), "LIVE_bar");
    EXPECT_EQ(page.currentDrawerSection()->objectName(), "LIVE_drawer");

    page.setDeviceConnected(false);
    EXPECT_EQ(page.currentBarContent(), nullptr);
    EXPECT_EQ(page.currentDrawerSection()->objectName(), "LIVE_drawer");
}

TEST(BottomNavigationPage, LeavingWaitsForTheHook)
{
    BottomNavigationPage page(twoTabs(), QvmNavigationPage::live);
    auto* shared = static_cast<Shared*>(page.sharedOf(QvmNavigationPage::live).get());

    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        // EXPECT is used because ASSERT expands to a plain return, which a coroutine can't
        // contain. The captures live in the lambda object and not in the coroutine frame, so run
        // has to stay in scope until the task ends.
        EXPECT_TRUE(co_await page.selectPage(QvmNavigationPage::config));
        done = true;
    };
    auto task = run();
    // The coroutine runs up to its first real wait inside the call, so the hook has been entered
    // while the page is still on live.
    EXPECT_EQ(shared->leaves, 1);
    EXPECT_FALSE(done);
    EXPECT_EQ(page.currentPage(), QvmNavigationPage::live);
    // A second request while the hook runs is dropped.
    auto again = page.selectPage(QvmNavigationPage::config);
    ASSERT_TRUE(again.isReady());
    EXPECT_EQ(shared->leaves, 1);

    emit shared->release();
    // The awaiting coroutine resumes from the event loop.
    for (int i = 0; i < 100 && !done; ++i)
        QCoreApplication::processEvents();
    // The loop above stops after 100 passes, so a hook that never resumes ends in a failed check
    // here and not in a hang.
    EXPECT_TRUE(done);
    EXPECT_EQ(page.currentPage(), QvmNavigationPage::config);
}

TEST(BottomNavigationPage, HooksForDisconnectAndOpenedSetups)
{
    BottomNavigationPage page(twoTabs());
    int disconnects = 0;
    QString opened;
    page.addDisconnectedHook([&] { ++disconnects; });
    page.setSetupFileOpenedHandler([&](const QString& path) { opened = path; });
    page.notifyDisconnected();
    page.notifySetupFileOpened("/tmp/a.qms");
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(opened, "/tmp/a.qms");
}

TEST(BottomNavigationPage, Grabs)
{
    ui_kit::applyDarkTheme(*qApp);
    BottomNavigationPage page(twoTabs(), QvmNavigationPage::config);
    page.setDeviceConnected(true);
    EXPECT_FALSE(
        testing_support::grabWidgetToPng(page, "shell_navigation_connected", 1024, 640).isEmpty());
    page.openDrawer();
    EXPECT_TRUE(page.isDrawerOpen());
    EXPECT_FALSE(
        testing_support::grabWidgetToPng(page, "shell_navigation_drawer", 1024, 640).isEmpty());
    page.closeDrawer();
    page.setDeviceConnected(false);
    EXPECT_FALSE(testing_support::grabWidgetToPng(page, "shell_navigation_disconnected", 1024, 640)
                     .isEmpty());
}

} // namespace

#include "navigation_page_test.moc"
