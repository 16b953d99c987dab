#pragma once

// The live screens over the real views state holder and the connection's
// holders, without a bridge or device behind them: the device is set by hand.

#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/live_views/live_deps.h"
#include "quorvane_m/live_views/live_page_controller.h"
#include "quorvane_m/shell/settings_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "views_bench.h"

#include <QEvent>
#include <QPoint>
#include <QString>
#include <functional>
#include <set>

namespace live_views::testing {

struct LiveBench
{
    ViewsBench views;
    shell::SettingsCubit settings{views.appSettings, views.storage};
    connection::DeviceConnectionStatusChangeCubit status{views.service.facade(), views.devices};
    connection::DiscoveryRepository discovery{views.storage};
    connection::ConnectBloc connect{{views.service, views.devices, discovery, status, views.storage,
                                     views.appSettings, settings}};
    shell::UserRepository users;
    platform::ScriptedFileDialogs dialogs;
    LivePageController controller;

    LiveBench();
    LiveDeps deps();
    ViewsCubit& cubit() { return *views.cubit; }
    // A signed-in user holding exactly these permissions.
    void signInWith(std::set<shell::AppPermission> permissions);
    // `count` views, each holding one bar but the last when `lastEmpty`.
    void makeViews(int count, bool lastEmpty = false);
};

// A left-button press, move or release sent straight to the widget.
void mouse(QWidget& widget, QEvent::Type type, QPoint at);

// Drains posted events and timers of zero length.
void settle();
bool waitUntil(const std::function<bool()>& done, int milliseconds = 20000);

} // namespace live_views::testing
