#pragma once

// Writes the connected device's app settings and tells the screens that
// follow them to rebuild.

#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvanem/common/state_holder.h"

#include <QString>
#include <qcoro/qcorotask.h>
#include <variant>

namespace shell {

// Without ==, so that every state reaches the screens, even one like the last.
struct SettingsInitialState
{};
struct SettingsWriteLoadingState
{};
struct SettingsWriteSuccessState
{};
struct SettingsWriteFailureState
{
    QString message;
};
struct SettingsReadLoadingState
{};
struct SettingsReadSuccessState
{};
struct SettingsReadFailureState
{
    QString message;
};

using SettingsState =
    std::variant<SettingsInitialState, SettingsWriteLoadingState, SettingsWriteSuccessState,
                 SettingsWriteFailureState, SettingsReadLoadingState, SettingsReadSuccessState,
                 SettingsReadFailureState>;

class SettingsCubit : public common::StateHolder<SettingsState>
{
public:
    SettingsCubit(AppSettingsRepository& settings, LocalStorageRepository& storage,
                  QObject* parent = nullptr);

    // Keeps the settings in memory and stores them under "appSettings_" + key.
    QCoro::Task<void> writeAppSettings(QString settingsKey, AppSettings settings);
    // Reads nothing: its states make everything that follows the settings rebuild.
    QCoro::Task<void> readAppSettings();

private:
    AppSettingsRepository& m_settings;
    LocalStorageRepository& m_storage;
};

} // namespace shell
