#pragma once

// The app-wide state holder of the system-monitor row: owns the row's
// repository, supplies its two fetch operations and turns each answer into a
// state. Its states define no ==, so every one reaches the listeners.

#include "quorvane_m/system_monitor/system_monitor_row_repository.h"
#include "quorvanem/common/state_holder.h"

#include <QStringList>
#include <variant>

namespace connection {
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection

namespace system_monitor {

struct SystemMonitorRowInitialState
{};
struct SystemMonitorRowAddingDataState
{};
struct SystemMonitorRowDataAddedState
{
    bridge::LatestSignalValueMap values;
};
struct SystemMonitorRowStoringDataAddedState
{
    bridge::SystemStoringStatus status;
};
struct SystemMonitorRowAddSignalState
{};
struct SystemMonitorRowRemoveSignalState
{};

using SystemMonitorRowState =
    std::variant<SystemMonitorRowInitialState, SystemMonitorRowAddingDataState,
                 SystemMonitorRowDataAddedState, SystemMonitorRowStoringDataAddedState,
                 SystemMonitorRowAddSignalState, SystemMonitorRowRemoveSignalState>;

class SystemMonitorRowCubit : public common::StateHolder<SystemMonitorRowState>
{
    Q_OBJECT

public:
    // Over the app's repositories: the latest values of every system-monitor
    // signal and the current device's storing status.
    SystemMonitorRowCubit(connection::OpenDAQRepository& repository,
                          connection::OpenDAQDeviceRepository& devices,
                          shell::LocalStorageRepository& storage,
                          const signals_feature::SignalsRepository& signalsRepository,
                          common::Clock& clock = common::SystemClock::instance(),
                          QObject* parent = nullptr);
    // Over given fetch operations.
    SystemMonitorRowCubit(SystemMonitorRowRepository::FetchLatestValues fetchLatestValues,
                          SystemMonitorRowRepository::FetchStoringStatus fetchStoringStatus,
                          shell::LocalStorageRepository& storage,
                          const signals_feature::SignalsRepository& signalsRepository,
                          common::Clock& clock = common::SystemClock::instance(),
                          QObject* parent = nullptr);
    ~SystemMonitorRowCubit() override;

    SystemMonitorRowRepository& systemMonitorRowRepository() { return m_repository; }
    const signals_feature::SignalsRepository& signalsRepository() const
    {
        return m_signalsRepository;
    }

    void start();
    void stop();
    void clear();
    // Empties both selections and reads the stored row of that serial number.
    void loadFromStorage(const QString& serialNumber);

    // The selection page's save: every held id removed, then the storing ids
    // and the signal ids added, with one row write and one state per id.
    void saveSelection(const QStringList& signalIds, const QStringList& storingIds);
    // Whether a selection was loaded for a device (the stored row's key needs it).
    bool hasDevice() const { return m_repository.deviceSerialNumber.has_value(); }

    // The debug line of a failed storing request.
    static QString storingErrorText(const QString& error);

protected:
    void onClose() override;

private:
    void writeRow();

    shell::LocalStorageRepository& m_storage;
    const signals_feature::SignalsRepository& m_signalsRepository;
    SystemMonitorRowRepository m_repository;
};

} // namespace system_monitor
