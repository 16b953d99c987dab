// The channels card: the grouping of a component tree by device, and the card
// on the configuration page over the real bridge, plug-in and bench, with
// the inactive-signal warnings on the manual clock.

#include "config_bench.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/component/attribute_list.h>
#include <quorvane_m/config/channels_card.h>
#include <quorvane_m/config/topology_list.h>
#include <quorvane_m/signals/inactive_ai_signals_cubit.h>
#include <quorvane_m/signals/inactive_signals_warning_icon.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/theme.h>

namespace config {
namespace {

using namespace std::chrono_literals;
using testing::bench;
using testing::ConfigBench;

bridge::TreeNode treeNode(const QString& name, const QString& type,
                          std::vector<bridge::TreeNode> children = {})
{
    bridge::TreeNode node(QStringLiteral("/") + name);
    node.name = name;
    node.interfaceType = type;
    node.children = std::move(children);
    return node;
}

bridge::TreeNode channel(const QString& name)
{
    return treeNode(name, QStringLiteral("IChannel"));
}

bridge::TreeNode device(const QString& name, std::vector<bridge::TreeNode> children = {})
{
    return treeNode(name, QStringLiteral("IDevice"), std::move(children));
}

bridge::TreeNode folder(const QString& name, std::vector<bridge::TreeNode> children)
{
    return treeNode(name, QStringLiteral("IFolder"), std::move(children));
}

// "<group>: <channel>,<channel>" per group.
QStringList groupsText(const std::vector<ChannelGroup>& groups)
{
    QStringList texts;
    for (const ChannelGroup& group : groups) {
        QStringList names;
        for (const bridge::TreeNode* node : group.channels)
            names << node->name;
        texts << group.name + ": " + names.join(',');
    }
    return texts;
}

TEST(ChannelGroupingTest, ChannelsAreGroupedByTheDeviceThatHoldsThem)
{
    struct Case
    {
        const char* what;
        bridge::TreeNode tree;
        bool skipSelf;
        QStringList groups;
    };
    const std::vector<Case> cases{
        {"a sub-device's channels form a group of their own",
         device("Dev", {channel("ch1"), device("Sub", {channel("ch3")}), channel("ch2")}),
         false,
         {"Dev: ch1,ch2", "Dev | Sub: ch3"}},
        {"channels in a folder belong to the folder's device",
         device("Dev", {folder("IO", {folder("AI", {channel("ch1"), channel("ch2")})})}),
         false,
         {"Dev: ch1,ch2"}},
        {"a sub-device without channels adds no group, its own sub-device does",
         device("Dev", {channel("ch1"),
                        folder("Dev", {device("Sub", {device("Deep", {channel("ch9")})})})}),
         false,
         {"Dev: ch1", "Dev | Sub | Deep: ch9"}},
        {"the local root's members are named without the root",
         device("quorvanem", {folder("Dev", {device("A", {channel("a1")}),
                                             device("B", {channel("b1"), channel("b2")})})}),
         true,
         {"A: a1", "B: b1,b2"}},
        {"a device without channels anywhere has no groups",
         device("Dev", {folder("FB", {treeNode("Stats", "IFunctionBlock")})}),
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(groupsText(detail::collectChannelGroups(c.tree, std::nullopt, c.skipSelf)),
                  c.groups);
    }

    const bridge::TreeNode dev =
        device("Dev", {channel("ch1"), folder("IO", {channel("ch2"), device("Sub")}),
                       device("Other", {device("Inner")})});
    QStringList direct;
    for (const bridge::TreeNode* node : detail::directChannels(dev))
        direct << node->name;
    EXPECT_EQ(direct, QStringList({"ch1", "ch2"}));
    QStringList devices;
    for (const bridge::TreeNode* node : detail::childDevices(dev))
        devices << node->name;
    EXPECT_EQ(devices, QStringList({"Sub", "Other"})) << "the nearest devices only";
    EXPECT_EQ(groupsText(detail::collectChannelGroups(dev, QStringLiteral("Rack"))),
              QStringList({"Rack | Dev: ch1,ch2"}));
}

class ChannelsCardRoadTest : public testing::ConfigRoadTest
{
protected:
    ConfigPage* mainPage(int width) { return showLoadedPage(bench().withCards(), width); }
};

TEST_F(ChannelsCardRoadTest, AnInactiveSignalPutsTheWarningOnItsRowAndBlanksOnTheOthers)
{
    ConfigBench& b = bench();
    b.connectTo(testing::kQuenby);
    ASSERT_TRUE(b.connectBloc.isConnected());
    ConfigPage* page = mainPage(1280);
    ChannelsCard* shown = waitForChannelsCard(page);
    ASSERT_NE(shown, nullptr);
    const QStringList rows = shown->rowTexts();
    EXPECT_EQ(rows.size(), 10) << rows.join(", ").toStdString();
    EXPECT_FALSE(rows.join(',').contains("# ")) << "one group: no header row";
    ASSERT_TRUE(page->lastTree());
    const QString deviceId = page->resolvedId();
    EXPECT_EQ(page->lastTree()->globalId, deviceId);
    EXPECT_EQ(page->channelIds().size(), 10);

    // AI0's signal made inactive.
    QString ai0;
    QString signalId;
    for (const bridge::TreeNode* node : detail::directChannels(*page->lastTree()))
        if (node->name == "AI0") {
            ai0 = node->globalId;
            for (const bridge::TreeNode& output : node->outputSignals)
                if (signalId.isEmpty())
                    signalId = output.globalId;
        }
    ASSERT_FALSE(signalId.isEmpty());
    QWidget* ai0Row = shown->channelRow(ai0);
    ASSERT_NE(ai0Row, nullptr);
    EXPECT_EQ(ai0Row->property("leading").toString(), "none");
    EXPECT_TRUE(ai0Row->property("tappable").toBool());
    EXPECT_TRUE(ai0Row->property("selected").toBool() == false);
    const int made = shown->rowsMade();
    bool written = false;
    b.run([](ConfigBench& b, QString path, bool& written) -> QCoro::Task<> {
        written = co_await b.repository.setAttribute(path, "active", "False");
    }(b, component::attributeWritePath(signalId), written));
    ASSERT_TRUE(written);
    b.clock.advance(signals_feature::InactiveAiSignalsCubit::kMinimumInterval);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            b.clock.advance(100ms);
            return ai0Row->property("leading").toString() == "warning";
        },
        20000));
    QApplication::processEvents();
    ASSERT_EQ(channelsCard(page), shown) << "the same card, updated";
    auto* icon = ai0Row->findChild<signals_feature::InactiveSignalsWarningIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(18, 18));
    for (const QString& id : page->channelIds()) {
        if (id == ai0)
            continue;
        QWidget* row = shown->channelRow(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->property("leading").toString(), "blank");
        QWidget* blank = row->findChild<QWidget*>("ChannelRowLeading");
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(blank->size(), QSize(18, 18));
    }
    EXPECT_EQ(shown->rowsMade(), made) << "rows are kept by key";

    // A tap opens the channel in the pane and selects its row.
    QTest::mouseClick(ai0Row, Qt::LeftButton, {}, QPoint(60, 10));
    QApplication::processEvents();
    EXPECT_EQ(page->selection(), ai0);
    EXPECT_TRUE(ai0Row->property("selected").toBool());
    testing_support::drainEvents();
    testing_support::grabWidgetToPng(*m_root, "channels_card_warning");

    b.run([](ConfigBench& b, QString path) -> QCoro::Task<> {
        co_await b.repository.setAttribute(path, "active", "True");
    }(b, component::attributeWritePath(signalId)));
}

} // namespace
} // namespace config
