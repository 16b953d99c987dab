#pragma once

// The app-wide connect and disconnect state holder. Events are handled one at
// a time; a connect first disconnects the current device, so that two
// devices are never left connected.

#include "quorvane_m/connection/call_chain.h"
#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/shell/bottom_navigation_page.h"
#include "quorvanem/common/state_holder.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace shell {
class AppSettingsRepository;
class LocalStorageRepository;
class SettingsCubit;
} // namespace shell

namespace connection {

class DeviceConnectionStatusChangeCubit;
class DiscoveryRepository;
class OpenDAQDeviceRepository;
class OpenDAQRepository;

struct ConnectToDeviceEvent
{
    // The device chosen from the list, or nothing for a typed string.
    std::optional<OpenDAQDevice> device;
    QString connectionString;
    ClientType clientType = ClientType::control;
    bool grouped = false;
    // The tab to open once connected.
    std::optional<shell::QvmNavigationPage> page;
};

struct DisconnectEvent
{};

// Without ==: every state reaches the screens.
struct ConnectInitialState
{};
struct ConnectToDeviceLoadingState
{
    QString connectionString;
};
struct ConnectToDeviceSuccessState
{
    OpenDAQDevice device;
};
struct ConnectToDeviceFailedState
{
    QString message;
    bridge::ConnectionError error = bridge::ConnectionError::undefined;
};
struct DisconnectLoadingState
{};
struct DisconnectSuccessState
{};
struct DisconnectFailedState
{
    QString message;
};
// Declared for the auto-retry of connections, which the app does not run.
struct CancelAutoRetryState
{};

using ConnectState =
    std::variant<ConnectInitialState, ConnectToDeviceLoadingState, ConnectToDeviceSuccessState,
                 ConnectToDeviceFailedState, DisconnectLoadingState, DisconnectSuccessState,
                 DisconnectFailedState, CancelAutoRetryState>;

// The notice text of a refused connect.
QString connectRefusalText(bridge::ConnectionError error, const QString& bridgeText = {});
// The same for a failure the bridge answered: its text form, which carries the
// plug-in's message, else the text of its error.
QString connectFailureText(const bridge::ConnectionFailure& failure);
// A bridge error's text without its class-name prefix ("OpenDAQ…Exception: ").
QString withoutExceptionPrefix(const QString& text);

class ConnectBloc : public common::StateHolder<ConnectState>
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kDisconnectLimit{15};
    static constexpr const char* kGroupEntryId = "/quorvanem";

    struct Dependencies
    {
        OpenDAQRepository& repository;
        OpenDAQDeviceRepository& devices;
        DiscoveryRepository& discovery;
        DeviceConnectionStatusChangeCubit& status;
        shell::LocalStorageRepository& storage;
        shell::AppSettingsRepository& appSettings;
        shell::SettingsCubit& settingsCubit;
    };

    explicit ConnectBloc(Dependencies dependencies, QObject* parent = nullptr);

    QCoro::Task<> add(ConnectToDeviceEvent event);
    QCoro::Task<> add(DisconnectEvent event);

    bool isConnected() const { return holds<ConnectToDeviceSuccessState>(); }
    // Opens a tab of the main page after a connect.
    void setPageOpener(std::function<void(shell::QvmNavigationPage)> opener)
    {
        m_openPage = std::move(opener);
    }
    void setDisconnectLimit(std::chrono::milliseconds limit) { m_disconnectLimit = limit; }
    // Reads the catalogue before a connect succeeds; without one the repository's
    // getSignals does. The signals layer gives its reload, so a connect reads it once.
    void setCatalogueLoader(std::function<QCoro::Task<>()> loader)
    {
        m_loadCatalogue = std::move(loader);
    }

    // Re-reads the members of the connected group.
    QCoro::Task<> refreshGroupMembers();
    // Quitting: the current device goes, waiting at most `limit`, with no state
    // and no disconnected signal; the error text when that failed.
    QCoro::Task<std::optional<QString>> disconnectOnQuit(std::chrono::milliseconds limit)
    {
        return disconnectCurrent(limit);
    }

Q_SIGNALS:
    // After a disconnect that succeeded.
    void disconnected();

private:
    QCoro::Task<> connectDevice(ConnectToDeviceEvent event);
    QCoro::Task<> disconnectDevice();
    // Disconnects the current device; the error text when that failed.
    QCoro::Task<std::optional<QString>> disconnectCurrent(std::chrono::milliseconds limit);
    void keepRefusedDevice();
    OpenDAQDevice mergedRecord(const bridge::ConnectionInfo& entry,
                               const ConnectToDeviceEvent& event);

    Dependencies m_deps;
    CallChain m_events;
    std::function<void(shell::QvmNavigationPage)> m_openPage;
    std::function<QCoro::Task<>()> m_loadCatalogue;
    std::chrono::milliseconds m_disconnectLimit = kDisconnectLimit;
};

} // namespace connection
