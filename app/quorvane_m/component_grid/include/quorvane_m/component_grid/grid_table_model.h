#pragma once

// The table of the component grid as a model for Qt's views: column 0 is the
// row selection, column c the c-th shown column; the header row is the view's
// header. A delegate draws each cell by its kind, so no widget is made per cell.

#include "quorvane_m/component_grid/component_grid_bloc.h"
#include "quorvane_m/component_grid/component_grid_value_bloc.h"
#include "quorvane_m/component_grid/grid_bulk_edits.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace component_grid {

enum class CellKind
{
    empty,
    selection,
    attributeText,
    attributeSwitch,
    attributePending,
    setup,
    value,
    valueView,
    propertyObject,
    propertyText,
    propertySwitch,
    propertyCallable,
    propertyColor,
    inputConnected,
    inputEmpty,
};

enum GridRole
{
    KindRole = Qt::UserRole + 1,
    DimmedRole,
    GreyedRole,
    SwitchOnRole,
    EnabledRole,
    ColorRole,
    WarningRole,
};

struct GridModelInputs
{
    GridEditState* state = nullptr;
    const ComponentGridRepository* repository = nullptr;
    bool locked = false;
    bool disconnected = false;
    std::function<bool(const bridge::NodeProperty&)> isConstCallable;
    // The signal catalogue, read once per rebuild.
    std::function<const std::vector<common::SignalInfo>&()> catalogue;
};

// What a value cell shows, worked out when the cell is built.
struct ValueCellInfo
{
    QStringList signalIds;
    int decimals = 6;
    bool structured = false;
    QString signalName;
};

class GridTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit GridTableModel(GridModelInputs inputs, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // After a new grid, tag, selection of columns or flags.
    void rebuild(bool locked, bool disconnected);
    // Repaints the cells without rebuilding them (counters, selection, switches).
    void refresh();
    // A published value state: repaints the value cells only.
    void setValues(const GridValues& values, const GridStringValues& strings);

    QString columnName(int column) const;
    const DataGridRow* rowAt(int row) const;
    const DataGridCell* cellAt(const QModelIndex& index) const;
    const ValueCellInfo* valueInfo(int row, int column) const;
    QString liveText(int row, int column) const;
    std::optional<QString> liveString(int row, int column) const;
    // Where the view's value cells are: (row, column) of each.
    const std::vector<std::pair<int, int>>& valueCells() const { return m_valueCells; }
    bool locked() const { return m_inputs.locked; }
    bool disconnected() const { return m_inputs.disconnected; }
    bool propertyReadOnly(const bridge::NodeProperty& property) const;
    bool dimmed(const DataGridCell& cell) const;

private:
    // What a rebuild works out once per cell, so painting a cell looks
    // nothing up by name. The grid's rows live as long as the rebuild.
    struct CellEntry
    {
        const DataGridCell* cell = nullptr;
        // The kind without the parts that change between rebuilds (pending
        // writes, text values, the tag being switched).
        CellKind kind = CellKind::empty;
        const bridge::TreeNode* node = nullptr;
        bool dimmed = false;
        // The inactive-signal warning of an AI table's name cell.
        std::optional<QStringList> warnings;
        // What a value cell shows.
        ValueCellInfo value;
    };

    const CellEntry* entryAt(const QModelIndex& index) const;
    const DataGridCell* shownCell(const QModelIndex& index, const CellEntry*& entry) const;
    CellKind kindOf(const QModelIndex& index, const CellEntry& entry) const;
    CellEntry entryOf(const DataGridCell& cell,
                      const QHash<QString, const bridge::TreeNode*>& nodesById) const;

    GridModelInputs m_inputs;
    QStringList m_columns;
    // Columns named "value" in any case, emptied while another AI or Nav table loads.
    std::vector<bool> m_valueColumn;
    std::vector<std::vector<CellEntry>> m_cells;
    std::vector<std::pair<int, int>> m_valueCells;
    GridValues m_values;
    GridStringValues m_strings;
};

class GridCellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The header row: bold titles, the select-all box and the resize handles.
class GridHeaderView final : public QHeaderView
{
    Q_OBJECT

public:
    explicit GridHeaderView(QWidget* parent = nullptr);
    // The select-all state shown in section 0.
    void setSelectionCheck(int state);

Q_SIGNALS:
    void selectAllToggled();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_check = 0;
};

// The settings cell's orange cog, drawn once.
const QPixmap& cogPixmap();

} // namespace component_grid
