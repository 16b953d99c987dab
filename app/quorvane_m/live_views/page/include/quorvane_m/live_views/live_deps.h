#pragma once

// What the live tab's screens are built over: the views state holder, the
// connection's holders, the app settings and permissions, the signal picker's
// catalogue holder and the file dialogs, plus the slots other features fill.

#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvane_m/live_views/views_cubit.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace connection {
class ConnectBloc;
class DeviceConnectionStatusChangeCubit;
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection
namespace platform {
class FileDialogs;
}
namespace shell {
class AppSettingsRepository;
class LocalStorageRepository;
class SettingsCubit;
class UserRepository;
} // namespace shell
namespace signals_feature {
class SignalsBloc;
}

namespace live_views {

// The live display of an instrument record; null for a kind it cannot show.
using InstrumentViewFactory = std::function<instruments::ControlWidgetLiveState*(
    const instruments::ControlWidgetRecord& record, QWidget* parent)>;

struct LiveHooks
{
    InstrumentViewFactory instrumentView;
    // The system-monitor row above the pager, and its selection page for the
    // row's (signal ids, storing ids).
    std::function<QWidget*(QWidget* parent)> makeMonitorRow;
    std::function<void(QWidget* from)> openMonitorSelection;
    // The save-setup button of the view row.
    std::function<QWidget*(QWidget* parent)> makeSaveSetupButton;
    // The image row's gallery sheet: the chosen picture's path, or none.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* screen)> showImageGalleryBottomSheet;
};

struct LiveDeps
{
    ViewsCubit& views;
    connection::ConnectBloc& connect;
    connection::DeviceConnectionStatusChangeCubit& status;
    connection::OpenDAQDeviceRepository& devices;
    connection::OpenDAQRepository& repository;
    shell::SettingsCubit& settings;
    shell::AppSettingsRepository& appSettings;
    shell::LocalStorageRepository& storage;
    shell::UserRepository& users;
    signals_feature::SignalsBloc& signalsBloc;
    platform::FileDialogs& fileDialogs;
    LiveHooks hooks;
};

} // namespace live_views
