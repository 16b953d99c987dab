#pragma once

// The overview table of a connected device's channels, one table per tag:
// toolbar (device chooser, tag switch, search, column chooser), the table with
// its header row and first columns pinned, live values of the visible value
// cells, in-place edits and edits of all selected rows.

#include "quorvane_m/component_grid/component_grid_bloc.h"
#include "quorvane_m/component_grid/component_grid_value_bloc.h"
#include "quorvane_m/component_grid/grid_bulk_edits.h"
#include "quorvane_m/component_grid/grid_services.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace component_grid {

class GridTableModel;
class GridHeaderView;
class BulkOverlay;

struct ComponentGridDeps
{
    GridDeviceCalls& calls;
    shell::LocalStorageRepository& storage;
    connection::OpenDAQDeviceRepository& devices;
    // The signal catalogue (SignalsRepository's list), read when needed; the
    // list must outlive the grid.
    ComponentGridValueBloc::Catalogue catalogue;
    GridEditors& editors;
    common::Clock& clock = common::SystemClock::instance();
};

class ComponentGrid final : public QWidget, private GridEditHost
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds searchDebounceDuration{200};

    // componentId: the device's global id, empty for the local root device.
    ComponentGrid(ComponentGridDeps deps, QString componentId, bool isDisconnected, bool isViewOnly,
                  QWidget* parent = nullptr);
    ~ComponentGrid() override;

    void setDisconnected(bool disconnected);
    // The app's device structure finished loading: reload, keeping the scroll.
    void deviceComponentsLoaded();

    // What the toolbar's device chooser shows.
    QString deviceText() const;
    bool isLocked() const;
    void chooseTag(ComponentTag tag);
    void setSearchText(const QString& text);
    void openColumnDialog();
    void openDeviceDialog();
    // A tap on a cell of the model (data rows from 0, column 0 the selection).
    QCoro::Task<> tapCell(int row, int column);
    void toggleSelectAll();
    // A drag of a column's resize handle by `delta` pixels.
    void dragColumnBy(int column, double delta);
    // Recomputes the visible fraction of every value cell.
    void updateValueVisibility();

    ComponentGridBloc& gridBloc() { return *m_gridBloc; }
    ComponentGridValueBloc& valueBloc() { return *m_valueBloc; }
    ComponentGridRepository& repository() { return m_repository; }
    GridEditState& editState() override { return m_state; }
    GridBulkEdits& bulkEdits() { return *m_bulk; }
    GridTableModel& model() { return *m_model; }
    QTableView& table() { return *m_table; }
    QTableView& pinnedTable() { return *m_pinned; }
    int pinnedColumns() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isGridShown() const override { return true; }
    void rebuildTable() override;
    void reloadGrid() override;
    void showErrorNotice(const QString& text) override;

    void buildScreen();
    void applyGridState(const ComponentGridState& state);
    void showTable();
    void refreshToolbar();
    void applyColumnWidths();
    void placePinned();
    void onSectionResized(int logical, int oldSize, int newSize);
    void loadAgain(bool restoreScroll);
    bool rowSelected(const QString& key) const;
    QCoro::Task<> editProperty(QString columnName, QString key, DataGridCell cell);
    QCoro::Task<> runCallableCell(QString componentId, bridge::NodeProperty property);
    QCoro::Task<> pickColor(QString columnName, QString key, DataGridCell cell);
    QCoro::Task<> toggleActive(QString columnName, QString key, bridge::NodeAttribute attribute);
    QCoro::Task<> editAttribute(QString columnName, QString key, bridge::NodeAttribute attribute);
    QCoro::Task<> editInputPort(DataGridCell cell);

    ComponentGridDeps m_deps;
    QString m_componentId;
    bool m_isDisconnected;
    bool m_isViewOnly;
    ComponentGridRepository m_repository;
    GridEditState m_state;
    ComponentGridValueBloc* m_valueBloc = nullptr;
    ComponentGridBloc* m_gridBloc = nullptr;
    std::unique_ptr<ComponentWatch> m_componentWatch;
    GridBulkEdits* m_bulk = nullptr;
    std::unique_ptr<common::ClockTimer> m_searchDebounce;
    bool m_filtered = false;
    int m_savedHorizontalOffset = 0;
    int m_savedVerticalOffset = 0;
    bool m_restoreScroll = false;
    bool m_applyingWidths = false;
    // Value cells whose signal is subscribed, by visibility key.
    QHash<QString, QString> m_trackedCells;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_failure = nullptr;
    QWidget* m_main = nullptr;
    QPushButton* m_deviceButton = nullptr;
    QWidget* m_segments = nullptr;
    std::vector<QPushButton*> m_segmentButtons;
    QLineEdit* m_search = nullptr;
    QPushButton* m_columnsButton = nullptr;
    QStackedWidget* m_area = nullptr;
    QWidget* m_tableBox = nullptr;
    GridTableModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QTableView* m_pinned = nullptr;
    GridHeaderView* m_header = nullptr;
    GridHeaderView* m_pinnedHeader = nullptr;
    BulkOverlay* m_overlay = nullptr;
};

} // namespace component_grid
