/*
 * Saves, loads and deletes grids as JSON text in the preferences, with a separate entry for each
 * device id, serial number and component tag.
 */
#include "quorvane_m/component_grid/data_grid_storage.h"

#include <quorvanem/common/utf8.h>

namespace component_grid {

// A missing or empty entry gives nullopt, while a text with malformed header lists throws out of
// fromJson.
std::optional<DataGrid> readDataGrid(shell::LocalStorageRepository& storage,
                                     const QString& deviceId, const QString& serialNumber,
                                     ComponentTag tag)
{
    auto& preferences = storage.preferences();
    const auto text = preferences.getString(DataGrid::getKey(deviceId, serialNumber, tag));
    if (!text || text->isEmpty())
        return std::nullopt;
    return DataGrid::fromJson(common::parseJson(common::encodeUtf8(*text)));
}

bool writeDataGrid(shell::LocalStorageRepository& storage, const DataGrid& grid)
{
    auto& preferences = storage.preferences();
    const QString text = common::decodeUtf8(common::writeJson(grid.toJson()));
    preferences.setString(grid.key(), text);
    // Reading the entry back tells the caller whether the preferences now hold what was written.
    return preferences.getString(grid.key()) == text;
}

void deleteDataGrids(shell::LocalStorageRepository& storage, const QString& deviceId,
                     const QString& serialNumber)
{
    auto& preferences = storage.preferences();
    const QString deviceKey = DataGrid::getDeviceKey(deviceId, serialNumber);
    // Also finds entries of the same serial number under another device id: deleting "d1" with
    // "S7" removes "data_grid_d2_S7_AOComponentTag" too.
    const QString serialPart = QLatin1Char('_') + serialNumber + QLatin1Char('_');
    for (const auto& key : preferences.keys())
        if (key.startsWith(QStringLiteral("data_grid_")) &&
            (key.contains(deviceKey) || key.contains(serialPart)))
            preferences.remove(key);
}

} // namespace component_grid
