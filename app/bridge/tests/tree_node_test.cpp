// The tree records: grid flattening, property copies and status texts.

#include "quorvanem/bridge/tree_node.h"

#include <gtest/gtest.h>
#include <quorvanem/common/json.h>

using namespace bridge;

namespace {

// Only the name varies between these properties, so a label in a flattened list shows which
// property it came from.
NodeProperty property(const char* name)
{
    return NodeProperty(QString::fromLatin1(name), QStringLiteral("1"), QStringLiteral("int"),
                        false, QString(), std::nullopt);
}

TreeNode node(const char* id, const char* name, std::vector<NodeProperty> properties = {})
{
    TreeNode built{QString::fromLatin1(id)};
    built.name = QString::fromLatin1(name);
    built.properties = std::move(properties);
    return built;
}

// In each flattened item, element 0 is the id of the node the row belongs to, element 1 its label
// and element 2 a pointer to the record itself.
QStringList labelsOf(const std::vector<NodeGridItem>& items)
{
    QStringList labels;
    for (const auto& item : items)
        labels.append(std::get<1>(item));
    return labels;
}

// Covers the whole row order at once: attributes, the node's own properties, output signals, input
// ports, then the children depth first.
TEST(TreeNodeFlattening, AChannelWithChildrenFoldersPortsAndSignals)
{
    TreeNode channel = node("/ch", "Channel", {property("Gain"), property("Range")});
    // The square brackets are stripped on the way into the attribute row, whose value is expected
    // to be the bare "AI,Fast".
    channel.tags = QStringLiteral("[AI,Fast]");
    channel.active = false;
    channel.outputSignals.push_back(node("/ch/sig", "Sig"));
    TreeNode port = node("/ch/ip", "Port");
    // A signal connected to a port is held as the port's child, and comes back below in
    // connectedSignals of the input row.
    port.children.push_back(node("/ch/sig", "Sig"));
    channel.inputPorts.push_back(port);

    TreeNode child = node("/ch/c", "C", {property("Mode")});
    TreeNode grandchild = node("/ch/c/g", "G", {property("Level")});
    // Three levels show how labels grow: the direct child's property is plain "Mode", while deeper
    // ones carry the path, "C/G/Level" and "C/G/H/Deep".
    grandchild.children.push_back(node("/ch/c/g/h", "H", {property("Deep")}));
    child.children.push_back(grandchild);
    channel.children.push_back(child);

    // A folder adds no rows for itself: "Hidden" must be missing from the result. Its child X
    // still appears, as "/X/Inner", without the folder's name in the path.
    TreeNode folder = node("/ch/f", "Folder", {property("Hidden")});
    folder.interfaceType = QStringLiteral("IFolder");
    folder.children.push_back(node("/ch/f/x", "X", {property("Inner")}));
    channel.children.push_back(folder);

    const auto items = channel.flattenTreeNodePropertiesByChildren(true);
    // The casts below pick rows by their index in this list, so a new or moved row means changing
    // those indices too.
    EXPECT_EQ(labelsOf(items),
              (QStringList{"Name", "Description", "Active", "Tags", "Gain", "Range", "OutputSignal",
                           "InputSignal", "Mode", "C/G/Level", "C/G/H/Deep", "/X/Inner"}));
    const auto* active = dynamic_cast<const NodeAttribute*>(std::get<2>(items[2]).get());
    // Stops the test when the row holds another kind of record, as the next lines dereference the
    // pointer.
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->attributeName, QStringLiteral("active"));
    EXPECT_EQ(active->attributeType, NodeAttributeType::boolean);
    EXPECT_EQ(std::get<bool>(active->value), false);
    const auto* tags = dynamic_cast<const NodeAttribute*>(std::get<2>(items[3]).get());
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(std::get<QString>(tags->value), QStringLiteral("AI,Fast"));
    EXPECT_EQ(nodeAttributeTypeText(tags->attributeType), "NodeAttributeType.array");
    const auto* input = dynamic_cast<const NodeInputSignal*>(std::get<2>(items[7]).get());
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->connectedSignals.size(), 1u);
    EXPECT_EQ(input->connectedSignals[0].globalId, QStringLiteral("/ch/sig"));
    // The id is that of the grandchild owning the property, not of the channel that was flattened.
    EXPECT_EQ(std::get<0>(items[9]), QStringLiteral("/ch/c/g"));
    const auto* level = dynamic_cast<const NodeProperty*>(std::get<2>(items[9]).get());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->name, QStringLiteral("Level"));
}

TEST(TreeNodeFlattening, WithoutAttributesTheNodeNameLeadsItsChildren)
{
    TreeNode top = node("/t", "T", {property("A")});
    top.children.push_back(node("/t/c", "C", {property("B")}));
    // With no attributes and no prefix the top node's own property stays bare, but its name starts
    // the path of what lies below it.
    EXPECT_EQ(labelsOf(top.flattenTreeNodePropertiesByChildren()), (QStringList{"A", "T/C/B"}));
    // A given prefix goes before the node's name and also reaches the node's own properties, so
    // "A" becomes "P/T/A".
    EXPECT_EQ(labelsOf(top.flattenTreeNodePropertiesByChildren(false, QStringLiteral("P"))),
              (QStringList{"P/T/A", "P/T/C/B"}));
    // A prefix of exactly "/" becomes empty.
    TreeNode unnamed = node("/u", "", {property("A")});
    // Joining the prefix and the name leaves just "/". If that were kept, the separator before the
    // property name would make the label "//A".
    EXPECT_EQ(labelsOf(unnamed.flattenTreeNodePropertiesByChildren(false, QString())),
              (QStringList{"/A"}));
}

TEST(NodeProperties, CopyWithKeepsEverythingButTheValue)
{
    // Every argument differs from a plain default, so that a field lost in copying has something
    // to lose.
    NodeProperty object(QStringLiteral("Obj"), QStringLiteral("{}"), QStringLiteral("object"), true,
                        QStringLiteral("[1]"), common::parseJson(R"({"symbol":"V"})"),
                        {property("Child")}, QStringLiteral("[2]"), 1.0, 2.0, CoreType::ctInt,
                        CoreType::ctString);
    const NodeProperty copy = object.copyWith(QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(copy.value, QStringLiteral("{\"a\":1}"));
    NodeProperty back = copy.copyWith(object.value);
    // Putting the old value back and comparing whole records checks the other compared fields in
    // one step, without naming each.
    EXPECT_EQ(back, object);
    EXPECT_EQ(copy.children.size(), 1u);

    const NodeProperty plain;
    EXPECT_TRUE(plain.children.empty());
    EXPECT_TRUE(plain.suggestedValues.isEmpty());
    EXPECT_FALSE(plain.itemType);
    // A node built from its id alone starts out visible and active; the flattening test has to
    // switch active off explicitly.
    const TreeNode byId{QStringLiteral("/x")};
    EXPECT_TRUE(byId.visible);
    EXPECT_TRUE(byId.active);
}

TEST(NodeProperties, CollectionTypesFromNativeNumbers)
{
    using P = std::pair<std::optional<CoreType>, std::optional<CoreType>>;
    // A list uses only the first number; the second is ignored and its slot stays empty. The
    // number 20 gives ctUndefined, which is distinct from having no type.
    EXPECT_EQ(NodeProperty::collectionTypesFromNative(QStringLiteral("list"), 20, 1),
              (P{CoreType::ctUndefined, std::nullopt}));
    EXPECT_EQ(NodeProperty::collectionTypesFromNative(QStringLiteral("dict"), 3, 65535),
              (P{CoreType::ctString, CoreType::ctUndefined}));
    // A dictionary fills both slots, each from its own number, so an unmatched -1 in the first
    // does not disturb the 13 in the second.
    EXPECT_EQ(NodeProperty::collectionTypesFromNative(QStringLiteral("dict"), -1, 13),
              (P{CoreType::ctUndefined, CoreType::ctEnumeration}));
    // For a type that is not a collection both slots stay empty, even though 1 and 1 are given.
    EXPECT_EQ(NodeProperty::collectionTypesFromNative(QStringLiteral("int"), 1, 1),
              (P{std::nullopt, std::nullopt}));
}

TEST(StatusTexts, EmptyAndKeylessObjectsGiveNoDictionary)
{
    EXPECT_FALSE(statusDictionaryFromText(QString()));
    EXPECT_FALSE(statusDictionaryFromText(QStringLiteral("{}")));
    // A typed dictionary without values is still a dictionary: the result is present but has no
    // entries, unlike the two cases above.
    const auto empty = statusDictionaryFromText(QStringLiteral(R"({"__type":"Dict","values":[]})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries().empty());
    EXPECT_THROW(statusDictionaryFromText(QStringLiteral("[1]")), common::JsonError);
    // Valid JSON that is an object, but has keys and no "__type", fails with a different error
    // from JSON that is not an object.
    EXPECT_THROW(statusDictionaryFromText(QStringLiteral("{\"a\":1}")), DaqUnimplementedError);
}

} // namespace
