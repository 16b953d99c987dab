// Component trees, tags, channel signals and device information through the
// facade over the real plug-in and the bench, and the reading of native tree
// records that the bench cannot produce, on records this test fills itself.

#include "bench_fixture.h"

#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <string>

using namespace bridge_test;
using bridge::IsolateCommand;

namespace {

// The app-side records; the plug-in's C records of the same names are global.
using Node = bridge::TreeNode;
using Property = bridge::NodeProperty;

// Connects the device on the first call and returns the remembered id afterwards, so the tests
// here share one connection. An empty id from a failed connection is remembered too, so each test
// checks for it before going on.
QString quenby()
{
    static const QString id = connectBenchDevice(quenbyConnection);
    return id;
}

// Returns the first property whose name matches exactly, or null. The pointer leads into the given
// list, so the caller must keep that list alive while using it.
const Property* propertyNamed(const bridge::NodePropertyList& properties, const QString& name)
{
    for (const auto& property : properties) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

// Checks the shape of the subtree at its root, then searches below it, because the test does not
// fix which component carries the status.
TEST(BenchTree, TheStatusSubtreeCarriesStatusesAsEnumerations)
{
    ASSERT_FALSE(quenby().isEmpty());
    const auto subtree = await(benchFacade().getStatusSubtree(quenby()));
    ASSERT_TRUE(subtree.ok()) << subtree.text;
    EXPECT_EQ(subtree.value->globalId, quenby());
    EXPECT_EQ(subtree.value->interfaceType, QStringLiteral("IDevice"));
    EXPECT_TRUE(subtree.value->properties.empty());
    // The root itself carries neither properties nor status messages, yet it must have children,
    // and each of them needs an id.
    EXPECT_FALSE(subtree.value->statusMessages);
    EXPECT_FALSE(subtree.value->children.empty());
    for (const auto& child : subtree.value->children)
        EXPECT_FALSE(child.globalId.isEmpty());

    // Somewhere below the device a component reports its "ComponentStatus".
    std::function<bool(const Node&)> hasStatus = [&](const Node& node) {
        // A node counts only if it has statuses, the entry is an enumeration and its value is not
        // empty. Failing any of these, the search goes on below it.
        if (node.statuses) {
            const auto status = bridge::daqCast<bridge::DaqEnumeration>(
                node.statuses->find(QStringLiteral("ComponentStatus")));
            if (status && !status->value().isEmpty())
                return true;
        }
        // Depth-first search through the three child lists, by pointer so that no subtree is
        // copied. The lambda calls itself, which is why it is held in a std::function.
        for (const auto* list : {&node.children, &node.functionBlocks, &node.outputSignals}) {
            for (const auto& child : *list) {
                if (hasStatus(child))
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(hasStatus(*subtree.value));

    // The suffix makes an id that no component has. The error must repeat the full requested id,
    // so a caller can tell which request failed.
    const auto unknown = await(benchFacade().getStatusSubtree(quenby() + QStringLiteral("/Nope")));
    EXPECT_EQ(unknown.kind, "generic");
    EXPECT_EQ(unknown.text, "OpenDAQGeneralException: Get status subtree " +
                                quenby().toStdString() + "/Nope failed!");
}

// Follows one tag from the list of tags to its channels and on to the signals of the first
// channel, so that each answer is checked against the one before.
TEST(BenchTree, TagChannelsTagsAndChannelSignals)
{
    ASSERT_FALSE(quenby().isEmpty());
    const auto tags = await(benchFacade().getInstanceChannelsTags());
    ASSERT_TRUE(tags.ok()) << tags.text;
    EXPECT_TRUE(tags.value->contains(QStringLiteral("AI")));

    const auto channels = await(benchFacade().getInstanceTagChannels(QStringLiteral("AI")));
    ASSERT_TRUE(channels.ok()) << channels.text;
    // At least four channels are expected, not exactly four; the loop then checks that each one is
    // a channel and really carries the tag.
    ASSERT_GE(channels.value->size(), 4);
    for (const auto& channel : *channels.value) {
        EXPECT_EQ(channel.interfaceType, QStringLiteral("IChannel"))
            << channel.globalId.toStdString();
        EXPECT_TRUE(channel.tags.contains(QStringLiteral("AI"))) << channel.tags.toStdString();
    }
    const Node& first = channels.value->front();
    EXPECT_FALSE(first.outputSignals.empty());
    // A tag that no channel has gives an empty list, not an error.
    EXPECT_TRUE(
        await(benchFacade().getInstanceTagChannels(QStringLiteral("NoSuchTag"))).value->isEmpty());

    const auto signalIds = await(benchFacade().getChannelSignals(first.globalId));
    ASSERT_TRUE(signalIds.ok()) << signalIds.text;
    ASSERT_FALSE(signalIds.value->isEmpty());
    // The signal request and the channel tree must agree on which signal comes first.
    EXPECT_EQ(signalIds.value->front(), first.outputSignals.front().globalId);

    const auto unknown =
        await(benchFacade().getChannelSignals(quenby() + QStringLiteral("/IO/Nope")));
    EXPECT_EQ(unknown.kind, "generic");
    EXPECT_EQ(
        unknown.text,
        "OpenDAQGeneralException: Instance does not contain the component you are looking for");
}

// The flattened items come in a fixed order: four attributes, then the properties, then the output
// signals. With 3 properties, indexes 0 to 3 are attributes, 4 to 6 properties, and 7 is the first
// output signal.
TEST(BenchTree, AChannelFlattensIntoAttributesPropertiesAndSignals)
{
    ASSERT_FALSE(quenby().isEmpty());
    const auto channels = await(benchFacade().getInstanceTagChannels(QStringLiteral("AI")));
    ASSERT_TRUE(channels.ok() && !channels.value->isEmpty());
    const Node& channel = channels.value->front();
    const auto items = channel.flattenTreeNodePropertiesByChildren(true);
    // A lower bound, so further items may follow the output signals. It also keeps the fixed
    // indexes 0 to 3 below within range.
    ASSERT_GE(items.size(), 4 + channel.properties.size() + channel.outputSignals.size());
    const char* labels[] = {"Name", "Description", "Active", "Tags"};
    for (std::size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(std::get<1>(items[index]), QString::fromLatin1(labels[index]));
        EXPECT_EQ(std::get<0>(items[index]), channel.globalId);
    }
    // The third tuple element is a pointer to a base type, so the cast both proves that the Tags
    // row is an attribute and gives access to its value.
    const auto* tags = dynamic_cast<const bridge::NodeAttribute*>(std::get<2>(items[3]).get());
    ASSERT_NE(tags, nullptr);
    // The tags must be readable text here and not a raw JSON array, which would begin with a
    // bracket.
    EXPECT_FALSE(std::get<QString>(tags->value).startsWith(QLatin1Char('[')));
    // Guarded because front() on an empty list is undefined, and a channel without properties is
    // allowed.
    if (!channel.properties.empty()) {
        EXPECT_EQ(std::get<1>(items[4]), channel.properties.front().name);
    }
    EXPECT_EQ(std::get<1>(items[4 + channel.properties.size()]), QStringLiteral("OutputSignal"));
}

TEST(BenchTree, DeviceInformationOfTheRootAndOfADevice)
{
    ASSERT_FALSE(quenby().isEmpty());
    const auto root = await(benchFacade().getDeviceInfo(QStringLiteral("/quorvanem")));
    ASSERT_TRUE(root.ok()) << root.text;
    // Texts arrive without their quotes; lists keep their typed JSON.
    const auto* serial = propertyNamed(*root.value, QStringLiteral("serialNumber"));
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->valueType, QStringLiteral("string"));
    EXPECT_FALSE(serial->value.isEmpty());
    EXPECT_FALSE(serial->value.startsWith(QLatin1Char('"')));
    const auto* name = propertyNamed(*root.value, QStringLiteral("name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->value, QStringLiteral("QuorvaneM"));
    const auto* fields = propertyNamed(*root.value, QStringLiteral("changeableFields"));
    ASSERT_NE(fields, nullptr);
    // The list value must still be parseable typed JSON, so it is turned back into a DaqList and
    // compared by its joined text.
    const auto list = bridge::DaqList::fromMap(common::parseJson(fields->value.toStdString()));
    EXPECT_EQ(list->toString(), "userName,location");
    for (const auto& property : *root.value)
        EXPECT_TRUE(property.suggestedValues.isEmpty()) << property.name.toStdString();

    const auto device = await(benchFacade().getDeviceInfo(quenby()));
    ASSERT_TRUE(device.ok()) << device.text;
    const auto* deviceSerial = propertyNamed(*device.value, QStringLiteral("serialNumber"));
    ASSERT_NE(deviceSerial, nullptr);
    EXPECT_EQ(deviceSerial->value, QStringLiteral("QV-1001"));

    // An unknown device succeeds with an empty list here, unlike the status subtree, where such an
    // id is an error.
    const auto none = await(benchFacade().getDeviceInfo(quenby() + QStringLiteral("/Nope")));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value->isEmpty());
}

// Native records the test fills; they are read in place and never go to the plug-in.
struct Records : NativeTexts
{
    // A deque keeps references to earlier elements valid when more are added at the end. The two
    // helpers return such references, and a test may hold one while it creates further records.
    std::deque<::TreeNode> nodes;
    std::deque<::NodeProperty> properties;

    ::TreeNode& node(const std::string& globalId, const std::string& name)
    {
        auto& node = nodes.emplace_back();
        // After zeroing, pointers are null and counts are 0, so a test sets only the fields it is
        // about.
        std::memset(&node, 0, sizeof node);
        node.attributes.global_id = text(globalId);
        node.attributes.name = text(name);
        node.attributes.tags = text("[]");
        return node;
    }

    ::NodeProperty& property(const std::string& name, const std::string& type,
                             const std::string& value)
    {
        auto& property = properties.emplace_back();
        std::memset(&property, 0, sizeof property);
        property.name = text(name);
        property.type = text(type);
        property.value = text(value);
        // Both type numbers start at this value, and a test overwrites those it needs. A list
        // property that keeps it as its key type reads back without a key type.
        property.item_type = 0xFFFF;
        property.key_type = 0xFFFF;
        return property;
    }
};

// The first child has an empty id but a grandchild with a good one, and both must vanish. The
// second child has an id and an empty name and must stay, so the id alone decides.
TEST(NativeTreeRecords, ChildrenWithoutAnIdAreLeftOutWithTheirSubtrees)
{
    Records records;
    ::TreeNode children[2];
    std::memset(children, 0, sizeof children);
    // The record is copied into the array, since the parent needs its children side by side. The
    // copy is shallow: its texts still belong to the Records object.
    children[0] = records.node("", "hidden");
    ::TreeNode grandchild = records.node("/g", "grandchild");
    children[0].children = &grandchild;
    children[0].children_count = 1;
    children[1] = records.node("/named-empty", "");
    ::TreeNode& parent = records.node("/p", "parent");
    parent.children = children;
    parent.children_count = 2;
    // The two empty forms differ: a bare "{}" reads as no statuses at all, while a typed Dict
    // without values gives a dictionary that exists and has no entries.
    parent.attributes.statuses = records.text("{}");
    parent.attributes.status_messages = records.text(R"({"__type":"Dict","values":[]})");
    parent.signal_descriptor = records.text(R"({"sampleType":"Float64"})");

    Node node;
    // The parent points into local arrays, so the conversion must be over before this frame ends.
    onEngine([&](bridge::OpenDAQ& engine) { node = engine._nativeComponentToTreeNode(parent); });
    ASSERT_EQ(node.children.size(), 1u);
    EXPECT_EQ(node.children[0].globalId, QStringLiteral("/named-empty"));
    EXPECT_EQ(node.children[0].name, QString());
    EXPECT_FALSE(node.statuses);
    ASSERT_TRUE(node.statusMessages);
    EXPECT_TRUE(node.statusMessages->entries().empty());
    EXPECT_EQ(node.dataDescriptor, QStringLiteral(R"({"sampleType":"Float64"})"));
    // The domain descriptor was left null by the zeroing and so stays unset, while the signal
    // descriptor above keeps its JSON text unchanged.
    EXPECT_FALSE(node.domainDataDescriptor);
    EXPECT_EQ(node.toString(), "TreeNode/parent");
}

// Each child tries one case and the parent only groups them: the result holds the six children in
// order, without an entry for the parent.
TEST(NativeTreeRecords, PropertyValuesQuotesAndCollectionTypes)
{
    Records records;
    ::NodeProperty children[6];
    // The first three values test the removal of quotes. Only a pair is removed, so "a" in quotes
    // loses them, while a lone quote and an opening quote without its partner stay as they are.
    children[0] = records.property("quoted", "string", "\"a\"");
    children[1] = records.property("oneQuote", "string", "\"");
    children[2] = records.property("open", "string", "\"a");
    // The same quotes on a property of type int must stay, because only string values are
    // unquoted.
    children[3] = records.property("int", "int", "\"5\"");
    // An item type on a property that is not a collection is ignored and reads back as unset.
    children[3].item_type = 2;
    children[4] = records.property("list", "list", "[]");
    // A number with no matching core type gives ctUndefined on a list, which is different from
    // having no item type.
    children[4].item_type = 20;
    children[5] = records.property("dict", "dict", "{}");
    // On a dictionary both numbers count: 3 reads back as ctString for the items and 1 as ctInt
    // for the keys.
    children[5].item_type = 3;
    children[5].key_type = 1;
    children[5].unit = records.text(R"({"symbol":"V"})");
    children[5].suggested_values = records.text("[1]");
    children[5].read_only = true;
    children[5].min_value = -1.5;
    ::NodeProperty& parent = records.property("object", "object", "");
    parent.children = children;
    parent.children_count = 6;

    bridge::NodePropertyList properties;
    onEngine(
        [&](bridge::OpenDAQ& engine) { properties = engine.getNodePropertiesRecursive(parent); });
    ASSERT_EQ(properties.size(), 6);
    EXPECT_EQ(properties[0].value, QStringLiteral("a"));
    EXPECT_EQ(properties[1].value, QStringLiteral("\""));
    EXPECT_EQ(properties[2].value, QStringLiteral("\"a"));
    EXPECT_EQ(properties[3].value, QStringLiteral("\"5\""));
    EXPECT_EQ(properties[3].itemType, std::nullopt);
    EXPECT_EQ(properties[3].keyType, std::nullopt);
    EXPECT_EQ(properties[4].itemType, bridge::CoreType::ctUndefined);
    EXPECT_EQ(properties[4].keyType, std::nullopt);
    EXPECT_EQ(properties[5].itemType, bridge::CoreType::ctString);
    EXPECT_EQ(properties[5].keyType, bridge::CoreType::ctInt);
    ASSERT_TRUE(properties[5].unit);
    EXPECT_EQ((*properties[5].unit)["symbol"], "V");
    EXPECT_EQ(properties[5].suggestedValues, QStringLiteral("[1]"));
    EXPECT_TRUE(properties[5].readOnly);
    EXPECT_EQ(properties[5].minValue, -1.5);
    EXPECT_FALSE(properties[0].unit);
}

} // namespace
