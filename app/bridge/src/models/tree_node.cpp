/*
 * Flattens a tree of nodes into one list of grid items and supplies the property, attribute and
 * status helpers around it. The walk is depth first: a node's own items come before those of its
 * children, and all calls append to one vector owned by the public entry method. Each item pairs a
 * node's global id and a label with a shared, read-only payload. The remaining functions map
 * native type numbers, compare and copy properties, and parse status or property text.
 */
#include "quorvanem/bridge/tree_node.h"

#include <quorvanem/common/utf8.h>

namespace bridge {

namespace {

// A number outside the enumeration becomes ctUndefined, for example -1. The result is never empty
// here, because an empty optional is what collectionTypesFromNative uses for "does not apply".
std::optional<CoreType> nativeCoreType(int number)
{
    if (number < 0 || number > static_cast<int>(CoreType::ctEnumeration))
        return CoreType::ctUndefined;
    return static_cast<CoreType>(number);
}

// The tags text without its first "[" and its first "]".
QString bareTags(QString tags)
{
    const auto open = tags.indexOf(QLatin1Char('['));
    if (open >= 0)
        tags.remove(open, 1);
    // Searched after the first removal, so the index fits the shortened text: "[a, b]" becomes "a,
    // b".
    const auto close = tags.indexOf(QLatin1Char(']'));
    if (close >= 0)
        tags.remove(close, 1);
    return tags;
}

// Appends the items of one node and then recurses. The parent name is a path prefix for property
// labels: for node "amp" with property "gain", no parent name gives "gain", and the parent name
// "dev" gives "dev/amp/gain".
void flattenInto(const TreeNode& node, bool addAttributes, const std::optional<QString>& parentName,
                 std::vector<NodeGridItem>& items)
{
    if (addAttributes) {
        const auto attribute = [&](const char* label, const char* name, NodeAttributeType type,
                                   std::variant<QString, bool> value) {
            items.emplace_back(node.globalId, QString::fromLatin1(label),
                               std::make_shared<const NodeAttribute>(node.globalId,
                                                                     QString::fromLatin1(name),
                                                                     type, std::move(value)));
        };
        attribute("Name", "name", NodeAttributeType::string, node.name);
        attribute("Description", "description", NodeAttributeType::string, node.description);
        attribute("Active", "active", NodeAttributeType::boolean, node.active);
        attribute("Tags", "tags", NodeAttributeType::array, bareTags(node.tags));
    }
    // A folder's own properties are left out, but its signals and children are still listed.
    const bool folder = node.interfaceType == QStringLiteral("IFolder");
    if (!folder) {
        std::optional<QString> prefix;
        if (parentName)
            prefix = *parentName + QLatin1Char('/') + node.name;
        // Parent name and node name are both empty here. Clearing the prefix makes the label
        // "/gain" instead of "//gain".
        if (prefix == QStringLiteral("/"))
            prefix = QString();
        for (const auto& property : node.properties)
            items.emplace_back(node.globalId,
                               prefix ? *prefix + QLatin1Char('/') + property.name : property.name,
                               std::make_shared<const NodeProperty>(property));
    }
    // Only the number of output signals matters: each one adds an identical item without signal
    // data.
    for (std::size_t index = 0; index < node.outputSignals.size(); ++index)
        items.emplace_back(node.globalId, QStringLiteral("OutputSignal"),
                           std::make_shared<const NodeOutputSignal>());
    for (const auto& port : node.inputPorts)
        items.emplace_back(node.globalId, QStringLiteral("InputSignal"),
                           std::make_shared<const NodeInputSignal>(port.children));
    // Stays empty when attributes were requested, so direct children then label their properties
    // without a path. Otherwise a folder passes its parent name on without adding its own name,
    // using an empty string if it had none, and any other node appends its name.
    std::optional<QString> childParent;
    if (!addAttributes) {
        if (folder)
            childParent = parentName.value_or(QString());
        else
            childParent = parentName ? *parentName + QLatin1Char('/') + node.name : node.name;
    }
    // Passing false limits the attribute rows to the node where the walk started.
    for (const auto& child : node.children)
        flattenInto(child, false, childParent, items);
}

} // namespace

// Parameters share their names with the members; inside the parentheses the name means the
// parameter, so each string, vector and unit is moved from the argument into its member.
NodeProperty::NodeProperty(QString name, QString value, QString valueType, bool readOnly,
                           QString selectionValues, std::optional<common::Json> unit,
                           std::vector<NodeProperty> children, QString suggestedValues,
                           double minValue, double maxValue, std::optional<CoreType> itemType,
                           std::optional<CoreType> keyType)
    : name(std::move(name)), value(std::move(value)), valueType(std::move(valueType)),
      readOnly(readOnly), selectionValues(std::move(selectionValues)), unit(std::move(unit)),
      children(std::move(children)), suggestedValues(std::move(suggestedValues)),
      minValue(minValue), maxValue(maxValue), itemType(itemType), keyType(keyType)
{}

std::pair<std::optional<CoreType>, std::optional<CoreType>>
NodeProperty::collectionTypesFromNative(const QString& valueType, int itemType, int keyType)
{
    // A list has no key type, so the key number is ignored. For value types other than list and
    // dict both numbers are ignored.
    if (valueType == QStringLiteral("list"))
        return {nativeCoreType(itemType), std::nullopt};
    if (valueType == QStringLiteral("dict"))
        return {nativeCoreType(itemType), nativeCoreType(keyType)};
    return {std::nullopt, std::nullopt};
}

// Children are compared recursively and in order. The limits are compared exactly, so a property
// whose minimum or maximum is NaN is not even equal to itself.
bool operator==(const NodeProperty& a, const NodeProperty& b)
{
    return a.name == b.name && a.value == b.value && a.valueType == b.valueType &&
           a.readOnly == b.readOnly && a.selectionValues == b.selectionValues && a.unit == b.unit &&
           a.children == b.children && a.suggestedValues == b.suggestedValues &&
           a.minValue == b.minValue && a.maxValue == b.maxValue && a.itemType == b.itemType &&
           a.keyType == b.keyType;
}

// Replaces only the value; the other fields, children included, are copied and the original stays
// unchanged.
NodeProperty NodeProperty::copyWith(QString newValue) const
{
    NodeProperty copy = *this;
    copy.value = std::move(newValue);
    return copy;
}

std::string nodeAttributeTypeText(NodeAttributeType type)
{
    switch (type) {
    case NodeAttributeType::string:
        return "NodeAttributeType.string";
    // The text ends in "bool", not in the enumerator's name "boolean".
    case NodeAttributeType::boolean:
        return "NodeAttributeType.bool";
    case NodeAttributeType::array:
        return "NodeAttributeType.array";
    }
    return "NodeAttributeType.string";
}

NodeInputSignal::NodeInputSignal(std::vector<TreeNode> connectedSignals)
    : connectedSignals(std::move(connectedSignals))
{}

// Defined where TreeNode is a complete type, which destroying the vector of connected signals
// requires.
NodeInputSignal::~NodeInputSignal() = default;

std::string TreeNode::toString() const
{
    return "TreeNode/" + common::encodeUtf8(name);
}

std::vector<NodeGridItem>
TreeNode::flattenTreeNodePropertiesByChildren(bool addAttributes,
                                              const std::optional<QString>& parentName) const
{
    std::vector<NodeGridItem> items;
    flattenInto(*this, addAttributes, parentName, items);
    return items;
}

// Returns null for an empty text and for "{}", so callers must check the pointer; a non-null
// result comes from an object with at least one entry. JSON of another kind, such as an array,
// throws JsonError.
std::shared_ptr<const DaqDictionary> statusDictionaryFromText(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    const common::Json object = common::parseJson(common::encodeUtf8(text));
    if (!object.is_object())
        throw common::JsonError("A status text is no JSON object");
    if (object.empty())
        return nullptr;
    return DaqDictionary::fromMap(object);
}

QString unquotedPropertyValue(const QString& valueType, const QString& value)
{
    // The length check keeps a lone quote, which both starts and ends with the same character,
    // unchanged. One outer pair is removed and inner characters stay as they are: a quoted ab has
    // size 4, so mid(1, 2) yields ab.
    if (valueType == QStringLiteral("string") && value.size() >= 2 &&
        value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace bridge
