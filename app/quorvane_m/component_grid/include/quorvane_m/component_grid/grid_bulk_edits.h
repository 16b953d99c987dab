#pragma once

// Edits applied to every selected row of the grid: one write after another
// inside one begin/end update of the current device, with a progress count.

#include "quorvane_m/component_grid/data_grid.h"
#include "quorvane_m/component_grid/grid_services.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <qcoro/qcorotask.h>
#include <quorvanem/common/ordered_collections.h>

namespace connection {
class OpenDAQDeviceRepository;
}

namespace component_grid {

// The part of the grid's screen state the cells and the bulk edits share.
struct GridEditState
{
    DataGrid dataGrid = DataGrid::empty();
    ComponentTag selectedTag = ComponentTag::ai;
    common::OrderedSet<QString> selectedRowIds;
    QSet<QString> pendingNodeIds;
    int bulkTotal = 0;
    int bulkDone = 0;
};

// What the screen offers the bulk edits.
class GridEditHost
{
public:
    virtual ~GridEditHost() = default;
    virtual GridEditState& editState() = 0;
    // Whether the grid is still shown.
    virtual bool isGridShown() const = 0;
    virtual void rebuildTable() = 0;
    // A load of the selected tag.
    virtual void reloadGrid() = 0;
    virtual void showErrorNotice(const QString& text) = 0;
};

class GridBulkEdits : public QObject
{
    Q_OBJECT

public:
    GridBulkEdits(GridEditHost& host, GridDeviceCalls& calls,
                  connection::OpenDAQDeviceRepository& devices, QObject* parent = nullptr);

    QCoro::Task<> applyPropertyToSelectedRows(QString columnName, QString editedRowKey,
                                              QString valueText);
    QCoro::Task<> applyStringPropertyToSelectedRows(QString columnName, QString text,
                                                    bool autoIncrement);
    QCoro::Task<> applyBoolPropertyToSelectedRows(QString columnName, bool value);
    QCoro::Task<> applyColorToSelectedRows(QString columnName, QString editedRowKey, QColor color,
                                           bool distinct);
    QCoro::Task<> applyStringAttributeToSelectedRows(QString columnName, QString attributeName,
                                                     QString text, bool autoIncrement);
    // The "Active" switch of a selected row; `cellShown` tells whether the
    // switched cell is still on screen.
    QCoro::Task<> applyActiveToSelectedRows(QString columnName, QString attributeName, bool value,
                                            std::function<bool()> cellShown);

    // The current device's id, "/" without one.
    QString batchComponent() const;

private:
    struct Target
    {
        QString relativeId;
        QString name;
        QString globalId;
    };
    enum class Walk
    {
        selection,
        table,
    };
    std::vector<const DataGridRow*> rowsOf(Walk walk) const;
    void countAnswered();
    // The overlay's counters for a new operation, shown at once.
    void showBulkProgress(int total, int done);
    // The common course: begin update, each allowed write awaited in order,
    // end update (also before an error goes on).
    QCoro::Task<> writeInBatch(QString batch, std::size_t count, std::function<bool()> mayWrite,
                               std::function<QCoro::Task<>(std::size_t)> write,
                               std::function<void(std::size_t)> answered);
    // The string, bool, colour and attribute operations: the overlay at
    // `done` of `count + done`, each write while the grid is shown, every
    // answer counted, the counters reset on every exit.
    QCoro::Task<> writeWhileShown(std::size_t count, int done,
                                  std::function<QCoro::Task<>(std::size_t)> write);
    std::vector<Target> propertyTargets(Walk walk, const QString& columnName,
                                        const QString& skipKey, bool boolsOnly) const;

    GridEditHost& m_host;
    GridDeviceCalls& m_calls;
    connection::OpenDAQDeviceRepository& m_devices;
};

} // namespace component_grid
