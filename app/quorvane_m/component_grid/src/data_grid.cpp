/*
 * Turns the channel trees of a device into table rows, and searches and serializes the resulting
 * grid. addData hands each channel to flattenTreeNode, which picks a row builder by the grid's
 * tag; the builders append cells that carry the id of the node they came from. addData then adds a
 * header for each column name the grid does not know yet. fullTextSearch filters a copy and leaves
 * the grid as it is. toJson and fromJson carry the tag, the device identity and the header
 * settings but no rows, so a grid read back stays without content until addData runs.
 */
#include "quorvane_m/component_grid/data_grid.h"

#include <array>
#include <quorvanem/bridge/daq_types.h>
#include <quorvanem/common/json_access.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>
#include <utility>

namespace component_grid {

namespace {

using bridge::NodeAttribute;
using bridge::NodeAttributeType;
using bridge::NodeProperty;
using bridge::TreeNode;

// These texts are part of the stored form: toJson writes them and getKey ends with them, so a
// changed text leaves grids saved under the old one out of reach. Both lookups between tag and
// text walk this table.
constexpr std::array<std::pair<ComponentTag, const char*>, 9> kTagTexts{{
    {ComponentTag::ai, "AiComponentTag"},
    {ComponentTag::can, "CanComponentTag"},
    {ComponentTag::nav, "NavComponentTag"},
    {ComponentTag::digitalOut, "DigitalOutComponentTag"},
    {ComponentTag::quorvaneDesk, "QuorvaneDeskComponentTag"},
    {ComponentTag::ao, "AOComponentTag"},
    {ComponentTag::cnt, "CntComponentTag"},
    {ComponentTag::diPort, "DIPortComponentTag"},
    {ComponentTag::unknown, "UnknownComponentTag"},
}};

bool isFolder(const TreeNode& node)
{
    return node.interfaceType == QStringLiteral("IFolder");
}

// Takes out the first opening and the first closing bracket only: "[a, b]" gives "a, b", while
// "[[a]]" keeps one pair.
QString bracketsRemoved(QString tags)
{
    if (const auto open = tags.indexOf(QLatin1Char('[')); open >= 0)
        tags.remove(open, 1);
    if (const auto close = tags.indexOf(QLatin1Char(']')); close >= 0)
        tags.remove(close, 1);
    return tags;
}

// The cell keeps the id of the node it was made from. A property of a nested component thus sits
// in the channel's row under the component's own id, and bulk edits address their writes by that
// id.
void addCell(DataGridRow& row, const TreeNode& node, const QString& column,
             std::shared_ptr<const bridge::NodeItem> item)
{
    row.push_back(DataGridCell{node.globalId, column, std::move(item)});
}

void addAttribute(DataGridRow& row, const TreeNode& node, const char* column, const char* name,
                  NodeAttributeType type, std::variant<QString, bool> value)
{
    addCell(row, node, QString::fromLatin1(column),
            std::make_shared<const NodeAttribute>(node.globalId, QString::fromLatin1(name), type,
                                                  std::move(value)));
}

// These cells come at the front of a row, after Setup if there is one. The first two cells
// therefore carry the id of the row's own node, which rowKey relies on when it reads the second
// cell.
void addAttributes(DataGridRow& row, const TreeNode& node)
{
    addAttribute(row, node, "Name", "name", NodeAttributeType::string, node.name);
    addAttribute(row, node, "Description", "description", NodeAttributeType::string,
                 node.description);
    addAttribute(row, node, "Active", "active", NodeAttributeType::boolean, node.active);
    addAttribute(row, node, "Tags", "tags", NodeAttributeType::array, bracketsRemoved(node.tags));
}

// The default-built item takes no data from the node; its type alone tells the cell apart.
// DataGridCell::contains matches neither this cell nor a value cell.
void addSetup(DataGridRow& row, const TreeNode& node)
{
    addCell(row, node, QStringLiteral("Setup"), std::make_shared<const bridge::NodeSetup>());
}

void addValue(DataGridRow& row, const TreeNode& node)
{
    addCell(row, node, QStringLiteral("Value"), std::make_shared<const bridge::NodeValue>());
}

// Without a prefix the property's name is the column; with one the column is prefix, slash and
// name. An empty prefix is not the same as a missing one: it turns "Rate" into "/Rate".
void addProperties(DataGridRow& row, const TreeNode& node,
                   const std::optional<QString>& prefix = std::nullopt)
{
    if (isFolder(node))
        return;
    for (const auto& property : node.properties)
        addCell(row, node, prefix ? *prefix + QLatin1Char('/') + property.name : property.name,
                std::make_shared<const NodeProperty>(property));
}

// Each port adds a cell under the same column name, so three ports give three InputSignal cells,
// and a lookup by column name such as cellOfColumn finds the first.
void addInputSignals(DataGridRow& row, const TreeNode& node)
{
    for (const auto& port : node.inputPorts)
        addCell(row, node, QStringLiteral("InputSignal"),
                std::make_shared<const bridge::NodeInputSignal>(port.children));
}

// The cells of a node below the channel: a component directly below it lists
// its properties under their bare names, one inside a folder under
// "/<component>/<property>"; folders list none of their own.
void addNested(DataGridRow& row, const TreeNode& node, const std::optional<QString>& parentPath)
{
    const bool folder = isFolder(node);
    if (!folder) {
        std::optional<QString> prefix;
        if (parentPath) {
            prefix = *parentPath + QLatin1Char('/') + node.name;
            // A lone slash arises only from an empty path and an empty name; dropping it gives the
            // column "/Rate" instead of "//Rate".
            if (*prefix == QStringLiteral("/"))
                prefix = QString();
        }
        addProperties(row, node, prefix);
    }
    // A folder passes the path on without its own name and turns a missing path into an empty one;
    // a component adds its name. So "B" below "A", with "A" directly below the channel, gets the
    // prefix "A/B", while the same pair inside a folder gets "/A/B".
    std::optional<QString> childPath;
    if (folder)
        childPath = parentPath.value_or(QString());
    else
        childPath = parentPath ? *parentPath + QLatin1Char('/') + node.name : node.name;
    for (const auto& child : node.children)
        addNested(row, child, childPath);
}

void addChildren(DataGridRow& row, const TreeNode& channel)
{
    for (const auto& child : channel.children)
        addNested(row, child, std::nullopt);
}

DataGridRow channelHead(const TreeNode& channel)
{
    DataGridRow row;
    addSetup(row, channel);
    addAttributes(row, channel);
    return row;
}

// Puts everything into a single row. The order of the calls shows in the table, because addData
// appends new headers in the order in which it meets the cells.
std::vector<DataGridRow> genericRows(const TreeNode& channel)
{
    DataGridRow row;
    addSetup(row, channel);
    addAttributes(row, channel);
    addValue(row, channel);
    addProperties(row, channel);
    addChildren(row, channel);
    return {std::move(row)};
}

// Gives one row without a value cell. The input ports, if wanted, come between the channel's own
// properties and those of its children.
std::vector<DataGridRow> outputRows(const TreeNode& channel, bool withInputs)
{
    DataGridRow row = channelHead(channel);
    addProperties(row, channel);
    if (withInputs)
        addInputSignals(row, channel);
    addChildren(row, channel);
    return {std::move(row)};
}

// The channel row, then one row per signal of the channel.
std::vector<DataGridRow> signalRows(const TreeNode& channel)
{
    std::vector<DataGridRow> rows;
    DataGridRow head = channelHead(channel);
    addProperties(head, channel);
    rows.push_back(std::move(head));
    // A signal row has no Setup cell and no properties, and its cells carry the signal's id, so it
    // has a key of its own beside the channel's. A channel with two signals gives three rows.
    for (const auto& signal : channel.outputSignals) {
        DataGridRow row;
        addAttributes(row, signal);
        addValue(row, signal);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Only value is brought to lower case, so text has to arrive in lower case: "Volt" is found by
// "volt" but not by "Volt".
bool lowerContains(const QString& value, const QString& text)
{
    return value.toLower().contains(text);
}

// Whether the entry that a property's selection shows holds the text.
bool selectionContains(const NodeProperty& property, const QString& text)
{
    try {
        const auto object = common::parseJson(common::encodeUtf8(property.selectionValues));
        if (!object.is_object())
            return false;
        const auto type = object.find("__type");
        // With the "List" mark, property.value is the index of the chosen item: for the items
        // "Off" and "On" and the value "1", only "On" is compared. A value that is no integer or
        // lies outside the list matches nothing.
        if (type != object.end() && type->is_string() && type->get<std::string>() == "List") {
            const auto list = bridge::DaqList::fromMap(object);
            const auto index = common::parseIntegerText(common::encodeUtf8(property.value));
            if (!index || *index < 0 || *index >= std::int64_t(list->items().size()))
                return false;
            const auto& item = list->items()[std::size_t(*index)];
            return item && lowerContains(QString::fromStdString(item->toString()), text);
        }
        const auto dictionary = bridge::DaqDictionary::fromMap(object);
        for (const auto& [key, value] : dictionary->entries())
            if (lowerContains(QString::fromStdString(common::jsonTextForm(key)), text))
                return true;
    } catch (const std::exception&) {
        // Selection values that do not decode match nothing.
    }
    return false;
}

} // namespace

QString componentTagText(ComponentTag tag)
{
    for (const auto& [value, text] : kTagTexts)
        if (value == tag)
            return QString::fromLatin1(text);
    return QStringLiteral("UnknownComponentTag");
}

// A text that is not in the table gives unknown instead of an error, so fromJson still loads such
// a grid; addData then throws as soon as it gets a channel.
ComponentTag componentTagFromString(const QString& text)
{
    for (const auto& [value, name] : kTagTexts)
        if (value != ComponentTag::unknown && text == QLatin1String(name))
            return value;
    return ComponentTag::unknown;
}

common::Json DataGridHeaderProperty::toJson() const
{
    common::Json object = common::Json::object();
    object["name"] = common::encodeUtf8(name);
    object["width"] = width;
    object["enabled"] = enabled;
    object["visible"] = visible;
    return object;
}

// Expects text in lower case. Attributes take part only with name and description; cells that hold
// neither an attribute nor a property match nothing.
bool DataGridCell::contains(const QString& text) const
{
    if (const auto* attribute = dynamic_cast<const NodeAttribute*>(item.get())) {
        const QString name = attribute->attributeName.toLower();
        if (name != QStringLiteral("name") && name != QStringLiteral("description"))
            return false;
        const auto* value = std::get_if<QString>(&attribute->value);
        return value && lowerContains(*value, text);
    }
    const auto* property = dynamic_cast<const NodeProperty*>(item.get());
    if (!property)
        return false;
    if (property->valueType == QStringLiteral("string"))
        return lowerContains(property->value, text);
    // Without a hit the raw value is still tried, so a property whose stored index is 2 is also
    // found by "2".
    if (!property->selectionValues.isEmpty() && selectionContains(*property, text))
        return true;
    // Only numeric values reach the plain comparison, so a bool property is not found by its value
    // "true".
    const std::string value = common::encodeUtf8(property->value);
    if (!common::isIntegerText(value) && !common::isNumberText(value))
        return false;
    return property->value.contains(text);
}

DataGrid::DataGrid(ComponentTag tag, QString deviceId, QString deviceSerialNumber, bool isEmpty,
                   std::vector<DataGridHeaderProperty> headers, VisibleHeaders visibleHeaders,
                   std::vector<DataGridRow> rows, std::vector<bridge::TreeNode> nodes)
    : tag(tag), deviceId(std::move(deviceId)), deviceSerialNumber(std::move(deviceSerialNumber)),
      isEmpty(isEmpty), headers(std::move(headers)), visibleHeaders(std::move(visibleHeaders)),
      rows(std::move(rows)), nodes(std::move(nodes))
{}

DataGrid DataGrid::empty()
{
    return DataGrid(ComponentTag::unknown, {}, {}, true, {}, {}, {}, {});
}

// Copies rows and nodes as well, and marks the copy as not empty whatever this grid says.
DataGrid DataGrid::copyWith() const
{
    return DataGrid(tag, deviceId, deviceSerialNumber, false, headers, visibleHeaders, rows, nodes);
}

// Rows and nodes are left out, as addData rebuilds them from the channels. The two lists go in as
// JSON text inside the object, not as arrays, and fromJson expects text there.
common::Json DataGrid::toJson() const
{
    common::Json headerList = common::Json::array();
    for (const auto& header : headers)
        headerList.push_back(header.toJson());
    common::Json visibleList = common::Json::array();
    for (const auto& name : visibleHeaders)
        visibleList.push_back(common::encodeUtf8(name));
    common::Json object = common::Json::object();
    object["tag"] = common::encodeUtf8(componentTagText(tag));
    object["deviceId"] = common::encodeUtf8(deviceId);
    object["deviceSerialNumber"] = common::encodeUtf8(deviceSerialNumber);
    object["isEmpty"] = isEmpty;
    object["headers"] = common::writeJson(headerList);
    object["visibleHeaders"] = common::writeJson(visibleList);
    return object;
}

// Parses the two lists a second time, because toJson stores them as text. A list text that holds
// no array, or a visible header that is no text, throws JsonTypeError.
DataGrid DataGrid::fromJson(const common::Json& object)
{
    const auto list = [&](const char* key) {
        common::Json value = common::parseJson(common::requireString(object, key));
        if (!value.is_array())
            throw common::JsonTypeError(std::string("\"") + key + "\" holds no JSON list");
        return value;
    };
    VisibleHeaders visible;
    for (const auto& name : list("visibleHeaders")) {
        if (!name.is_string())
            throw common::JsonTypeError("\"visibleHeaders\" holds a value that is no text");
        visible.insert(QString::fromStdString(name.get<std::string>()));
    }
    const auto tag =
        componentTagFromString(QString::fromStdString(common::requireString(object, "tag")));
    const auto deviceId = QString::fromStdString(common::requireString(object, "deviceId"));
    const auto serial = QString::fromStdString(common::requireString(object, "deviceSerialNumber"));
    const bool isEmpty = common::requireBool(object, "isEmpty");
    std::vector<DataGridHeaderProperty> headers;
    for (const auto& header : list("headers"))
        headers.push_back({QString::fromStdString(common::requireString(header, "name")),
                           common::requireDouble(header, "width"),
                           common::requireBool(header, "enabled"),
                           common::requireBool(header, "visible")});
    return DataGrid(tag, deviceId, serial, isEmpty, std::move(headers), std::move(visible), {}, {});
}

// Device "d1" with serial number "S7" and the tag ao gives "data_grid_d1_S7_AOComponentTag".
// deleteDataGrids searches for the parts and underscores of this layout, so both have to change
// together.
QString DataGrid::getKey(const QString& deviceId, const QString& serialNumber, ComponentTag tag)
{
    return getDeviceKey(deviceId, serialNumber) + QLatin1Char('_') + componentTagText(tag);
}

QString DataGrid::getDeviceKey(const QString& deviceId, const QString& serialNumber)
{
    return QStringLiteral("data_grid_") + deviceId + QLatin1Char('_') + serialNumber;
}

// Gives -1 when no header has the name, which addData takes as the sign to create one.
int DataGrid::getHeaderIndex(const QString& name) const
{
    for (std::size_t index = 0; index < headers.size(); ++index)
        if (headers[index].name == name)
            return int(index);
    return -1;
}

QStringList DataGrid::allColumnNames() const
{
    QStringList names;
    for (const auto& header : headers)
        names.append(header.name);
    return names;
}

// Replaces rows and nodes but only adds to the headers, so columns known from a stored grid keep
// their width and flags. A new column gets a header here but no entry in visibleHeaders.
void DataGrid::addData(const std::vector<bridge::TreeNode>& channels)
{
    rows.clear();
    nodes = channels;
    for (const auto& channel : channels) {
        // The test sits inside the loop, so an unknown tag throws only if there is a channel. By
        // then the old rows are gone and nodes holds the new channels.
        if (tag == ComponentTag::unknown)
            throw UnimplementedError("");
        // Such a grid keeps its nodes but gets no rows, and so no new headers.
        if (tag == ComponentTag::quorvaneDesk)
            continue;
        for (auto& row : flattenTreeNode(tag, channel))
            rows.push_back(std::move(row));
    }
    for (const auto& row : rows)
        for (const auto& cell : row) {
            // Looks at the headers pushed a moment ago too, so a column that many rows share gets
            // a single header.
            if (getHeaderIndex(cell.columnName) >= 0)
                continue;
            const double width =
                cell.columnName.toLower() == QStringLiteral("setup") ? 60.0 : 150.0;
            headers.push_back({cell.columnName, width, true, true});
        }
}

// Keeps the rows that have a matching cell in a visible column. Nodes and headers stay complete in
// the copy, so nodeOfAttribute still finds the node behind a kept row.
DataGrid DataGrid::fullTextSearch(const QString& text) const
{
    DataGrid copy = copyWith();
    std::vector<DataGridRow> kept;
    for (const auto& row : copy.rows) {
        for (const auto& cell : row) {
            if (!visibleHeaders.contains(cell.columnName))
                continue;
            if (cell.contains(text)) {
                kept.push_back(row);
                // One hit is enough; going on would add the row again for each further matching
                // cell.
                break;
            }
        }
    }
    copy.rows = std::move(kept);
    return copy;
}

// Tags without a case of their own, such as ai and diPort, get the generic row. So would
// quorvaneDesk and unknown in a direct call; addData sorts them out beforehand.
std::vector<DataGridRow> flattenTreeNode(ComponentTag tag, const bridge::TreeNode& node)
{
    switch (tag) {
    case ComponentTag::nav:
    case ComponentTag::cnt:
        return signalRows(node);
    case ComponentTag::can:
        return outputRows(node, false);
    case ComponentTag::digitalOut:
    case ComponentTag::ao:
        return outputRows(node, true);
    default:
        return genericRows(node);
    }
}

} // namespace component_grid
