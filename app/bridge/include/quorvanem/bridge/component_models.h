#pragma once

// The component mirror's models and the events it sends: immutable values that
// cross from the worker to the UI thread as copies. They hold no SDK object;
// property lists are shared, so a copy is cheap.

#include "quorvanem/common/meta_type.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <quorvanem/opendaq/enums.h>
#include <quorvanem/opendaq/runtime.h>
#include <quorvanem/opendaq/values.h>
#include <utility>
#include <variant>
#include <vector>

namespace bridge {

struct SendableValue;
using SendableList = std::vector<SendableValue>;
// A map in insertion order, as (key, value) pairs.
using SendablePairs = std::vector<std::pair<SendableValue, SendableValue>>;

using SendableValueBase =
    std::variant<std::monostate, bool, std::int64_t, double, QString, SendableList, SendablePairs,
                 opendaq::Ratio, opendaq::Complex>;

// What leaves the SDK layer: nothing, a boolean, an integer, a float, a text,
// a list, an ordered map, a ratio or a complex value.
struct SendableValue : SendableValueBase
{
    using SendableValueBase::SendableValueBase;
    SendableValue() = default;
    SendableValue(int value) : SendableValueBase(std::int64_t{value}) {}
    SendableValue(const char* text) : SendableValueBase(QString::fromUtf8(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    const SendableValueBase& base() const { return *this; }
};

bool operator==(const SendableValue& a, const SendableValue& b);
// Unordered: ratios and complex values have no order.
bool operator<(const SendableValue& a, const SendableValue& b) = delete;

// "null", "true", "3", "2.5", the text itself, "[1, 2]", "{a: 1}", "Ratio(1/2)".
QString sendableText(const SendableValue& value);
// For the property-write listeners: scalars as themselves, anything else as the
// SendableValue.
QVariant toVariant(const SendableValue& value);
// The way back: what toVariant gives; another scalar as an integer, a float or
// a text.
SendableValue fromVariant(const QVariant& value);
// The entry of key in an ordered map; null when there is none.
const SendableValue* findPair(const SendablePairs& pairs, const SendableValue& key);

struct ComponentProperty;
using ComponentPropertyList = std::shared_ptr<const std::vector<ComponentProperty>>;

ComponentPropertyList makePropertyList(std::vector<ComponentProperty> properties);

struct EnumerationInfo
{
    // Enumerator names to their values.
    SendablePairs enumerators;
    QString typeName;

    friend bool operator==(const EnumerationInfo&, const EnumerationInfo&) = default;
};

struct ComponentProperty
{
    opendaq::PropertyType propertyType = opendaq::PropertyType::undefined;
    opendaq::CoreType valueType = opendaq::CoreType::undefined;
    std::optional<opendaq::CoreType> itemType;
    std::optional<opendaq::CoreType> keyType;
    QString name;
    SendableValue value;
    // A list, an ordered map or nothing.
    SendableValue selectionValues;
    // Never null; empty unless the value is a property object.
    ComponentPropertyList properties = makePropertyList({});
    bool readOnly = false;
    // "__type", "id", then "symbol", "name" and "quantity" where the SDK gives them.
    std::optional<SendablePairs> unit;
    SendableValue minValue;
    SendableValue maxValue;
    std::optional<SendableList> suggestedValues;
    SendableValue defaultValue;
    std::optional<SendablePairs> callableInfo;
    std::optional<EnumerationInfo> enumeration;
    std::optional<QString> valueJson;
    std::optional<QString> selectionJson;
    std::optional<QString> suggestedValuesJson;

    // Replaces the child properties, keeps every other field.
    ComponentProperty copyWith(ComponentPropertyList children) const;
};

// Field by field, the child lists by content.
bool operator==(const ComponentProperty& a, const ComponentProperty& b);

struct ComponentChanges
{
    std::optional<QString> name = {};
    std::optional<QString> description = {};
    std::optional<bool> active = {};
    std::optional<bool> visible = {};
    // Holding null drops the cached properties.
    std::optional<ComponentPropertyList> properties = {};
};

// One entry of the mirror.
struct Component
{
    opendaq::ComponentKind kind = opendaq::ComponentKind::other;
    QString globalId;
    QString localId;
    QStringList tags;
    QString name;
    QString description;
    bool active = false;
    bool visible = false;
    // Null while not fetched; an empty list is a cached value.
    ComponentPropertyList properties;

    bool cached() const { return properties != nullptr; }
    // Kind, ids and tags are always kept.
    Component copyWith(const ComponentChanges& changes) const;
};

// Field by field, the property lists by content.
bool operator==(const Component& a, const Component& b);

struct AttributeChangeEvent
{
    QString globalId;
    QString attribute;
    SendableValue value;

    // "AttributeChangeEvent(/root/dev.Name = Dev)"
    QString toString() const;
};

struct PropertyWriteEvent
{
    QString globalId;
    // Levels joined by ".".
    QString propertyPath;
    SendableValue value;

    // "PropertyWriteEvent(/root/dev::Settings.Gain = 3)"
    QString toString() const;
};

enum class ComponentStructureChangeKind
{
    componentAdded,
    propertyAdded,
    propertyRemoved,
    subtreeResynced,
};

// "ComponentStructureChangeKind.componentAdded"
QString toString(ComponentStructureChangeKind kind);

struct ComponentStructureChangeEvent
{
    ComponentStructureChangeKind kind = ComponentStructureChangeKind::subtreeResynced;
    // None: the whole tree.
    std::optional<QString> senderGlobalId;
    std::optional<QString> propertyPath;

    // "ComponentStructureChangeEvent(propertyAdded, /root/a.Gain)"
    QString toString() const;
};

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::SendableValue)
QUORVANEM_DECLARE_METATYPE(bridge::AttributeChangeEvent)
QUORVANEM_DECLARE_METATYPE(bridge::PropertyWriteEvent)
QUORVANEM_DECLARE_METATYPE(bridge::ComponentStructureChangeEvent)
