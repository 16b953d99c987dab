/*
 * Joins the system-monitor row to the rest of the app by starting, stopping and reloading one
 * cubit as the connection and the visible page change. Connecting stops the poll; success loads
 * the row stored for that serial number and starts the poll again; a disconnect stops it and
 * clears the signal selection. The row widget and the selection page both work on this cubit, so a
 * selection saved on the page reaches the row through it.
 */
#include "quorvane_m/system_monitor/system_monitor_feature.h"

#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/shell/bottom_navigation_page.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/system_monitor/monitor_row.h"
#include "quorvane_m/system_monitor/system_monitor_selection_page.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"

namespace system_monitor {

SystemMonitorFeature::SystemMonitorFeature(shell::QuorvaneMApp& app,
                                           connection::ConnectionFeature& connection)
    : m_connection(connection),
      m_cubit(connection.repository(), connection.devices(), app.localStorageRepository(),
              connection.signalsRepository())
{
    auto& connect = connection.connectBloc();
    connect.listen(&m_cubit, [this](const connection::ConnectState& state) {
        // The poll for the previous device ends before its selection is replaced in the success
        // branch.
        if (std::holds_alternative<connection::ConnectToDeviceLoadingState>(state)) {
            m_cubit.stop();
        } else if (const auto* success =
                       std::get_if<connection::ConnectToDeviceSuccessState>(&state)) {
            // A failed load is logged and goes no further, so the poll starts even then. Loading
            // has to come before the start, which lets the first tick work with the selection of
            // the new device.
            try {
                m_cubit.loadFromStorage(success->device.deviceSerialNumber.value_or(QString()));
            } catch (...) {
                shell::logError(std::current_exception());
            }
            m_cubit.start();
        }
    });
    QObject::connect(&connect, &connection::ConnectBloc::disconnected, &m_cubit, [this] {
        m_cubit.stop();
        m_cubit.clear();
    });
    auto& storage = app.localStorageRepository();
    // The hook captures the storage and not this feature, so it does not depend on how long the
    // feature lives.
    connection.discovery().addForgetHook(
        [&storage](const QString& serialNumber) { storage.removeSystemMonitorRow(serialNumber); });
    app.addMainPageHook([this](shell::BottomNavigationPage& page) { attach(page); });
    // Quitting: the latest-value poll stops before the device goes.
    app.shutDown().add(shell::ShutDownStage::stopPolling, &m_cubit, [this]() -> QCoro::Task<> {
        m_cubit.stop();
        co_return;
    });
}

SystemMonitorFeature::~SystemMonitorFeature()
{
    m_cubit.close();
}

std::unique_ptr<SystemMonitorFeature>
SystemMonitorFeature::install(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection)
{
    return std::make_unique<SystemMonitorFeature>(app, connection);
}

void SystemMonitorFeature::attach(shell::BottomNavigationPage& page)
{
    // A page change leaves the poll as it is while nothing is connected or a device is locked.
    // Otherwise the live and config pages start it and setups stops it; other pages change
    // nothing, so a poll that runs goes on there.
    QObject::connect(&page, &shell::BottomNavigationPage::pageShown, &m_cubit,
                     [this](shell::QvmNavigationPage shown) {
                         if (!m_connection.connectBloc().isConnected() ||
                             m_connection.devices().areAnyDevicesLocked())
                             return;
                         if (shown == shell::QvmNavigationPage::live ||
                             shown == shell::QvmNavigationPage::config)
                             m_cubit.start();
                         else if (shown == shell::QvmNavigationPage::setups)
                             m_cubit.stop();
                     });
}

QWidget* SystemMonitorFeature::createMonitorRow(QWidget* parent)
{
    // The row opens the page from its own place in the stacks.
    auto self = std::make_shared<QPointer<QWidget>>();
    // The callback needs the row, which does not exist until the constructor returns. It therefore
    // holds a shared QPointer that is filled in just below, and which turns null when the row is
    // deleted, so a late call opens nothing.
    auto* row = new MonitorRow(
        m_cubit,
        [this, self](QStringList signalIds, QStringList storingIds) {
            if (*self)
                openSelectionPage(*self, std::move(signalIds), std::move(storingIds));
        },
        parent);
    *self = row;
    return row;
}

void SystemMonitorFeature::openSelectionPage(QWidget* from, QStringList signalIds,
                                             QStringList storingIds)
{
    auto* stack = ui_kit::NavigationStack::rootOf(from);
    if (!stack)
        return;
    // The page lists what the catalogue's holder answers (asked by the opener and by the
    // page itself); without one it reads the catalogue.
    std::function<void()> requestSignals;
    // The request goes out before the page is built, so the answer may already be on its way when
    // the page appears.
    if (m_signalsBloc) {
        m_signalsBloc->add(signals_feature::GetSystemMonitorSignalsEvent{});
        requestSignals = [bloc = m_signalsBloc] {
            if (bloc)
                bloc->add(signals_feature::GetSystemMonitorSignalsEvent{});
        };
    }
    auto* page = new SystemMonitorSelectionPage(std::move(signalIds), std::move(storingIds),
                                                m_cubit, std::move(requestSignals));
    if (m_signalsBloc) {
        // A list the holder already has is shown at once; the listener below replaces it whenever
        // a newer one comes.
        if (const auto* listed =
                m_signalsBloc->stateAs<signals_feature::GetSystemMonitorSignalsSuccessState>())
            page->setSystemMonitorSignals(listed->signalList);
        m_signalsBloc->listen(page, [page](const signals_feature::SignalsState& state) {
            if (const auto* listed =
                    std::get_if<signals_feature::GetSystemMonitorSignalsSuccessState>(&state))
                page->setSystemMonitorSignals(listed->signalList);
        });
    } else {
        // Without a holder, requestSignals stays an empty function and the page gets this one
        // filtered list, taken from the catalogue as it is now.
        std::vector<common::SignalInfo> monitorSignals;
        for (const common::SignalInfo& signal : m_connection.signalsRepository().signalList()) {
            if (signal.isSystemMonitor)
                monitorSignals.push_back(signal);
        }
        page->setSystemMonitorSignals(std::move(monitorSignals));
    }
    // This function is no coroutine and cannot await the push, so the task runs detached and a
    // failure ends in the error log.
    common::runDetached(stack->push(page),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

} // namespace system_monitor
