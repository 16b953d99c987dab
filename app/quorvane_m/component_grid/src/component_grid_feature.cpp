/*
 * Connects the component grid to the rest of the application: it builds the device calls from the
 * connection's repository and the poll merger, and shares them between the grids it creates and
 * the hook that deletes stored grids when a device is forgotten. The feature must outlive its
 * grids, which hold references to those calls.
 */
#include "quorvane_m/component_grid/component_grid_feature.h"

#include "quorvane_m/component_grid/component_grid.h"
#include "quorvane_m/component_grid/component_grid_bloc.h"

#include <quorvane_m/connection/connection_feature.h>
#include <quorvane_m/shell/quorvane_m_app.h>

namespace component_grid {

ComponentGridFeature::ComponentGridFeature(shell::LocalStorageRepository& storage,
                                           connection::ConnectionFeature& connection,
                                           signals_feature::PollMerger& merger)
    : m_storage(storage), m_connection(connection),
      m_calls(repositoryGridCalls(connection.repository(), merger))
{
    // The hook takes a reference to *m_calls, so it can be added only after the initializer list
    // has built that object.
    addGridForgetHook(connection.discovery(), *m_calls, storage, connection.devices());
}

ComponentGridFeature::~ComponentGridFeature() = default;

std::unique_ptr<ComponentGridFeature>
ComponentGridFeature::install(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection,
                              signals_feature::PollMerger& merger)
{
    return std::make_unique<ComponentGridFeature>(app.localStorageRepository(), connection, merger);
}

ComponentGrid* ComponentGridFeature::createGrid(QWidget* parent, const QString& componentId,
                                                bool isDisconnected, bool isViewOnly,
                                                GridEditors& editors)
{
    // The page hands the local root device over as "/quorvanem"; the grid takes it as empty.
    const QString id = componentId == QStringLiteral("/quorvanem") ? QString() : componentId;
    auto& signalStore = m_connection.signalsRepository();
    // The lambda returns the repository's current list on each call, so a grid sees signals that
    // were added after its creation.
    ComponentGridDeps deps{*m_calls, m_storage, m_connection.devices(),
                           [&signalStore]() -> const std::vector<common::SignalInfo>& {
                               return signalStore.signalList();
                           },
                           editors};
    return new ComponentGrid(std::move(deps), id, isDisconnected, isViewOnly, parent);
}

} // namespace component_grid
