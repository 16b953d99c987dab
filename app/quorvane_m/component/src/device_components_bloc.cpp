/*
 * Loads the channels and function blocks of a device and publishes progress as states: loading,
 * then success or failure, and the initial state after a clear. add() passes get events to the
 * handleGet coroutine, while wake(), repeated by a timer, starts a get for the current device once
 * tree changes have been followed by a quiet period. m_inFlight and m_pendingRerun fold requests
 * repeated during a read into one rerun, and m_generation marks the newest request, so only its
 * result is emitted.
 */
#include "quorvane_m/component/device_components_bloc.h"

#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>

// Off unless asked for ("perf.debug=true").
Q_LOGGING_CATEGORY(lcPerf, "perf", QtInfoMsg)

namespace component {

namespace {
qint64 wholeMsBetween(common::WallTime then, common::WallTime now)
{
    // Cuts off to whole milliseconds: 1999 microseconds give 1.
    return std::chrono::duration_cast<std::chrono::microseconds>(now - then).count() / 1000;
}
} // namespace

int countNodes(const bridge::DeviceStructure& structure)
{
    return static_cast<int>(structure.functionBlocks.size() + structure.subDevices.size() +
                            structure.channels.size() + structure.device.size() +
                            structure.syncComponents.size());
}

DeviceComponentsBloc::DeviceComponentsBloc(connection::OpenDAQRepository& repository,
                                           common::Clock& clock, QObject* parent)
    : DeviceComponentsBloc(
          [&repository](QString deviceId) {
              return repository.getDeviceChannelsAndFunctionBlocks(std::move(deviceId));
          },
          repository.facade(), clock, parent)
{}

DeviceComponentsBloc::DeviceComponentsBloc(Read read, bridge::OpenDAQFlutter& treeEvents,
                                           common::Clock& clock, QObject* parent)
    : common::StateHolder<DeviceComponentsState>(DeviceComponentsInitialState{}, parent),
      m_read(std::move(read)), m_clock(clock)
{
    m_subscription = connect(&treeEvents, &bridge::OpenDAQFlutter::onTreeChanged, this,
                             [this](const bridge::DeviceStructure&) {
                                 m_changed = true;
                                 // Each change moves the time on, so the quiet period in wake
                                 // counts from the last one.
                                 m_changeTime = m_clock.now();
                             });
    wake();
}

DeviceComponentsBloc::~DeviceComponentsBloc()
{
    // Closing here, while the object is still of this class, lets a virtual call reach this
    // onClose.
    close();
}

void DeviceComponentsBloc::add(DeviceComponentsEvent event)
{
    if (isClosed())
        return;
    if (const auto* get = std::get_if<DeviceComponentsGetEvent>(&event))
        common::runDetached(handleGet(get->deviceId),
                            [](const std::exception_ptr& error) { shell::logError(error); });
    else
        handleClear();
}

// The id is taken by value, because the event it came from is gone once add returns, while the
// coroutine may still be waiting.
QCoro::Task<> DeviceComponentsBloc::handleGet(QString deviceId)
{
    if (m_inFlight.contains(deviceId)) {
        m_pendingRerun = deviceId;
        qDebug().noquote() << QStringLiteral("[perf] DeviceComponentsBloc.get device=%1 "
                                             "coalesced:inFlight")
                                  .arg(deviceId);
        qCDebug(lcPerf).noquote() << QStringLiteral(
                                         "instant DeviceComponentsBloc.get.coalesce deviceId=%1 "
                                         "reason=inFlight")
                                         .arg(deviceId);
        co_return;
    }
    m_pendingRerun.reset();
    // If A is being read as generation 1 and B starts as 2, A's result finds 1 unequal to 2 and is
    // dropped.
    const quint64 generation = ++m_generation;
    qCDebug(lcPerf).noquote()
        << QStringLiteral("begin DeviceComponentsBloc.get deviceId=%1").arg(deviceId);
    QElapsedTimer stopwatch;
    stopwatch.start();
    emitState(DeviceComponentsLoadingState{});
    m_inFlight.insert(deviceId);
    // Cleared before the read, so a change that arrives during it is remembered and can lead to
    // another get.
    m_changed = false;
    m_changeTime.reset();
    m_currentDeviceId = deviceId;

    QPointer<DeviceComponentsBloc> self(this);
    int nodes = 0;
    try {
        bridge::DeviceStructure structure = co_await m_read(deviceId);
        if (!self)
            co_return;
        if (generation == m_generation) {
            nodes = countNodes(structure);
            emitState(DeviceComponentsSuccessState{std::move(structure)});
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qDebug().noquote() << "DeviceComponentsBloc.get failed:" << error.what();
        if (generation == m_generation)
            emitState(DeviceComponentsFailureState{});
    } catch (...) {
        if (!self)
            co_return;
        if (generation == m_generation)
            emitState(DeviceComponentsFailureState{});
    }
    if (!self)
        co_return;
    // Must come before the rerun, which would otherwise find its own id in flight and be put off
    // again.
    m_inFlight.remove(deviceId);
    const qint64 elapsedMs = stopwatch.elapsed();
    qDebug().noquote() << QStringLiteral("[perf] DeviceComponentsBloc.get device=%1 took %2ms "
                                         "nodes=%3")
                              .arg(deviceId)
                              .arg(elapsedMs)
                              .arg(nodes);
    qCDebug(lcPerf).noquote() << QStringLiteral(
                                     "end DeviceComponentsBloc.get nodeCount=%1 elapsedMs=%2")
                                     .arg(nodes)
                                     .arg(elapsedMs);
    // A superseded read leaves the pending rerun to the newest one.
    if (generation != m_generation)
        co_return;
    if (m_pendingRerun) {
        const QString again = *std::exchange(m_pendingRerun, std::nullopt);
        if (!isClosed())
            add(DeviceComponentsGetEvent{again});
    }
}

void DeviceComponentsBloc::handleClear()
{
    m_currentDeviceId.clear();
    m_changed = false;
    m_changeTime.reset();
    m_inFlight.clear();
    m_pendingRerun.reset();
    // A read still running now holds an old generation, so its result cannot replace the initial
    // state.
    ++m_generation;
    emitState(DeviceComponentsInitialState{});
}

void DeviceComponentsBloc::wake()
{
    if (isClosed())
        return;
    const common::WallTime now = m_clock.now();
    if (m_changed && m_changeTime && wholeMsBetween(*m_changeTime, now) > kQuietPeriod.count() &&
        !m_starting && !m_inFlight.contains(m_currentDeviceId)) {
        m_starting = true;
        add(DeviceComponentsGetEvent{m_currentDeviceId});
        m_starting = false;
        m_changed = false;
    }
    // The timer is renewed on each pass, so the cycle ends once the bloc is closed.
    if (!isClosed())
        m_timer = m_clock.startTimer(kWakeInterval, [this] { wake(); });
}

void DeviceComponentsBloc::onClose()
{
    m_timer.reset();
    disconnect(m_subscription);
}

} // namespace component
