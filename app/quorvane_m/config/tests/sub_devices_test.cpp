// The sub-devices section and the group members' removal: the rows' marks and
// the dialog's buttons by connection, lock and client type, and the roads
// over the real bridge, plug-in and bench (the gateway's sub-devices, a group
// of two devices and a stored member the bench does not offer).

#include "config_bench.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/config/channels_card.h>
#include <quorvane_m/config/sub_devices_section.h>
#include <quorvane_m/config/topology_list.h>
#include <quorvane_m/connection/add_subdevice_page.h>
#include <quorvane_m/connection/grouped_device_config_card.h>
#include <quorvane_m/connection/subdevice_discovery_bloc.h>
#include <quorvanem/ui_kit/collapsible_section.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/notice_host.h>
#include <quorvanem/ui_kit/theme.h>

namespace config {
namespace {

using namespace std::chrono_literals;
using testing::bench;
using testing::ConfigBench;

QPushButton* buttonNamed(QWidget* in, const QString& text)
{
    for (QPushButton* button : in->window()->findChildren<QPushButton*>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

// The message of the confirmation dialog on screen.
QString dialogMessage(QWidget* in)
{
    for (QLabel* label : in->window()->findChildren<QLabel*>("NotificationDialogMessage"))
        if (label->isVisible())
            return label->text();
    return {};
}

// The section on screen (a redrawn card's old one waits for its deletion).
QWidget* sectionOf(QWidget* page)
{
    for (QWidget* section : page->findChildren<QWidget*>("SubDevicesSection"))
        if (section->isVisible())
            return section;
    return nullptr;
}

QWidget* rowOf(QWidget* section, const QString& name)
{
    for (QWidget* row : section->findChildren<QWidget*>("SubDeviceRow"))
        for (const QLabel* label : row->findChildren<QLabel*>("SubDeviceName"))
            if (label->text() == name)
                return row;
    return nullptr;
}

class SubDevicesTableTest : public testing::ConnectedConfigTest
{
protected:
    void SetUp() override
    {
        ConnectedConfigTest::SetUp();
        if (HasFatalFailure())
            return;
        ConfigBench& b = bench();
        root = std::make_unique<ui_kit::NavigationStack>();
        page = new ConfigPage(b.deps(), {});
        root->replaceAll(page);
        root->resize(700, 700);
        root->show();
        ASSERT_TRUE(b.waitForStructure());
    }

    std::unique_ptr<ui_kit::NavigationStack> root;
    ConfigPage* page = nullptr;
};

TEST_F(SubDevicesTableTest, MarksAndButtonsFollowTheConnectionTheLockAndTheClientType)
{
    struct Case
    {
        const char* what;
        bool disconnected;
        bool locked;
        bool viewOnly;
        QString trailing;
        // -1: no "Add sub-device" row.
        int addEnabled;
        bool configureEnabled;
        bool removeEnabled;
    };
    const std::vector<Case> cases{
        {"connected", false, false, false, "more", 1, true, true},
        {"down", true, false, false, "none", 0, false, false},
        {"locked", false, true, false, "chevron", -1, false, false},
        {"view-only", false, false, true, "more", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TopologyContext context{*page, {}};
        context.structure.subDevices.insert_or_assign("/r/Dev/SUB1", "Module 1");
        context.structure.canAddDevices = true;
        context.resolvedId = QStringLiteral("/r/Dev/GW_") + c.what;
        context.deviceName = "Rack";
        context.disconnected = c.disconnected;
        context.locked = c.locked;
        context.mayAddSubDevices = !c.locked;
        context.device = bench().devices.device();
        ASSERT_TRUE(context.device);
        context.device->clientType =
            c.viewOnly ? connection::ClientType::viewOnly : connection::ClientType::control;
        std::unique_ptr<QWidget> section(SubDevicesSection::build(context, nullptr));
        section->setParent(page);
        section->show();
        auto* collapsible = section->findChild<ui_kit::CollapsibleSection*>();
        ASSERT_NE(collapsible, nullptr);
        EXPECT_FALSE(collapsible->isExpanded()) << "collapsed at first";
        EXPECT_EQ(section->findChild<QLabel*>("SubDevicesCount")->text(), "1");
        QWidget* row = rowOf(section.get(), "Module 1");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->property("trailing").toString(), c.trailing);
        auto* add = section->findChild<QPushButton*>("AddSubDeviceRow");
        EXPECT_EQ(add ? int(add->isEnabled()) : -1, c.addEnabled);
        if (c.trailing == "more") {
            collapsible->setExpanded(true);
            row->findChild<QPushButton*>("SubDeviceMoreButton")->click();
            QApplication::processEvents();
            QPushButton* configure = buttonNamed(page, "CONFIGURE");
            QPushButton* remove = buttonNamed(page, "REMOVE");
            ASSERT_NE(configure, nullptr);
            ASSERT_NE(remove, nullptr);
            EXPECT_EQ(configure->isEnabled(), c.configureEnabled);
            EXPECT_EQ(remove->isEnabled(), c.removeEnabled);
            EXPECT_EQ(remove->y() - (configure->y() + configure->height()),
                      SubDevicesSection::kButtonGap);
            for (auto* overlay : page->window()->findChildren<ui_kit::ModalOverlay*>())
                overlay->cancel();
            testing_support::drainEvents();
        }
    }
}

TEST_F(SubDevicesTableTest, TheGroupActionsAreGivenAsTheRightsAllow)
{
    struct Case
    {
        bool mayAdd;
        bool mayRemove;
        bool add;
        bool remove;
    };
    for (const Case& c : std::vector<Case>{
             {true, true, true, true}, {true, false, true, false}, {false, false, false, false}}) {
        TopologyContext context{*page, {}};
        context.mayAddSubDevices = c.mayAdd;
        context.mayRemoveGroupMembers = c.mayRemove;
        connection::GroupedDeviceConfigCard::Actions actions;
        SubDevicesSection::addGroupActions(context, actions);
        EXPECT_EQ(bool(actions.addSubdevice), c.add);
        EXPECT_EQ(bool(actions.removeConnectedMember), c.remove);
        EXPECT_EQ(bool(actions.removeOfflineMember), c.remove);
    }
}

class SubDevicesRoadTest : public testing::ConfigRoadTest
{
protected:
    ConfigPage* mainPage(ConfigPageDeps deps, int width = 799)
    {
        return showLoadedPage(std::move(deps), width);
    }

    static QStringList waitForChannelRows(ConfigPage* page)
    {
        ChannelsCard* card = waitForChannelsCard(page);
        return card ? card->rowTexts() : QStringList();
    }

    void TearDown() override
    {
        // A pushed page answers its opener before the stack goes.
        while (m_root && m_root->depth() > 1)
            m_root->pop();
        testing_support::drainEvents();
    }

    QString notice() const { return ui_kit::NoticeHost::of(m_root.get())->text(); }
};

TEST_F(SubDevicesRoadTest, TheGatewaysSubDevicesOpenConfigureAndRemove)
{
    ConfigBench& b = bench();
    b.connectTo(testing::kGateway);
    ASSERT_TRUE(b.connectBloc.isConnected());
    ConfigPage* page = mainPage(b.withCards());
    auto* section = sectionOf(page);
    ASSERT_NE(section, nullptr);
    auto* collapsible = section->findChild<ui_kit::CollapsibleSection*>();
    EXPECT_FALSE(collapsible->isExpanded());
    EXPECT_EQ(section->findChild<QLabel*>("SubDevicesCount")->text(), "2");

    // The gateway has no channels of its own: its structure's channel map is
    // empty, so the list has no channels part.
    EXPECT_EQ(page->topologyList()->slotContent(TopologyList::kChannelsSlot), nullptr);

    // Open across a redraw: the section is keyed.
    collapsible->setExpanded(true);
    page->redrawList();
    QApplication::processEvents();
    section = sectionOf(page);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->findChild<ui_kit::CollapsibleSection*>()->isExpanded());
    EXPECT_NE(section->findChild<QPushButton*>("AddSubDeviceRow"), nullptr);
    testing_support::drainEvents();
    testing_support::grabWidgetToPng(*m_root, "sub_devices_gateway");

    // CONFIGURE opens the sub-device's page.
    rowOf(section, "Granvelt G1")->findChild<QPushButton*>("SubDeviceMoreButton")->click();
    testing_support::drainEvents();
    testing_support::grabWidgetToPng(*m_root, "sub_devices_dialog");
    buttonNamed(page, "CONFIGURE")->click();
    QApplication::processEvents();
    ASSERT_EQ(m_root->depth(), 2);
    auto* pushed = qobject_cast<ConfigPage*>(m_root->top());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->inputs().parentId, page->resolvedId());
    EXPECT_EQ(pushed->inputs().parentName.value_or(QString()), "Gateway");
    ASSERT_NE(pushed->appBarTitle(), nullptr);
    EXPECT_EQ(pushed->appBarTitle()->toolTip(), "Gateway | Granvelt G1");
    ASSERT_TRUE(b.waitForStructure());
    QApplication::processEvents();
    EXPECT_EQ(waitForChannelRows(pushed).size(), 1) << "one group, no header row";
    EXPECT_TRUE(m_root->back());
    QApplication::processEvents();
    ASSERT_TRUE(b.waitForStructure());
    QApplication::processEvents();

    // REMOVE of QV-2002: the green notice, and the section shrinks after the tree change.
    section = sectionOf(page);
    rowOf(section, "Granvelt G2")->findChild<QPushButton*>("SubDeviceMoreButton")->click();
    QApplication::processEvents();
    buttonNamed(page, "REMOVE")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notice().isEmpty(); }, 20000));
    EXPECT_EQ(notice(), "Successfuly removed a sub device");
    EXPECT_EQ(ui_kit::NoticeHost::of(m_root.get())->color(), ui_kit::NoticeColor::green);
    testing_support::drainEvents();
    EXPECT_TRUE(m_root->window()->findChildren<ui_kit::ModalOverlay*>().isEmpty())
        << "the dialog closes after the answer";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            b.clock.advance(100ms);
            auto* now = sectionOf(page);
            return now && now->findChild<QLabel*>("SubDevicesCount")->text() == "1";
        },
        20000));
    EXPECT_EQ(rowOf(sectionOf(page), "Granvelt G2"), nullptr);
}

TEST_F(SubDevicesRoadTest, AddSubDeviceOpensThePageThatDiscoversOnce)
{
    ConfigBench& b = bench();
    b.connectTo(testing::kGateway);
    ConfigPage* page = mainPage(b.withCards());
    auto* section = sectionOf(page);
    ASSERT_NE(section, nullptr);
    section->findChild<ui_kit::CollapsibleSection*>()->setExpanded(true);
    auto* add = section->findChild<QPushButton*>("AddSubDeviceRow");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    add->click();
    QApplication::processEvents();
    ASSERT_EQ(m_root->depth(), 2);
    auto* adding = qobject_cast<connection::AddSubdevicePage*>(m_root->top());
    ASSERT_NE(adding, nullptr);
    int loadings = 0;
    QObject watcher;
    adding->bloc().listen(&watcher, [&loadings](const auto&) { ++loadings; });
    ASSERT_TRUE(QTest::qWaitFor(
        [adding] { return !adding->bloc().holds<connection::SubdeviceDiscoveryLoadingState>(); },
        20000));
    EXPECT_EQ(loadings, 1) << "one discovery, the page's own: only its answer arrives";
}

TEST_F(SubDevicesRoadTest, AGroupsMembersAreRemovedWithTheirNotices)
{
    ConfigBench& b = bench();
    const QString group = QStringLiteral("ConfigGroupRemoval");
    b.connectToNewGroup(group, {"QV-1001", "QV-1002", "SN1"});
    ASSERT_TRUE(b.connectBloc.isConnected());
    // The group setup's routines, as the setups feature gives them.
    QStringList calls;
    bool memberRemoved = true;
    ConfigPageDeps deps = b.withCards();
    deps.readGroupSetup = [&calls, &memberRemoved](QWidget* screen) {
        calls << QStringLiteral("read %1").arg(screen != nullptr);
        GroupSetupCalls made;
        made.removeGroupMember = [&calls, &memberRemoved](QString serial) -> QCoro::Task<bool> {
            calls << "member " + serial;
            co_return memberRemoved;
        };
        made.removeMemberFromLoadedGroupSetup =
            [&calls](QString serial) -> QCoro::Task<std::optional<QString>> {
            calls << "setup " + serial;
            if (serial == "SN1")
                co_return QStringLiteral("Line3");
            co_return std::nullopt;
        };
        return made;
    };
    ConfigPage* page = mainPage(std::move(deps));
    const QStringList rows = waitForChannelRows(page);
    EXPECT_TRUE(rows.contains("# Quenby Q8")) << rows.join(", ").toStdString();
    EXPECT_TRUE(rows.contains("# Vantor V2"));
    EXPECT_FALSE(rows.join(',').contains("quorvanem")) << "no root name";

    auto* card = qobject_cast<connection::GroupedDeviceConfigCard*>(
        page->topologyList()->slotContent(TopologyList::kDeviceSlot));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->offlineSerials().contains("SN1"));
    const auto removeOf = [card](const QString& serial) -> QPushButton* {
        for (QWidget* row : card->findChildren<QWidget*>())
            if (row->property("serialNumber").toString() == serial)
                for (QPushButton* button : row->findChildren<QPushButton*>())
                    if (button->text() == "REMOVE")
                        return button;
        return nullptr;
    };

    // The offline member: straight quotes, then the done and the setup notices.
    ASSERT_NE(removeOf("SN1"), nullptr) << "members may be removed";
    removeOf("SN1")->click();
    QApplication::processEvents();
    EXPECT_TRUE(
        dialogMessage(page).startsWith("Remove \"SN1\" from this group? It is not connected"))
        << dialogMessage(page).toStdString();
    testing_support::drainEvents();
    testing_support::grabWidgetToPng(*m_root, "group_member_offline_confirm");
    buttonNamed(page, "CONFIRM")->click();
    QApplication::processEvents();
    EXPECT_EQ(calls, QStringList({"read 1", "member SN1", "setup SN1"}));
    EXPECT_EQ(notice(), "Group setup \"Line3\" no longer includes it");
    memberRemoved = false;
    calls.clear();
    removeOf("SN1")->click();
    QApplication::processEvents();
    buttonNamed(page, "CONFIRM")->click();
    QApplication::processEvents();
    EXPECT_EQ(calls, QStringList({"read 1", "member SN1"}));
    EXPECT_EQ(notice(), "Could not remove \"SN1\" from the group");
    EXPECT_EQ(ui_kit::NoticeHost::of(m_root.get())->color(), ui_kit::NoticeColor::red);

    // The connected member goes with the bridge; the dialog is gone at once.
    calls.clear();
    ASSERT_NE(removeOf("QV-1002"), nullptr);
    removeOf("QV-1002")->click();
    QApplication::processEvents();
    EXPECT_EQ(dialogMessage(page),
              "Remove \"Vantor V2\" from this group? It will be disconnected "
              "and taken out of the group, and will not come back on reconnect.");
    buttonNamed(page, "CONFIRM")->click();
    testing_support::drainEvents();
    EXPECT_TRUE(m_root->window()->findChildren<ui_kit::ModalOverlay*>().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.size() == 2; }, 20000));
    EXPECT_EQ(calls, QStringList({"read 1", "setup QV-1002"}));
    EXPECT_EQ(notice(), "\"Vantor V2\" was removed from the group") << "no setup to update";
    EXPECT_EQ(ui_kit::NoticeHost::of(m_root.get())->color(), ui_kit::NoticeColor::green);

    b.deleteGroup(group);
}

} // namespace
} // namespace config
