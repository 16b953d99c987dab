/*
 * Follows the way to the offline map pages through a whole app object: open the drawer on a tab,
 * trigger the tile and find the settings page on top of the root stack, then go from that page to
 * the download page. Both tests keep the app's files in a temporary directory. Page changes may
 * finish after the call that starts them, so the tests wait on the state of the stack.
 */
#include "quorvane/map/offline_map_download_widget.h"
#include "quorvane/map/offline_maps_texts.h"
#include "quorvane/map/offline_stores_widget.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/shell/drawer_menu_tile.h"
#include "quorvane_m/shell/offline_map_settings_page.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

shell::NavigationTab plainTab(shell::QvmNavigationPage page, const QString& name)
{
    shell::NavigationTab tab;
    tab.page = page;
    tab.label = name;
    tab.icon = "folder";
    // The tab has neither a page nor a bar factory; the drawer section is enough to reach the
    // tile.
    tab.makeDrawerSection = [name](QWidget* parent, const shell::NavigationTab::Shared&) {
        auto* section = new QWidget(parent);
        section->setObjectName(name + "Section");
        return section;
    };
    return tab;
}

// Picks the first tile with this label that isn't hidden within its own window, so a tile in a
// hidden section is passed over. Returns null when there is none.
shell::DrawerMenuTile* offlineMapsTile(QWidget& root)
{
    for (auto* tile : root.findChildren<shell::DrawerMenuTile*>())
        if (tile->label() == "Offline maps" && tile->isVisibleTo(tile->window()))
            return tile;
    return nullptr;
}

TEST(OfflineMapSettings, TheDrawerOpensThePageOnEveryTabConnectedOrNot)
{
    QTemporaryDir dir;
    const auto app = shell::buildQuorvaneMApp({}, {dir.filePath("docs"), dir.filePath("support")});
    app->registerTab(plainTab(shell::QvmNavigationPage::setup, "Setup"));
    app->registerTab(plainTab(shell::QvmNavigationPage::config, "Config"));
    QWidget window;
    window.resize(1280, 800);
    auto* root = app->createRootStack(&window);
    // The window has no layout, so the stack gets its size by hand.
    root->setGeometry(0, 0, 1280, 800);
    window.show();
    auto* main = qobject_cast<shell::BottomNavigationPage*>(root->top());
    ASSERT_NE(main, nullptr);

    struct Case
    {
        shell::QvmNavigationPage page;
        bool connected;
    };
    for (const Case& one : {Case{shell::QvmNavigationPage::setup, false},
                            Case{shell::QvmNavigationPage::config, true},
                            Case{shell::QvmNavigationPage::setup, true}}) {
        main->setDeviceConnected(one.connected);
        auto select = main->selectPage(one.page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return main->currentPage() == one.page; }, 20000));
        main->openDrawer();
        shell::DrawerMenuTile* tile = offlineMapsTile(*main);
        ASSERT_NE(tile, nullptr);
        // The drawer has to be closed as soon as the trigger returns, while the page itself is
        // given up to 20 seconds to appear.
        tile->trigger();
        EXPECT_FALSE(main->isDrawerOpen());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return qobject_cast<shell::OfflineMapSettingsPage*>(root->top()) != nullptr; },
            20000));
        auto* settings = qobject_cast<shell::OfflineMapSettingsPage*>(root->top());
        EXPECT_EQ(settings->findChild<QLabel*>("title")->text(), "OFFLINE MAP SETTINGS");
        ASSERT_NE(settings->storesWidget(), nullptr);
        // Back to the main page for the next case: with the settings page left on top, the next
        // wait would succeed at once on the old page.
        root->pop();
        testing_support::drainEvents();
    }
}

TEST(OfflineMapSettings, NewDownloadPushesTheDownloadPageOnTheRootStack)
{
    QTemporaryDir dir;
    const auto app = shell::buildQuorvaneMApp({}, {dir.filePath("docs"), dir.filePath("support")});
    QWidget window;
    window.resize(1280, 800);
    auto* root = app->createRootStack(&window);
    root->setGeometry(0, 0, 1280, 800);
    window.show();
    auto push = root->push(new shell::OfflineMapSettingsPage(*app));
    auto* settings = qobject_cast<shell::OfflineMapSettingsPage*>(root->top());
    ASSERT_NE(settings, nullptr);
    settings->storesWidget()->actionButton(map::offline_texts::newDownload)->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<map::OfflineMapDownloadWidget*>(root->top()) != nullptr; },
        20000));
    auto* page = qobject_cast<map::OfflineMapDownloadWidget*>(root->top());
    EXPECT_EQ(page->minZoom(), 8);
    EXPECT_EQ(page->maxZoom(), 12);
    // The first pop takes off the download page and the second the settings page.
    root->pop();
    root->pop();
    testing_support::drainEvents();
}

} // namespace
