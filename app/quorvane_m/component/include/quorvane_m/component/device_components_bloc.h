#pragma once

// The structure of one device (channels, function blocks, sub-devices, sync
// components), for the whole run. Requests are handled concurrently, with
// three guards in place of a queue: at most one read per device id (later
// requests for it collapse into one re-run), only the newest request or
// clear may emit, and a re-run is dropped when a newer request is accepted.
// Tree changes are re-read once they have been quiet for more than 500 ms.

#include "quorvanem/bridge/device_events.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/common/state_holder.h"

#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace bridge {
class OpenDAQFlutter;
}
namespace connection {
class OpenDAQRepository;
}

// Trace instants and tasks of slow device reads.
Q_DECLARE_LOGGING_CATEGORY(lcPerf)

namespace component {

struct DeviceComponentsGetEvent
{
    // Empty: the device of the current connection.
    QString deviceId;
};
struct DeviceComponentsClearEvent
{};
using DeviceComponentsEvent = std::variant<DeviceComponentsGetEvent, DeviceComponentsClearEvent>;

// Without ==: every emission reaches the listeners.
struct DeviceComponentsInitialState
{};
struct DeviceComponentsLoadingState
{};
struct DeviceComponentsSuccessState
{
    bridge::DeviceStructure structure;
};
struct DeviceComponentsFailureState
{};
using DeviceComponentsState =
    std::variant<DeviceComponentsInitialState, DeviceComponentsLoadingState,
                 DeviceComponentsSuccessState, DeviceComponentsFailureState>;

// The entries of the five id-to-name maps.
int countNodes(const bridge::DeviceStructure& structure);

class DeviceComponentsBloc final : public common::StateHolder<DeviceComponentsState>
{
    Q_OBJECT

public:
    using Read = std::function<QCoro::Task<bridge::DeviceStructure>(QString deviceId)>;

    static constexpr std::chrono::milliseconds kWakeInterval{1000};
    static constexpr std::chrono::milliseconds kQuietPeriod{500};

    explicit DeviceComponentsBloc(connection::OpenDAQRepository& repository,
                                  common::Clock& clock = common::SystemClock::instance(),
                                  QObject* parent = nullptr);
    DeviceComponentsBloc(Read read, bridge::OpenDAQFlutter& treeEvents,
                         common::Clock& clock = common::SystemClock::instance(),
                         QObject* parent = nullptr);
    ~DeviceComponentsBloc() override;

    // Starts the event's handler; it runs on while later events are handled.
    void add(DeviceComponentsEvent event);

    // The device id of the last accepted request; empty after a clear.
    const QString& currentDeviceId() const { return m_currentDeviceId; }
    bool isChanged() const { return m_changed; }
    bool isInFlight(const QString& deviceId) const { return m_inFlight.contains(deviceId); }
    std::optional<QString> pendingRerun() const { return m_pendingRerun; }
    quint64 generation() const { return m_generation; }

protected:
    void onClose() override;

private:
    QCoro::Task<> handleGet(QString deviceId);
    void handleClear();
    void wake();

    Read m_read;
    common::Clock& m_clock;
    QString m_currentDeviceId;
    bool m_changed = true;
    std::optional<common::WallTime> m_changeTime;
    bool m_starting = false;
    QSet<QString> m_inFlight;
    quint64 m_generation = 0;
    std::optional<QString> m_pendingRerun;
    std::unique_ptr<common::ClockTimer> m_timer;
    QMetaObject::Connection m_subscription;
};

} // namespace component
