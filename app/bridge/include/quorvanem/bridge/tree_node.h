#pragma once

// The component tree as the app sees it: one TreeNode per component with its
// attributes, signal details, statuses and child lists, and its properties as
// NodeProperty records. Plain values that own everything they hold.

#include "quorvanem/bridge/daq_types.h"
#include "quorvanem/common/meta_type.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <memory>
#include <optional>
#include <quorvanem/common/json.h>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace bridge {

// One cell of a component grid row.
class NodeItem
{
public:
    virtual ~NodeItem() = default;

protected:
    NodeItem() = default;
    NodeItem(const NodeItem&) = default;
    NodeItem& operator=(const NodeItem&) = default;
};

class NodeProperty final : public NodeItem
{
public:
    NodeProperty() = default;
    NodeProperty(QString name, QString value, QString valueType, bool readOnly,
                 QString selectionValues, std::optional<common::Json> unit,
                 std::vector<NodeProperty> children = {}, QString suggestedValues = {},
                 double minValue = 0.0, double maxValue = 0.0,
                 std::optional<CoreType> itemType = {}, std::optional<CoreType> keyType = {});

    // (itemType, keyType): both for "dict", the item type for "list", none
    // otherwise; a number outside 0..13 gives ctUndefined.
    static std::pair<std::optional<CoreType>, std::optional<CoreType>>
    collectionTypesFromNative(const QString& valueType, int itemType, int keyType);

    // Everything kept, children included, with another value.
    NodeProperty copyWith(QString value) const;

    QString name;
    QString value;
    QString valueType;
    bool readOnly = false;
    QString selectionValues;
    std::optional<common::Json> unit;
    std::vector<NodeProperty> children;
    QString suggestedValues;
    double minValue = 0.0;
    double maxValue = 0.0;
    std::optional<CoreType> itemType;
    std::optional<CoreType> keyType;

    // Field by field, children included.
    friend bool operator==(const NodeProperty& a, const NodeProperty& b);
};

using NodePropertyList = QList<NodeProperty>;

enum class NodeAttributeType
{
    string,
    boolean,
    array,
};

// "NodeAttributeType." and the name ("string", "bool", "array").
std::string nodeAttributeTypeText(NodeAttributeType type);

class NodeAttribute final : public NodeItem
{
public:
    NodeAttribute(QString globalId, QString attributeName, NodeAttributeType attributeType,
                  std::variant<QString, bool> value)
        : globalId(std::move(globalId)), attributeName(std::move(attributeName)),
          attributeType(attributeType), value(std::move(value))
    {}

    QString globalId;
    // "name", "description", "active" or "tags".
    QString attributeName;
    NodeAttributeType attributeType;
    // A bool for "active", a text otherwise.
    std::variant<QString, bool> value;
};

struct TreeNode;

class NodeInputSignal final : public NodeItem
{
public:
    explicit NodeInputSignal(std::vector<TreeNode> connectedSignals);
    ~NodeInputSignal() override;

    // The input port's children: the connected signal, if any.
    std::vector<TreeNode> connectedSignals;
};

class NodeOutputSignal final : public NodeItem
{};

class NodeValue final : public NodeItem
{};

class NodeSetup final : public NodeItem
{};

// (node global id, label, item) of one grid cell.
using NodeGridItem = std::tuple<QString, QString, std::shared_ptr<const NodeItem>>;

// Qt's keyword macro would take the field name "signals" below.
#pragma push_macro("signals")
#undef signals

struct TreeNode
{
    TreeNode() = default;
    // A node known by its id alone: visible and active.
    explicit TreeNode(QString globalId) : globalId(std::move(globalId)) {}

    QString name;
    QString globalId;
    QString localId;
    QString interfaceType;
    QString description;
    bool visible = true;
    bool active = true;
    // "[", the tags joined by ",", "]".
    QString tags = QStringLiteral("[]");
    QString domainSignalId;
    std::optional<QString> dataDescriptor;
    std::optional<QString> domainDataDescriptor;
    std::vector<TreeNode> children;
    std::vector<TreeNode> inputPorts;
    std::vector<NodeProperty> properties;
    std::vector<TreeNode> outputSignals;
    std::vector<TreeNode> functionBlocks;
    // Left empty by both roads.
    std::vector<TreeNode> signals;
    std::shared_ptr<const DaqDictionary> statuses;
    std::shared_ptr<const DaqDictionary> statusMessages;

    // "TreeNode/" and the name.
    std::string toString() const;

    // The grid cells of this node and its subtree, in order.
    std::vector<NodeGridItem>
    flattenTreeNodePropertiesByChildren(bool addAttributes = false,
                                        const std::optional<QString>& parentName = {}) const;
};

#pragma pop_macro("signals")

using TreeNodeList = QList<TreeNode>;

// Null for an empty text and for an object without keys; DaqDictionary.fromMap
// of the object otherwise. Throws when the text is no JSON object.
std::shared_ptr<const DaqDictionary> statusDictionaryFromText(const QString& text);

// A "string" value loses one enclosing pair of double quotes.
QString unquotedPropertyValue(const QString& valueType, const QString& value);

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::TreeNode)
QUORVANEM_DECLARE_METATYPE(bridge::TreeNodeList)
QUORVANEM_DECLARE_METATYPE(bridge::NodePropertyList)
