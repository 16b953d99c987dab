#pragma once

// The stored layouts of the component grid in the app's preferences, beside
// the shell's own records: one JSON text per table under DataGrid::key.

#include "quorvane_m/component_grid/data_grid.h"

#include <optional>
#include <quorvane_m/shell/local_storage_repository.h>

namespace component_grid {

// Nothing when the key is absent or holds no text; a text that does not decode
// or has the wrong form raises common::JsonError.
std::optional<DataGrid> readDataGrid(shell::LocalStorageRepository& storage,
                                     const QString& deviceId, const QString& serialNumber,
                                     ComponentTag tag);
// Replaces the text under the grid's key; answers the store's success.
bool writeDataGrid(shell::LocalStorageRepository& storage, const DataGrid& grid);
// Every "data_grid_" key of the device, also those stored under a group's
// joined member ids (they hold "_<serial>_").
void deleteDataGrids(shell::LocalStorageRepository& storage, const QString& deviceId,
                     const QString& serialNumber);

} // namespace component_grid
