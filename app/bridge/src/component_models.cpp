/*
 * Gives the component records their value semantics: equality, copies with some fields changed,
 * display texts, and the conversion between SendableValue and QVariant. sendableText and pairsText
 * call each other, so nested lists and pairs print recursively, and the event texts are built on
 * sendableText. Equality descends in the same way: components compare their property lists through
 * sameList, which compares the properties, whose child lists go through sameList again. Nothing
 * here keeps state between calls.
 */
#include "quorvanem/bridge/component_models.h"

#include <quorvanem/common/number_text.h>

namespace bridge {

namespace {

// The lists are shared pointers, so the first test compares addresses only; it settles a shared
// list and two nulls at once. A null list and an empty list count as different.
bool sameList(const ComponentPropertyList& a, const ComponentPropertyList& b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return *a == *b;
}

// Keys are sendable values too and print by the same rules: the pairs ("a", 1) and ("b", true)
// give "{a: 1, b: true}", no pairs give "{}".
QString pairsText(const SendablePairs& pairs)
{
    QStringList items;
    for (const auto& [key, value] : pairs)
        items.append(sendableText(key) + QStringLiteral(": ") + sendableText(value));
    return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// Going through base() picks the variant's own comparison; a == b here would call this operator
// again. The held type counts, so the integer 1 and the double 1.0 differ.
bool operator==(const SendableValue& a, const SendableValue& b)
{
    return a.base() == b.base();
}

// For display only: texts are neither quoted nor escaped, so the text "null" and a missing value
// print alike and the result can't be parsed back.
QString sendableText(const SendableValue& value)
{
    return std::visit(
        [](const auto& item) -> QString {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QStringLiteral("null");
            } else if constexpr (std::is_same_v<T, bool>) {
                return item ? QStringLiteral("true") : QStringLiteral("false");
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return QString::number(item);
            } else if constexpr (std::is_same_v<T, double>) {
                return QString::fromStdString(common::numberText(item));
            } else if constexpr (std::is_same_v<T, QString>) {
                return item;
            } else if constexpr (std::is_same_v<T, SendableList>) {
                QStringList items;
                for (const auto& entry : item)
                    items.append(sendableText(entry));
                return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
            } else if constexpr (std::is_same_v<T, SendablePairs>) {
                return pairsText(item);
            } else {
                // The remaining alternatives must offer a toString() that gives a std::string; a
                // new one without it stops the build here.
                return QString::fromStdString(item.toString());
            }
        },
        value.base());
}

// Scalars become plain variants that Qt code can read directly. Everything else stays wrapped as a
// whole SendableValue, which fromVariant recognises by its first test, so the round trip keeps its
// type.
QVariant toVariant(const SendableValue& value)
{
    return std::visit(
        [&value](const auto& item) -> QVariant {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                                 std::is_same_v<T, QString>) {
                return QVariant::fromValue(item);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // std::int64_t is long on some platforms, qint64 is long long. Without the cast
                // such a number would miss the LongLong case of fromVariant and come back as text.
                return QVariant::fromValue(qint64(item));
            } else {
                return QVariant::fromValue(value);
            }
        },
        value.base());
}

SendableValue fromVariant(const QVariant& value)
{
    // Must come before the switch, whose default would turn a wrapped list or dictionary into
    // text.
    if (value.metaType() == QMetaType::fromType<SendableValue>())
        return value.value<SendableValue>();
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return std::int64_t(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        // Types not listed above become text, which is empty when Qt knows no conversion.
        return value.toString();
    }
}

// Linear search; with duplicate keys the first entry wins. The pointer leads into `pairs` and
// holds only while that container lives unchanged; it is null when the key is absent.
const SendableValue* findPair(const SendablePairs& pairs, const SendableValue& key)
{
    for (const auto& entry : pairs) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

ComponentPropertyList makePropertyList(std::vector<ComponentProperty> properties)
{
    return std::make_shared<const std::vector<ComponentProperty>>(std::move(properties));
}

// Replaces only the child list. A null argument becomes an empty list, so the copy's properties
// are not null even if the original's were.
ComponentProperty ComponentProperty::copyWith(ComponentPropertyList children) const
{
    ComponentProperty copy = *this;
    copy.properties = children ? std::move(children) : makePropertyList({});
    return copy;
}

// Fields are listed by hand, so a new one must be added here to count. The child lists need
// sameList, since == on the pointers would tell equal lists apart when they were built separately.
bool operator==(const ComponentProperty& a, const ComponentProperty& b)
{
    return a.propertyType == b.propertyType && a.valueType == b.valueType &&
           a.itemType == b.itemType && a.keyType == b.keyType && a.name == b.name &&
           a.value == b.value && a.selectionValues == b.selectionValues &&
           sameList(a.properties, b.properties) && a.readOnly == b.readOnly && a.unit == b.unit &&
           a.minValue == b.minValue && a.maxValue == b.maxValue &&
           a.suggestedValues == b.suggestedValues && a.defaultValue == b.defaultValue &&
           a.callableInfo == b.callableInfo && a.enumeration == b.enumeration &&
           a.valueJson == b.valueJson && a.selectionJson == b.selectionJson &&
           a.suggestedValuesJson == b.suggestedValuesJson;
}

// The tests ask whether a change is present, not what it holds, so an empty name or active = false
// is applied too. Kind, ids and tags can't be changed this way.
Component Component::copyWith(const ComponentChanges& changes) const
{
    Component copy = *this;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.description)
        copy.description = *changes.description;
    if (changes.active)
        copy.active = *changes.active;
    if (changes.visible)
        copy.visible = *changes.visible;
    if (changes.properties)
        copy.properties = *changes.properties;
    return copy;
}

bool operator==(const Component& a, const Component& b)
{
    return a.kind == b.kind && a.globalId == b.globalId && a.localId == b.localId &&
           a.tags == b.tags && a.name == b.name && a.description == b.description &&
           a.active == b.active && a.visible == b.visible && sameList(a.properties, b.properties);
}

QString AttributeChangeEvent::toString() const
{
    // The three texts go into one arg() call, which fills the markers in a single pass; with
    // chained calls a "%2" inside an id would be replaced as well.
    return QStringLiteral("AttributeChangeEvent(%1.%2 = %3)")
        .arg(globalId, attribute, sendableText(value));
}

QString PropertyWriteEvent::toString() const
{
    return QStringLiteral("PropertyWriteEvent(%1::%2 = %3)")
        .arg(globalId, propertyPath, sendableText(value));
}

namespace {

QString kindName(ComponentStructureChangeKind kind)
{
    switch (kind) {
    case ComponentStructureChangeKind::componentAdded:
        return QStringLiteral("componentAdded");
    case ComponentStructureChangeKind::propertyAdded:
        return QStringLiteral("propertyAdded");
    case ComponentStructureChangeKind::propertyRemoved:
        return QStringLiteral("propertyRemoved");
    case ComponentStructureChangeKind::subtreeResynced:
        return QStringLiteral("subtreeResynced");
    }
    // Reached only by a number outside the enumeration.
    return {};
}

} // namespace

QString toString(ComponentStructureChangeKind kind)
{
    return QStringLiteral("ComponentStructureChangeKind.") + kindName(kind);
}

QString ComponentStructureChangeEvent::toString() const
{
    // A propertyAdded event with sender "/dev" and path "Gain" prints
    // "ComponentStructureChangeEvent(propertyAdded, /dev.Gain)".
    QString text = QStringLiteral("ComponentStructureChangeEvent(") + kindName(kind) +
                   QStringLiteral(", ") + senderGlobalId.value_or(QStringLiteral("<whole tree>"));
    if (propertyPath)
        text += QLatin1Char('.') + *propertyPath;
    return text + QLatin1Char(')');
}

} // namespace bridge
