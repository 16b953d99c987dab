#pragma once

// The component grid's model: the channel kinds, one table per kind with its
// columns and cells, the rules that turn a channel's tree into rows, the
// full-text search and the stored layout (columns, widths, shown names).

#include <QString>
#include <memory>
#include <quorvanem/bridge/tree_node.h>
#include <quorvanem/common/json.h>
#include <quorvanem/common/ordered_collections.h>
#include <stdexcept>
#include <vector>

namespace component_grid {

enum class ComponentTag
{
    ai,
    can,
    nav,
    digitalOut,
    quorvaneDesk,
    ao,
    cnt,
    diPort,
    unknown,
};

// The class name the stored JSON and the storage keys hold ("AiComponentTag").
QString componentTagText(ComponentTag tag);
// Exact match of a class name; anything else is unknown.
ComponentTag componentTagFromString(const QString& text);

// Raised for the kinds whose channels cannot give rows or be loaded.
class UnimplementedError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct DataGridHeaderProperty
{
    QString name;
    double width = 150.0;
    bool enabled = true;
    bool visible = true;

    DataGridHeaderProperty copyWith(double newWidth) const
    {
        return {name, newWidth, enabled, visible};
    }
    common::Json toJson() const;

    friend bool operator==(const DataGridHeaderProperty& a, const DataGridHeaderProperty& b)
    {
        return a.name == b.name;
    }
};

struct DataGridCell
{
    QString componentId;
    QString columnName;
    std::shared_ptr<const bridge::NodeItem> item;

    // The search rule of one cell; `text` is already lower case.
    bool contains(const QString& text) const;
};

using DataGridRow = std::vector<DataGridCell>;
using VisibleHeaders = common::OrderedSet<QString>;

class DataGrid
{
public:
    DataGrid() = default;
    DataGrid(ComponentTag tag, QString deviceId, QString deviceSerialNumber, bool isEmpty,
             std::vector<DataGridHeaderProperty> headers, VisibleHeaders visibleHeaders,
             std::vector<DataGridRow> rows, std::vector<bridge::TreeNode> nodes);

    // The placeholder before the first load result.
    static DataGrid empty();
    // Same ids and tag, not empty, copies of the containers.
    DataGrid copyWith() const;

    // Format errors (a missing key, a value of another JSON type) raise common::JsonError.
    static DataGrid fromJson(const common::Json& object);
    common::Json toJson() const;

    static QString getKey(const QString& deviceId, const QString& serialNumber, ComponentTag tag);
    static QString getDeviceKey(const QString& deviceId, const QString& serialNumber);
    QString key() const { return getKey(deviceId, deviceSerialNumber, tag); }

    int getHeaderIndex(const QString& name) const;
    QStringList allColumnNames() const;

    // Rebuilds nodes and rows from the channels and appends missing columns.
    void addData(const std::vector<bridge::TreeNode>& channels);
    // A copy that keeps the rows with a shown cell that contains `text`.
    DataGrid fullTextSearch(const QString& text) const;

    ComponentTag tag = ComponentTag::unknown;
    QString deviceId;
    QString deviceSerialNumber;
    bool isEmpty = false;
    std::vector<DataGridHeaderProperty> headers;
    VisibleHeaders visibleHeaders;
    std::vector<DataGridRow> rows;
    std::vector<bridge::TreeNode> nodes;
};

// The rows one channel gives in a table of `tag`.
std::vector<DataGridRow> flattenTreeNode(ComponentTag tag, const bridge::TreeNode& node);

} // namespace component_grid
