#pragma once

// The system-monitor row of the running app: the one cubit, driven by the
// connection's states and the main page's tabs, and the opener of its
// selection page.

#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/system_monitor/system_monitor_row_cubit.h"

#include <QPointer>
#include <QStringList>
#include <memory>

namespace shell {
class BottomNavigationPage;
class QuorvaneMApp;
} // namespace shell
namespace connection {
class ConnectionFeature;
}

namespace system_monitor {

class SystemMonitorFeature
{
public:
    SystemMonitorFeature(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection);
    ~SystemMonitorFeature();
    SystemMonitorFeature(const SystemMonitorFeature&) = delete;
    SystemMonitorFeature& operator=(const SystemMonitorFeature&) = delete;

    static std::unique_ptr<SystemMonitorFeature> install(shell::QuorvaneMApp& app,
                                                         connection::ConnectionFeature& connection);

    SystemMonitorRowCubit& cubit() { return m_cubit; }
    // The row for the live page, opening the selection page on a tap.
    QWidget* createMonitorRow(QWidget* parent);
    // The catalogue's holder, which lists the system-monitor signals for the
    // selection page; without one the page reads the catalogue as it stands.
    void setSignalsBloc(signals_feature::SignalsBloc* bloc) { m_signalsBloc = bloc; }
    // Pushes the selection page onto the stack of `from`.
    void openSelectionPage(QWidget* from, QStringList signalIds, QStringList storingIds);

private:
    void attach(shell::BottomNavigationPage& page);

    connection::ConnectionFeature& m_connection;
    SystemMonitorRowCubit m_cubit;
    QPointer<signals_feature::SignalsBloc> m_signalsBloc;
};

} // namespace system_monitor
