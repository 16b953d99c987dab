#include "component_test_support.h"

#include <coretypes/errors.h>
#include <gtest/gtest.h>
#include <mutex>
#include <opendaq/component.h>
#include <thread>

using namespace daq;
using daq::testing::codeOf;
using daq::testing::localIds;

namespace {

struct Tree
{
    ContextPtr context = Context();
    FolderConfigPtr root = Folder(context, nullptr, "quorvanem");
    FolderConfigPtr dev = Folder(context, root, "Dev");
    FolderConfigPtr io = Folder(context, dev, "IO");
    FolderConfigPtr ai = Folder(context, io, "AI");
    ComponentPtr ch0 = Component(context, ai, "ch0");
    ComponentPtr hidden = Component(context, ai, "hidden");

    Tree()
    {
        root.addItem(dev);
        dev.addItem(io);
        io.addItem(ai);
        ai.addItem(ch0);
        ai.addItem(hidden);
        hidden.setVisible(false);
    }
    ~Tree() { root.dispose(); }
};

TEST(ComponentTree, GlobalIdsJoinLocalIdsFromTheRoot)
{
    Tree tree;
    EXPECT_EQ(tree.ch0.getGlobalId().toStdString(), "/quorvanem/Dev/IO/AI/ch0");
    EXPECT_EQ(tree.root.getGlobalId().toStdString(), "/quorvanem");
    EXPECT_EQ(tree.ch0.getParent().getLocalId().toStdString(), "AI");
    EXPECT_EQ(tree.ch0.getName().toStdString(), "ch0");
}

TEST(ComponentTree, GetItemsListsVisibleDirectItemsByDefault)
{
    Tree tree;
    EXPECT_EQ(localIds(tree.ai.getItems()), (std::vector<std::string>{"ch0"}));
    EXPECT_EQ(localIds(tree.ai.getItems(search::Any())),
              (std::vector<std::string>{"ch0", "hidden"}));
    EXPECT_EQ(localIds(tree.root.getItems(search::Recursive(search::Any()))),
              (std::vector<std::string>{"Dev", "IO", "AI", "ch0", "hidden"}));
    EXPECT_EQ(localIds(tree.root.getItems(search::Recursive(search::Visible()))),
              (std::vector<std::string>{"Dev", "IO", "AI", "ch0"}));
    const auto onlyChannels = search::Custom(Function([](const BaseObjectPtr& component) {
        return component.asPtr<IComponent>().getLocalId().toStdString().starts_with("ch");
    }));
    EXPECT_EQ(localIds(tree.root.getItems(search::Recursive(onlyChannels))),
              (std::vector<std::string>{"ch0"}));
    EXPECT_FALSE(tree.ai.isEmpty());
}

TEST(ComponentTree, GlobalAndRelativeFindAgree)
{
    Tree tree;
    const auto byGlobal = tree.ch0.findComponent("/quorvanem/Dev/IO/AI/ch0");
    const auto byRelative = tree.root.findComponent("Dev/IO/AI/ch0");
    const auto fromMiddle = tree.dev.findComponent("IO/AI/ch0");
    ASSERT_TRUE(byGlobal.assigned());
    EXPECT_TRUE(byGlobal == byRelative);
    EXPECT_TRUE(byGlobal == fromMiddle);
    EXPECT_TRUE(tree.io.findComponent("/quorvanem") == tree.root);
    for (const char* missing : {"/", "", "/other/Dev", "Dev/none", "Dev//IO", "/quorvanem/Dev/x"})
        EXPECT_FALSE(tree.root.findComponent(missing).assigned()) << missing;
    // A path through a component that holds no items names nothing.
    EXPECT_FALSE(tree.root.findComponent("Dev/IO/AI/ch0/x").assigned());

    // Finding nothing is a success of its own: null result, no error left behind.
    IComponent* found = tree.ch0.addRefAndReturn();
    const auto stale = ComponentPtr::adopt(found);
    EXPECT_EQ(tree.root->findComponent(String("Dev/none"), &found), OPENDAQ_NOTFOUND);
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(takeErrorInfoMessage().has_value());
    EXPECT_EQ(tree.root->findComponent(String("Dev"), &found), OPENDAQ_SUCCESS);
    EXPECT_TRUE(ComponentPtr::adopt(found) == tree.dev);
}

TEST(ComponentTree, DuplicateLocalIdsAndBadIdsAreRefused)
{
    Tree tree;
    EXPECT_EQ(codeOf([&] { tree.ai.addItem(Component(tree.context, tree.ai, "ch0")); }),
              OPENDAQ_ERR_DUPLICATEITEM);
    EXPECT_EQ(codeOf([&] { Component(tree.context, tree.ai, "a/b"); }),
              OPENDAQ_ERR_INVALIDPARAMETER);
    EXPECT_EQ(codeOf([&] { tree.ai.removeItemWithLocalId("none"); }), OPENDAQ_ERR_NOTFOUND);
}

TEST(ComponentTree, RemovingInvalidatesTheRemovedSubtree)
{
    Tree tree;
    std::vector<std::pair<Int, std::string>> seen;
    tree.context.getOnCoreEvent() +=
        EventHandler([&](const BaseObjectPtr& sender, const EventArgsPtr& args) {
            const auto core = args.asPtr<ICoreEventArgs>();
            if (core.getEventId() == CoreEventIdComponentRemoved)
                seen.emplace_back(core.getEventId(),
                                  sender.asPtr<IComponent>().getLocalId().toStdString() + ":" +
                                      core.getParameters().get("Id").toString());
        });
    tree.dev.removeItem(tree.io);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, "Dev:IO");
    EXPECT_FALSE(tree.root.findComponent("Dev/IO").assigned());
    for (const auto& component : {ComponentPtr(tree.io), ComponentPtr(tree.ai), tree.ch0}) {
        EXPECT_EQ(codeOf([&] { component.setName("x"); }), OPENDAQ_ERR_COMPONENT_REMOVED);
        EXPECT_EQ(codeOf([&] { component.setActive(false); }), OPENDAQ_ERR_COMPONENT_REMOVED);
        EXPECT_EQ(codeOf([&] { component.findComponent("x"); }), OPENDAQ_ERR_COMPONENT_REMOVED);
    }
    EXPECT_EQ(codeOf([&] { tree.ai.getItems(); }), OPENDAQ_ERR_COMPONENT_REMOVED);
    // The removed subtree keeps its inner links but no longer reaches the tree it left.
    EXPECT_FALSE(tree.io.getParent().assigned());
    EXPECT_EQ(tree.ch0.getGlobalId().toStdString(), "/IO/AI/ch0");
}

TEST(ComponentTree, LockedAttributesIgnoreWrites)
{
    Tree tree;
    tree.ch0.lockAttributes(List<IString>({String("Name")}));
    tree.ch0.setName("renamed");
    EXPECT_EQ(tree.ch0.getName().toStdString(), "ch0");
    tree.ch0.unlockAttributes(List<IString>({String("Name")}));
    tree.ch0.setName("renamed");
    EXPECT_EQ(tree.ch0.getName().toStdString(), "renamed");
    EXPECT_TRUE(tree.ch0.getLockedAttributes().empty());
}

TEST(ComponentTree, TagsAndStatuses)
{
    Tree tree;
    const auto tags = tree.ch0.getTags();
    tags.add("fast");
    EXPECT_TRUE(tags.contains("fast"));
    EXPECT_FALSE(tags.contains("slow"));
    const auto type = EnumerationType("ConnectionStatusType",
                                      List<IString>({String("Connected"), String("Reconnecting")}));
    tree.context.getTypeManager().addType(type);
    const auto statuses = tree.ch0.getStatusContainer();
    statuses.addStatus("ConnectionStatus", EnumerationWithType(type, "Connected"));
    statuses.setStatus("ConnectionStatus", EnumerationWithType(type, "Reconnecting"), "lost");
    EXPECT_EQ(statuses.getStatus("ConnectionStatus").getValue().toStdString(), "Reconnecting");
    EXPECT_EQ(statuses.getStatusMessage("ConnectionStatus").toStdString(), "lost");
    EXPECT_EQ(codeOf([&] { statuses.getStatus("Other"); }), OPENDAQ_ERR_NOTFOUND);
    EXPECT_EQ(codeOf([&] {
                  statuses.addStatus("ConnectionStatus", EnumerationWithType(type, "Connected"));
              }),
              OPENDAQ_ERR_ALREADYEXISTS);
}

} // namespace
