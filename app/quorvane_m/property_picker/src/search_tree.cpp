/*
 * Turns component search hits into the rows, values and tree a property picker shows, and turns a
 * chosen row into a binding. For a single hit, one rule decides between listing everything and
 * listing only the matches, and both the attribute and the property list follow it. Values pass
 * from the bridge's variant through plain JSON to display text, so rows and picks share one
 * conversion. The tree is built by merging each hit's ancestor path into nodes keyed by global id,
 * and chains of nodes without a branch can then be folded into one heading.
 */
#include "quorvane_m/property_picker/search_tree.h"

#include "quorvane_m/property_editing/display_routines.h"
#include "quorvane_m/shell/app_localizations.h"

#include <QSet>

namespace property_picker {

namespace {

// Attribute rows come out in this order whatever the order of the matches. The spellings must
// equal the literals compared in attributeValue, which answers null for a name it does not know.
const QStringList kAttributeOrder = {QStringLiteral("Name"), QStringLiteral("Description"),
                                     QStringLiteral("Active"), QStringLiteral("Visible")};

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

// An empty result marks a type that cannot be picked, and pickProperty passes that on as no
// result. The switch has no default, so a compiler that warns about unhandled enumerators can
// point out a newly added type.
std::optional<QString> shortValueType(opendaq::CoreType type)
{
    using opendaq::CoreType;
    switch (type) {
    case CoreType::string:
        return QStringLiteral("string");
    case CoreType::integer:
        return QStringLiteral("int");
    case CoreType::float_:
        return QStringLiteral("float");
    case CoreType::boolean:
        return QStringLiteral("bool");
    case CoreType::proc:
        return QStringLiteral("proc");
    case CoreType::func:
        return QStringLiteral("func");
    case CoreType::list:
        return QStringLiteral("list");
    case CoreType::dict:
        return QStringLiteral("dict");
    case CoreType::struct_:
        return QStringLiteral("struct");
    case CoreType::enumeration:
        return QStringLiteral("enum");
    case CoreType::ratio:
        return QStringLiteral("ratio");
    case CoreType::complexNumber:
        return QStringLiteral("complex");
    case CoreType::object:
    case CoreType::binaryData:
    case CoreType::undefined:
        break;
    }
    return std::nullopt;
}

// True when the component itself matched and none of its properties or attributes did. Such a hit
// has no narrower matches to show, so the two display functions list everything it has.
bool isComponentOnlyHit(const bridge::ComponentSearchResult& result)
{
    return result.matchedComponent && result.matchedProperties.isEmpty() &&
           result.matchedAttributes.isEmpty();
}

QStringList displayAttributeNames(const bridge::ComponentSearchResult& result)
{
    if (isComponentOnlyHit(result))
        return kAttributeOrder;
    // The fixed order drives the outer loop, so matches for Visible and then Name still give Name,
    // Visible. The break keeps an attribute that matched twice to one row, and a matched name
    // outside the fixed order is dropped.
    QStringList names;
    for (const QString& name : kAttributeOrder)
        for (const auto& match : result.matchedAttributes)
            if (match.attribute == name) {
                names << name;
                break;
            }
    return names;
}

namespace detail {

// Walks depth first and appends each parent before its children, so Range with Low and High gives
// Range, Range.Low, Range.High. The prefix must already hold the names of all enclosing
// properties. Entries already in the output list are kept.
void flattenProperties(const std::vector<bridge::ComponentProperty>& properties,
                       const QStringList& prefix, QList<bridge::PropertyMatch>& out)
{
    for (const auto& property : properties) {
        QStringList path = prefix;
        path << property.name;
        out.append(bridge::PropertyMatch{property, path, 0.0});
        if (property.properties)
            flattenProperties(*property.properties, path, out);
    }
}

} // namespace detail

// A component-only hit lists its whole property tree. Any other hit lists each matched property
// followed by its descendants, with each dotted path shown once.
QList<bridge::PropertyMatch> displayPropertyMatches(const bridge::ComponentSearchResult& result)
{
    QList<bridge::PropertyMatch> shown;
    if (isComponentOnlyHit(result)) {
        if (result.component.properties)
            detail::flattenProperties(*result.component.properties, {}, shown);
        return shown;
    }
    QSet<QString> seen;
    // The first occurrence of a path fixes its position and the record that is kept. With
    // Range.Low matched before Range, the rows are Range.Low, Range, Range.High: Low is skipped
    // when it comes up again as a child of Range.
    const auto addOnce = [&](const bridge::PropertyMatch& match) {
        const QString dotted = match.path.join(QLatin1Char('.'));
        if (seen.contains(dotted))
            return;
        seen.insert(dotted);
        shown.append(match);
    };
    for (const auto& match : result.matchedProperties) {
        addOnce(match);
        // The match's own path already ends with its name, so it serves as the prefix for its
        // children. The match itself is not among the descendants, which is why it is added
        // separately first.
        QList<bridge::PropertyMatch> descendants;
        if (match.property.properties)
            detail::flattenProperties(*match.property.properties, match.path, descendants);
        for (const auto& descendant : descendants)
            addOnce(descendant);
    }
    return shown;
}

// Converts recursively, so nested lists and pairs become nested JSON. An empty variant becomes
// null, which rowValueText later shows as a dash.
common::Json plainValue(const bridge::SendableValue& value)
{
    return std::visit(
        [](const auto& held) -> common::Json {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<Held, bool> || std::is_same_v<Held, std::int64_t> ||
                                 std::is_same_v<Held, double>) {
                return held;
            } else if constexpr (std::is_same_v<Held, QString>) {
                return utf8(held);
            } else if constexpr (std::is_same_v<Held, bridge::SendableList>) {
                common::Json items = common::Json::array();
                for (const auto& item : held)
                    items.push_back(plainValue(item));
                return items;
            } else if constexpr (std::is_same_v<Held, bridge::SendablePairs>) {
                common::Json entries = common::Json::object();
                // JSON object keys must be strings, so each key is first converted and rendered as
                // display text. Keys that render to the same text share one entry, and the later
                // value replaces the earlier.
                for (const auto& [key, entry] : held)
                    entries[utf8(property_editing::displayText(plainValue(key)))] =
                        plainValue(entry);
                return entries;
            } else {
                // Every alternative not named above lands here as text, including one added to the
                // variant later, so a type that needs its own JSON form needs its own branch.
                return utf8(bridge::sendableText(bridge::SendableValue(held)));
            }
        },
        value.base());
}

// Callables show a localized word and ignore the stored value. A list or dict is joined into one
// line, but only if the variant really holds that container; otherwise it leaves the switch and is
// treated like a scalar.
common::Json propertyRowValue(const bridge::ComponentProperty& property)
{
    using opendaq::CoreType;
    switch (property.valueType) {
    case CoreType::proc:
        return utf8(shell::AppLocalizations::procedure);
    case CoreType::func:
        return utf8(shell::AppLocalizations::function);
    case CoreType::list:
        if (const auto* items = std::get_if<bridge::SendableList>(&property.value.base())) {
            QStringList texts;
            for (const auto& item : *items)
                texts << property_editing::displayText(plainValue(item));
            return utf8(texts.join(QStringLiteral(", ")));
        }
        break;
    case CoreType::dict:
        // Reads the pairs directly instead of through plainValue, so their stored order and any
        // keys with equal text survive in the line. A pair of 1 and "one" gives "1: one".
        if (const auto* pairs = std::get_if<bridge::SendablePairs>(&property.value.base())) {
            QStringList texts;
            for (const auto& [key, entry] : *pairs)
                texts << property_editing::displayText(plainValue(key)) + QStringLiteral(": ") +
                             property_editing::displayText(plainValue(entry));
            return utf8(texts.join(QStringLiteral(", ")));
        }
        break;
    default:
        break;
    }
    // A value with selection entries is shown as the entry it points to, counted from zero: 1 over
    // "±1 V" and "±10 V" gives "±10 V". An index past the end, such as 5, stays 5.
    return property_editing::resolveSelectionValue(plainValue(property.value),
                                                   plainValue(property.selectionValues));
}

// Null gets a visible dash, so a missing value can be told from an empty string.
QString rowValueText(const common::Json& value)
{
    if (value.is_null())
        return QStringLiteral("—");
    return property_editing::displayText(value);
}

common::Json attributeValue(const bridge::Component& component, const QString& attribute)
{
    if (attribute == QLatin1String("Name"))
        return utf8(component.name);
    if (attribute == QLatin1String("Description"))
        return utf8(component.description);
    if (attribute == QLatin1String("Active"))
        return component.active;
    if (attribute == QLatin1String("Visible"))
        return component.visible;
    return nullptr;
}

// Falls back to the local id so that a nameless component still has a label in the tree and in a
// picked result.
QString componentDisplayName(const bridge::Component& component)
{
    return component.name.isEmpty() ? component.localId : component.name;
}

// Expects the spellings that kindName produces. "component", "other" and any unknown text get the
// generic icon.
QString kindIcon(const QString& kind)
{
    if (kind == QLatin1String("device"))
        return QStringLiteral("developer_board");
    if (kind == QLatin1String("channel"))
        return QStringLiteral("sensors");
    if (kind == QLatin1String("functionBlock"))
        return QStringLiteral("functions");
    if (kind == QLatin1String("signal"))
        return QStringLiteral("show_chart");
    if (kind == QLatin1String("inputPort"))
        return QStringLiteral("input");
    if (kind == QLatin1String("folder"))
        return QStringLiteral("folder");
    return QStringLiteral("widgets");
}

QString kindName(opendaq::ComponentKind kind)
{
    using opendaq::ComponentKind;
    switch (kind) {
    case ComponentKind::device:
        return QStringLiteral("device");
    case ComponentKind::channel:
        return QStringLiteral("channel");
    case ComponentKind::functionBlock:
        return QStringLiteral("functionBlock");
    case ComponentKind::signal:
        return QStringLiteral("signal");
    case ComponentKind::inputPort:
        return QStringLiteral("inputPort");
    case ComponentKind::folder:
        return QStringLiteral("folder");
    case ComponentKind::component:
        return QStringLiteral("component");
    case ComponentKind::other:
        break;
    }
    return QStringLiteral("other");
}

// The binding identifies the component by global id and the property by dotted path, while the
// label uses the display name, as in "Sine / Settings.Gain". Renaming a component therefore
// changes the label but not the binding.
std::optional<PropertyPickerResult> pickProperty(const bridge::ComponentSearchResult& result,
                                                 const bridge::PropertyMatch& match)
{
    const auto type = shortValueType(match.property.valueType);
    if (!type)
        return std::nullopt;
    const QString dotted = match.path.join(QLatin1Char('.'));
    const QString name = componentDisplayName(result.component);
    PropertyPickerResult picked;
    picked.binding = {instruments::PropertyBindingKind::property, utf8(result.component.globalId),
                      utf8(dotted)};
    // A proc or func has no value to hand over, so the result carries an empty string instead of
    // the word its row displays.
    const bool callable = *type == QLatin1String("proc") || *type == QLatin1String("func");
    picked.value = callable ? common::Json("") : propertyRowValue(match.property);
    picked.label = name + QStringLiteral(" / ") + dotted;
    picked.componentName = name;
    picked.valueType = *type;
    return picked;
}

// Expects one of the names in kAttributeOrder. Unlike pickProperty it has no unpickable case,
// since those attributes are either flags or text.
PropertyPickerResult pickAttribute(const bridge::ComponentSearchResult& result,
                                   const QString& attribute)
{
    const QString name = componentDisplayName(result.component);
    PropertyPickerResult picked;
    picked.binding = {instruments::PropertyBindingKind::attribute, utf8(result.component.globalId),
                      utf8(attribute)};
    picked.value = attributeValue(result.component, attribute);
    picked.label = name + QStringLiteral(" / ") + attribute;
    picked.componentName = name;
    const bool flag = attribute == QLatin1String("Active") || attribute == QLatin1String("Visible");
    picked.valueType = flag ? QStringLiteral("bool") : QStringLiteral("string");
    return picked;
}

// Searches direct children only. The returned pointer is borrowed from the tree, and null means
// there is no such child.
SearchTreeNode* SearchTreeNode::child(const QString& childId) const
{
    for (const auto& node : children)
        if (node->id == childId)
            return node.get();
    return nullptr;
}

// The label is used only when the node is created, so the first label given for an id stays. Nodes
// are held by unique_ptr, so the returned reference stays valid when the vector of children grows.
SearchTreeNode& SearchTreeNode::childOrNew(const QString& childId, const QString& childLabel)
{
    if (SearchTreeNode* found = child(childId))
        return *found;
    auto node = std::make_unique<SearchTreeNode>();
    node->id = childId;
    node->label = childLabel;
    children.push_back(std::move(node));
    return *children.back();
}

// The root is an unlabelled holder whose children are the topmost components. Children keep
// insertion order, so the order of the hits decides the order of the tree.
std::unique_ptr<SearchTreeNode>
SearchTreeNode::build(const bridge::ComponentSearchResultList& results)
{
    auto root = std::make_unique<SearchTreeNode>();
    for (const auto& result : results) {
        SearchTreeNode* current = root.get();
        for (const auto& ancestor : result.path)
            current = &current->childOrNew(ancestor.globalId, ancestor.name);
        SearchTreeNode& own =
            current->childOrNew(result.component.globalId, componentDisplayName(result.component));
        // Setting the result on a found or new node lets one node be both a hit and an ancestor,
        // whichever came first. A second hit with the same id replaces the stored result.
        own.result = result;
    }
    return root;
}

// The chain points into the tree and does not own it, so the tree must outlive it.
CollapsedChain collapseChain(const SearchTreeNode& node)
{
    CollapsedChain chain;
    chain.labels << node.label;
    const SearchTreeNode* current = &node;
    // Stops at a leaf, at a fork, or before a child that is a hit, because a hit needs its own
    // tile. For Board, Slot and the hit AI1, the chain is Board / Slot and ends at Slot. The
    // starting node's own result is not examined.
    while (current->children.size() == 1 && !current->children.front()->result) {
        current = current->children.front().get();
        chain.labels << current->label;
    }
    chain.last = current;
    return chain;
}

} // namespace property_picker
