// The picker's rows and tree over hand-made search results.

#include "quorvane_m/property_picker/component_search_bloc.h"
#include "quorvane_m/property_picker/search_tree.h"

#include <gtest/gtest.h>

namespace property_picker {
namespace {

using opendaq::CoreType;

// Without children the property gets an empty list. The value and the type are set independently,
// so a test can combine them freely.
bridge::ComponentProperty property(const QString& name, CoreType type, bridge::SendableValue value,
                                   std::vector<bridge::ComponentProperty> children = {})
{
    bridge::ComponentProperty made;
    made.name = name;
    made.valueType = type;
    made.value = std::move(value);
    made.properties = bridge::makePropertyList(std::move(children));
    return made;
}

// The local id is the last segment of the id, "AI0" for "/Dev/AI0". The hit starts as
// component-only, and a test that wants specific matches has to add them.
bridge::ComponentSearchResult hit(const QString& id, const QString& name,
                                  QList<bridge::ComponentPathRecord> path = {})
{
    bridge::ComponentSearchResult result;
    result.component.globalId = id;
    result.component.localId = id.section(QLatin1Char('/'), -1);
    result.component.name = name;
    result.component.kind = opendaq::ComponentKind::channel;
    result.path = std::move(path);
    result.matchedComponent = true;
    return result;
}

// Reduces matches to dotted paths, so that one comparison checks both the selection and the order
// of the rows.
QStringList paths(const QList<bridge::PropertyMatch>& matches)
{
    QStringList out;
    for (const auto& match : matches)
        out << match.path.join(QLatin1Char('.'));
    return out;
}

// Empty segments do not count: "//Dev//" has one segment and is a root, while "/Dev/AI0" has two
// and is not. withoutRoot then drops such hits from a list.
TEST(PropertyPickerRows, RootDevicesAreTheIdsOfFewerThanTwoSegments)
{
    const struct
    {
        const char* id;
        bool root;
    } cases[] = {{"/Dev", true}, {"", true}, {"//Dev//", true}, {"/Dev/AI0", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isRootDevice(hit(c.id, "x")), c.root) << c.id;
    EXPECT_TRUE(withoutRoot({hit("/Dev", "Dev")}).isEmpty());
}

TEST(PropertyPickerRows, AComponentFoundByItsNameListsEveryPropertyOnceAndAllAttributes)
{
    auto result = hit("/Dev/AI0", "AI0");
    // Range is an object with two children and stands before Gain, so the expected order shows
    // that children directly follow their parent and come before the next sibling.
    result.component.properties =
        bridge::makePropertyList({property("Range", CoreType::object, {},
                                           {property("Low", CoreType::float_, 0.5),
                                            property("High", CoreType::float_, 2.0)}),
                                  property("Gain", CoreType::float_, 1.0)});
    EXPECT_TRUE(isComponentOnlyHit(result));
    EXPECT_EQ(paths(displayPropertyMatches(result)),
              (QStringList{"Range", "Range.Low", "Range.High", "Gain"}));
    EXPECT_EQ(displayAttributeNames(result),
              (QStringList{"Name", "Description", "Active", "Visible"}));
}

TEST(PropertyPickerRows, AMatchedPropertyBringsItsChildrenAndAMatchedChildShowsOnce)
{
    auto result = hit("/Dev/AI0", "AI0");
    result.matchedComponent = false;
    const auto low = property("Low", CoreType::float_, 0.5);
    const auto range =
        property("Range", CoreType::object, {}, {low, property("High", CoreType::float_, 2.0)});
    // The child is matched ahead of its parent on purpose. Low takes the first row through its own
    // match, is skipped when Range brings its children, and only High is added after Range.
    result.matchedProperties = {{low, {"Range", "Low"}, 2.0}, {range, {"Range"}, 1.0}};
    // Given in reverse of the display order, so the expected Name, Visible shows that the fixed
    // order wins over the order of the matches.
    result.matchedAttributes = {{"Visible", 1.0}, {"Name", 0.5}};
    EXPECT_FALSE(isComponentOnlyHit(result));
    EXPECT_EQ(paths(displayPropertyMatches(result)),
              (QStringList{"Range.Low", "Range", "Range.High"}));
    EXPECT_EQ(displayAttributeNames(result), (QStringList{"Name", "Visible"}));
}

// Each case runs one type through both conversions: the short type, which decides whether it can
// be picked, and the text in its row. Binary data and objects cannot be picked but still have a
// row text.
TEST(PropertyPickerRows, ShortTypesAndRowValuesFollowTheValueType)
{
    // Mixed element types show that each list item is rendered on its own, giving "a, 2".
    const bridge::SendableList items{bridge::SendableValue("a"), bridge::SendableValue(2)};
    const bridge::SendablePairs pairs{{bridge::SendableValue(1), bridge::SendableValue("one")}};
    const struct
    {
        CoreType type;
        bridge::SendableValue value;
        const char* shortType; // null: cannot be picked
        const char* shown;
    } cases[] = {
        {CoreType::string, "text", "string", "text"},
        {CoreType::integer, 3, "int", "3"},
        {CoreType::float_, 2.5, "float", "2.5"},
        {CoreType::boolean, true, "bool", "true"},
        {CoreType::proc, "{}", "proc", "Procedure"},
        {CoreType::func, "{}", "func", "Function"},
        {CoreType::list, items, "list", "a, 2"},
        {CoreType::dict, pairs, "dict", "1: one"},
        {CoreType::enumeration, "Ok", "enum", "Ok"},
        {CoreType::struct_, {}, "struct", "—"},
        {CoreType::ratio, {}, "ratio", "—"},
        {CoreType::complexNumber, {}, "complex", "—"},
        {CoreType::binaryData, "bytes", nullptr, "bytes"},
        {CoreType::object, {}, nullptr, "—"},
    };
    for (const auto& c : cases) {
        // The callables store "{}" but must show their word, and the cases with an empty value
        // must end as the dash, which covers the path from an empty variant through null to text.
        const auto made = property("P", c.type, c.value);
        const auto type = shortValueType(c.type);
        EXPECT_EQ(type.has_value(), c.shortType != nullptr) << c.shown;
        if (type && c.shortType) {
            EXPECT_EQ(*type, QString(c.shortType));
        }
        EXPECT_EQ(rowValueText(propertyRowValue(made)), QString::fromUtf8(c.shown)) << c.shortType;
    }
}

// The stored integer is a zero-based index, so 1 picks the second entry. The index 5 has no entry
// and is shown as the number itself.
TEST(PropertyPickerRows, ASelectionShowsItsEntry)
{
    auto made = property("InputRange", CoreType::integer, 1);
    made.selectionValues =
        bridge::SendableList{bridge::SendableValue("±1 V"), bridge::SendableValue("±10 V")};
    EXPECT_EQ(rowValueText(propertyRowValue(made)), QString::fromUtf8("±10 V"));
    made.value = 5;
    EXPECT_EQ(rowValueText(propertyRowValue(made)), QStringLiteral("5"));
}

TEST(PropertyPickerRows, PickingGivesTheBindingLabelAndShortType)
{
    // The empty name forces the fallback to the local id, hence "AI0" in the label. The Active
    // flag was never set, so the expected false is the component's default.
    auto result = hit("/Dev/AI0", "");
    const auto active = pickAttribute(result, "Active");
    EXPECT_EQ(active.label, QStringLiteral("AI0 / Active"));
    EXPECT_EQ(active.valueType, QStringLiteral("bool"));
    EXPECT_EQ(active.binding.bindingKind, instruments::PropertyBindingKind::attribute);
    EXPECT_EQ(active.value, common::Json(false));
    EXPECT_EQ(pickAttribute(result, "Description").valueType, QStringLiteral("string"));

    result.component.name = "Sine";
    // The match carries a nested path, which must appear dotted in both the binding and the label,
    // while the component name stands alone in its own field.
    const auto gain =
        pickProperty(result, {property("Gain", CoreType::float_, 1.5), {"Settings", "Gain"}, 1});
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->binding,
              (instruments::PropertyBinding{instruments::PropertyBindingKind::property, "/Dev/AI0",
                                            "Settings.Gain"}));
    EXPECT_EQ(gain->label, QStringLiteral("Sine / Settings.Gain"));
    EXPECT_EQ(gain->componentName, QStringLiteral("Sine"));
    EXPECT_EQ(gain->value, common::Json(1.5));
    // A callable can be picked, but its value is the empty string, neither the stored "{}" nor the
    // word shown in its row.
    const auto run = pickProperty(result, {property("Run", CoreType::proc, "{}"), {"Run"}, 1});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->value, common::Json(""));
    // Binary data has no short type, so there is no result at all instead of one with an empty
    // type.
    EXPECT_FALSE(pickProperty(result, {property("Blob", CoreType::binaryData, {}), {"Blob"}, 1}));
}

TEST(PropertyPickerTree, HitsHangBelowTheirAncestorsInInsertionOrder)
{
    const bridge::ComponentPathRecord dev{"/Dev", "device", "Dev"};
    const bridge::ComponentPathRecord board{"/Dev/Board", "component", "Board"};
    const bridge::ComponentPathRecord slot{"/Dev/Board/Slot", "component", "Slot"};
    // Has the same id as Board under another name, to show that nodes are merged by id and that
    // the later name is ignored.
    const bridge::ComponentPathRecord renamed{"/Dev/Board", "component", "Later name"};
    auto deep = hit("/Dev/Board/Slot/AI1", "AI1", {dev, board, slot});
    auto first = hit("/Dev/B", "B", {dev});
    auto parent = hit("/Dev/Board/Slot", "Slot", {dev, renamed});
    // B is first so that it precedes Board below the device. Slot is created as an ancestor of AI1
    // and becomes a hit only with the third result, which must reuse the node and keep its child.
    const auto root = SearchTreeNode::build({first, deep, parent});
    ASSERT_EQ(root->children.size(), 1u);
    const SearchTreeNode& device = *root->children.front();
    ASSERT_EQ(device.children.size(), 2u);
    EXPECT_EQ(device.children[0]->id, QStringLiteral("/Dev/B"));
    const SearchTreeNode& boardNode = *device.children[1];
    EXPECT_EQ(boardNode.label, QStringLiteral("Board")) << "the first label stays";
    EXPECT_FALSE(boardNode.result);
    const SearchTreeNode& slotNode = *boardNode.children.front();
    EXPECT_TRUE(slotNode.result) << "a hit that is also an ancestor is one node";
    EXPECT_EQ(slotNode.children.size(), 1u);

    // Without the Slot hit, Board / Slot is one chain.
    const auto chained = SearchTreeNode::build({deep});
    // Starts at Board, the only child of the device. Slot has no result here and joins the chain,
    // while AI1 is a hit, so the chain ends before it.
    const auto chain = collapseChain(*chained->children.front()->children.front());
    EXPECT_EQ(chain.title(), QStringLiteral("Board / Slot"));
    EXPECT_EQ(chain.last->id, QStringLiteral("/Dev/Board/Slot"));
}

} // namespace
} // namespace property_picker
