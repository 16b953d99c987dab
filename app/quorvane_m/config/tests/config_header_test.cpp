// The CONFIG tab's header and drawer section over the real bridge, plug-in
// and bench: the style set back after the frame for a device without the
// grid, the arrangement at 900 and 901 px, the drawer section while the
// connection is down, and "Device Files".

#include "config_bench.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/config/config_header.h>
#include <quorvane_m/shell/bottom_navigation_page.h>
#include <quorvane_m/shell/drawer_menu_tile.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/theme.h>

namespace config {
namespace {

using testing::bench;
using testing::ConfigBench;

const QString kAxelor = QStringLiteral("daq.nd://127.0.0.1:7423");

class ConfigHeaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    void SetUp() override { ASSERT_TRUE(bench().started); }

    void connectTo(const QString& connectionString,
                   connection::ClientType type = connection::ClientType::control)
    {
        ConfigBench& b = bench();
        if (b.connectBloc.isConnected())
            b.disconnect();
        connection::ConnectToDeviceEvent event;
        event.connectionString = connectionString;
        event.clientType = type;
        b.run(b.connectBloc.add(event));
        ASSERT_TRUE(b.connectBloc.isConnected());
        b.status.reset();
    }

    ConfigHeaderDeps deps()
    {
        ConfigBench& b = bench();
        return {b.devices, b.connectBloc, b.status, [this] {
                    return hooks;
                }};
    }

    // The header alone in a window of the given width.
    ConfigHeader* header(int width, std::shared_ptr<ConfigStyleNotifier> style)
    {
        window = std::make_unique<QWidget>();
        auto* made = new ConfigHeader(deps(), std::move(style), window.get());
        window->resize(width, 48);
        made->setGeometry(0, 0, width, 48);
        window->show();
        QApplication::processEvents();
        return made;
    }

    ConfigSetupsHooks hooks;
    std::unique_ptr<QWidget> window;
};

TEST_F(ConfigHeaderTest, ADeviceWithoutTheGridGoesBackToTopologyAfterTheFrame)
{
    // Another client holds the exclusive control of the Axelor.
    connectTo(kAxelor, connection::ClientType::viewOnly);
    auto style = std::make_shared<ConfigStyleNotifier>(ConfigStyle::grid);
    window = std::make_unique<QWidget>();
    auto* shown = new ConfigHeader(deps(), style, window.get());
    EXPECT_EQ(style->value(), ConfigStyle::grid) << "not while the header is drawn";
    EXPECT_EQ(shown->toggle(), nullptr) << "no toggle without the grid";
    QApplication::processEvents();
    EXPECT_EQ(style->value(), ConfigStyle::component);
    ASSERT_NE(shown->title(), nullptr);
    EXPECT_EQ(shown->title()->toolTip(), "Axelor Logger");
}

TEST_F(ConfigHeaderTest, AboveNineHundredPixelsTheTitleIsCentredOverTheWholeBar)
{
    connectTo(testing::kQuenby);
    hooks.makeSaveSetupButton = [](QWidget* parent) {
        auto* save = new QPushButton("save", parent);
        save->setObjectName("SaveSetupStandIn");
        save->setFixedSize(48, 48);
        return save;
    };
    struct Case
    {
        int width;
        bool wide;
    };
    for (const Case& c : {Case{900, false}, Case{901, true}}) {
        SCOPED_TRACE(c.width);
        auto style = std::make_shared<ConfigStyleNotifier>();
        ConfigHeader* shown = header(c.width, style);
        EXPECT_EQ(shown->isWideArrangement(), c.wide);
        ASSERT_NE(shown->toggle(), nullptr);
        ASSERT_NE(shown->saveButton(), nullptr);
        EXPECT_EQ(shown->leading()->x(), 0);
        EXPECT_LT(shown->toggle()->x(), shown->saveButton()->x()) << "the button after the toggle";
        const QRect title = shown->title()->geometry();
        if (c.wide) {
            EXPECT_EQ(title.left(), ConfigHeader::kTitleClearance);
            EXPECT_EQ(title.right(), c.width - ConfigHeader::kTitleClearance - 1);
        } else {
            EXPECT_EQ(title.left(), shown->leading()->geometry().right() + 1 + ConfigHeader::kGap);
            EXPECT_EQ(title.right(), c.width - 1);
        }
        EXPECT_EQ(shown->title()->toolTip(), "Quenby Q8");
        // The toggle writes the shared style; the title follows it.
        style->setValue(ConfigStyle::grid);
        QApplication::processEvents();
        EXPECT_EQ(shown->title()->text(), "OVERVIEW");
    }
}

// The save button shows nothing until it has read the current setup's name.
TEST_F(ConfigHeaderTest, ASaveButtonThatAppearsLaterStandsBesideTheToggle)
{
    connectTo(testing::kQuenby);
    QPointer<QPushButton> save;
    hooks.makeSaveSetupButton = [&save](QWidget* parent) {
        save = new QPushButton("save", parent);
        save->setObjectName("SaveSetupStandIn");
        save->setFixedSize(0, 0);
        return save.data();
    };
    for (const int width : {1280, 800}) {
        SCOPED_TRACE(width);
        auto style = std::make_shared<ConfigStyleNotifier>(ConfigStyle::grid);
        ConfigHeader* shown = header(width, style);
        ASSERT_NE(shown->toggle(), nullptr);
        ASSERT_TRUE(save);
        save->setFixedSize(48, 48);
        QApplication::processEvents();
        const QRect toggle(shown->toggle()->mapTo(shown, QPoint()), shown->toggle()->size());
        const QRect button(save->mapTo(shown, QPoint()), save->size());
        EXPECT_FALSE(toggle.intersects(button)) << "the button over the \"Overview\" segment";
        EXPECT_GE(button.left(), toggle.right() + 1 + ConfigHeader::kGap);
        EXPECT_TRUE(shown->leading()->rect().contains(
            QRect(save->mapTo(shown->leading(), QPoint()), save->size())))
            << "inside the leading part";
        if (!shown->isWideArrangement())
            EXPECT_GT(shown->title()->x(), button.right()) << "the title after the button";
        testing_support::grabWidgetToPng(*window,
                                         QStringLiteral("config_header_late_save_%1").arg(width));
    }
}

TEST_F(ConfigHeaderTest, TheDrawerSectionGoesWhileDownAndDeviceFilesAsksForPort22)
{
    // From the discovery list, as the operator connects: the record has its addresses.
    ConfigBench& b = bench();
    if (b.connectBloc.isConnected())
        b.disconnect();
    b.run(b.discoveryBloc.add(connection::DiscoveryStartEvent{}));
    const auto found = b.discovery.findBySerialNumber("QV-1001");
    ASSERT_TRUE(found);
    connection::ConnectToDeviceEvent event;
    event.device = found;
    event.connectionString = found->deviceConnectionString.value_or(QString());
    b.run(b.connectBloc.add(event));
    ASSERT_TRUE(b.connectBloc.isConnected());
    b.status.reset();
    std::vector<std::pair<std::optional<QString>, int>> checks;
    QStringList opened;
    hooks.checkSftpCredentials = [&checks](const std::optional<QString>& host, int port) {
        checks.emplace_back(host, port);
    };
    hooks.makeSftpPage = [&opened](const connection::OpenDAQDevice& device) {
        opened << device.deviceSerialNumber.value_or(QString());
        return new QLabel("files");
    };
    shell::NavigationTab tab;
    tab.page = shell::QvmNavigationPage::config;
    tab.label = "CONFIG";
    tab.makeDrawerSection = [this](QWidget* parent, const shell::NavigationTab::Shared&) {
        return new ConfigMenuItems(deps(), parent);
    };
    ui_kit::NavigationStack root;
    auto* navigation = new shell::BottomNavigationPage({tab}, shell::QvmNavigationPage::config);
    root.replaceAll(navigation);
    root.resize(800, 600);
    root.show();
    auto* section = qobject_cast<ConfigMenuItems*>(navigation->currentDrawerSection());
    ASSERT_NE(section, nullptr);
    ASSERT_NE(section->deviceFilesTile(), nullptr);
    EXPECT_EQ(section->deviceFilesTile()->label(), "Device Files");
    navigation->openDrawer();
    QApplication::processEvents();
    testing_support::grabWidgetToPng(root, "config_drawer_section");

    // Down: no section at all; up again: back.
    const QString id = b.devices.device()->id.value_or(QString());
    b.status.onStatusEvent({true, bridge::ConnectionStatus::RECONNECTING,
                            bridge::SyncError::UNDEFINED, bridge::SyncTracking::UNDEFINED, id});
    QApplication::processEvents();
    EXPECT_EQ(section->deviceFilesTile(), nullptr);
    const QList<QLabel*> labels = section->findChildren<QLabel*>();
    EXPECT_TRUE(std::none_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->isVisible();
    })) << "no \"Config\" caption";
    b.status.onStatusEvent({true, bridge::ConnectionStatus::CONNECTED, bridge::SyncError::UNDEFINED,
                            bridge::SyncTracking::UNDEFINED, id});
    QApplication::processEvents();
    ASSERT_NE(section->deviceFilesTile(), nullptr);

    section->deviceFilesTile()->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(navigation->isDrawerOpen());
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].first, std::optional<QString>("127.0.0.1"));
    EXPECT_EQ(checks[0].second, 22);
    EXPECT_EQ(opened, QStringList({"QV-1001"}));
    EXPECT_EQ(root.depth(), 2) << "on the root stack";
    root.pop();
    testing_support::drainEvents();
}

} // namespace
} // namespace config
