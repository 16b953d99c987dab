/*
 * Stores app settings and publishes the progress as states. The shared repository gets the new
 * values before storage is tried, so they hold in memory even if storing fails.
 */
#include "quorvane_m/shell/settings_cubit.h"

namespace shell {

SettingsCubit::SettingsCubit(AppSettingsRepository& settings, LocalStorageRepository& storage,
                             QObject* parent)
    : StateHolder(SettingsInitialState{}, parent), m_settings(settings), m_storage(storage)
{}

QCoro::Task<void> SettingsCubit::writeAppSettings(QString settingsKey, AppSettings settings)
{
    emitState(SettingsWriteLoadingState{});
    m_settings.appSettings = settings;
    try {
        // Storage can fail by returning false or by throwing a std::exception; both become a
        // failure state, which ends the loading state.
        if (m_storage.writeAppSettings(settingsKey, settings))
            emitState(SettingsWriteSuccessState{});
        else
            emitState(SettingsWriteFailureState{"The app settings could not be stored"});
    } catch (const std::exception& error) {
        emitState(SettingsWriteFailureState{QString::fromUtf8(error.what())});
    }
    co_return;
}

QCoro::Task<void> SettingsCubit::readAppSettings()
{
    emitState(SettingsReadLoadingState{});
    emitState(SettingsReadSuccessState{});
    co_return;
}

} // namespace shell
