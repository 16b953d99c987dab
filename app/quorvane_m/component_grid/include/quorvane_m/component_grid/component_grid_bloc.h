#pragma once

// Loads, filters, saves and deletes the component grid's tables of the
// connected device. The table screen makes one holder with one repository;
// the device list's removal makes a short-lived one for the delete.

#include "quorvane_m/component_grid/data_grid.h"
#include "quorvane_m/component_grid/grid_services.h"

#include <QMap>
#include <chrono>
#include <cstdint>
#include <optional>
#include <quorvanem/common/clock.h>
#include <quorvanem/common/ordered_collections.h>
#include <quorvanem/common/state_holder.h>
#include <variant>

namespace connection {
class DiscoveryRepository;
class OpenDAQDeviceRepository;
} // namespace connection
namespace shell {
class LocalStorageRepository;
}

namespace component_grid {

// The grid's shared state, read by the screen after each state.
struct ComponentGridRepository
{
    explicit ComponentGridRepository(QMap<QString, QString> subDevices = {})
        : subDevices(std::move(subDevices))
    {}

    DataGrid dataGrid = DataGrid::empty();
    // Channel global id -> global ids of its signals.
    QMap<QString, QStringList> channelSignals;
    std::vector<ComponentTag> tags;
    // Group-member id -> name.
    QMap<QString, QString> subDevices;
    // The chosen group members; empty: the whole device.
    common::OrderedSet<QString> globalIds;
};

struct ComponentGridInitialState
{};
struct ComponentGridLoadLoadingState
{};
struct ComponentGridLoadSuccessState
{};
struct ComponentGridLoadFailureState
{
    QString message;
};
struct ComponentGridFullTextFilterState
{
    DataGrid dataGrid;
};

using ComponentGridState =
    std::variant<ComponentGridInitialState, ComponentGridLoadLoadingState,
                 ComponentGridLoadSuccessState, ComponentGridLoadFailureState,
                 ComponentGridFullTextFilterState>;

// The device's tag text of a kind ("AI"); none for the unknown kind.
std::optional<QString> deviceTagText(ComponentTag tag);
// The kind of a device tag text, compared exactly.
std::optional<ComponentTag> tagOfDeviceText(const QString& text);
// The kind-specific default columns ("Setup" and "Name" come in front).
const QStringList& defaultHeaders(ComponentTag tag);

class ComponentGridBloc final : public common::StateHolder<ComponentGridState>
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds saveDebounce{200};

    ComponentGridBloc(GridDeviceCalls& calls, shell::LocalStorageRepository& storage,
                      ComponentGridRepository& repository,
                      connection::OpenDAQDeviceRepository& devices,
                      common::Clock& clock = common::SystemClock::instance(),
                      QObject* parent = nullptr);
    ~ComponentGridBloc() override;

    // ComponentGridLoadEvent. Completes when the load has ended; a later load
    // takes over and this one stops at its next wait without a trace.
    QCoro::Task<> load(ComponentTag tag);
    // ComponentGridFullTextFilterEvent (the sender lowers the text).
    void filter(const std::optional<QString>& text);
    // ComponentGridSetGlobalIdsEvent.
    void setGlobalIds(const common::OrderedSet<QString>& ids);
    // ComponentGridSaveEvent: one write 200 ms after the last of a burst.
    void save();
    // ComponentGridDeleteEvent.
    void deleteGrids(const QString& deviceId, const QString& deviceSerialNumber);

    ComponentGridRepository& repository() { return m_repository; }

protected:
    void onClose() override;

private:
    QCoro::Task<> runLoad(ComponentTag tag, std::uint64_t generation);

    GridDeviceCalls& m_calls;
    shell::LocalStorageRepository& m_storage;
    ComponentGridRepository& m_repository;
    connection::OpenDAQDeviceRepository& m_devices;
    common::Clock& m_clock;
    std::unique_ptr<common::ClockTimer> m_saveTimer;
    std::uint64_t m_loadGeneration = 0;
};

// When the device list forgets a device, a short-lived holder deletes the
// device's stored tables.
void addGridForgetHook(connection::DiscoveryRepository& discovery, GridDeviceCalls& calls,
                       shell::LocalStorageRepository& storage,
                       connection::OpenDAQDeviceRepository& devices);

} // namespace component_grid
