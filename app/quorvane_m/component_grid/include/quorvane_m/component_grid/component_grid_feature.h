#pragma once

// The component grid in the running app: one set of device calls over the
// bridge (sample requests through the signals layer's poll merger), the
// removal of a forgotten device's stored tables, and the grid for the page
// that embeds it.

#include "quorvane_m/component_grid/grid_services.h"

#include <QString>
#include <memory>

class QWidget;

namespace connection {
class ConnectionFeature;
}
namespace shell {
class LocalStorageRepository;
class QuorvaneMApp;
} // namespace shell
namespace signals_feature {
class PollMerger;
}

namespace component_grid {

class ComponentGrid;

class ComponentGridFeature
{
public:
    ComponentGridFeature(shell::LocalStorageRepository& storage,
                         connection::ConnectionFeature& connection,
                         signals_feature::PollMerger& merger);
    ~ComponentGridFeature();
    ComponentGridFeature(const ComponentGridFeature&) = delete;
    ComponentGridFeature& operator=(const ComponentGridFeature&) = delete;

    static std::unique_ptr<ComponentGridFeature> install(shell::QuorvaneMApp& app,
                                                         connection::ConnectionFeature& connection,
                                                         signals_feature::PollMerger& merger);

    // The grid of `componentId` (empty or "/quorvanem": the local root device);
    // `editors` come from the configuration pages and outlive the grid.
    ComponentGrid* createGrid(QWidget* parent, const QString& componentId, bool isDisconnected,
                              bool isViewOnly, GridEditors& editors);

    GridDeviceCalls& calls() { return *m_calls; }

private:
    shell::LocalStorageRepository& m_storage;
    connection::ConnectionFeature& m_connection;
    std::unique_ptr<GridDeviceCalls> m_calls;
};

} // namespace component_grid
