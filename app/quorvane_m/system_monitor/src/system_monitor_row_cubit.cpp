/*
 * Publishes the state of the system-monitor row and steers the repository that polls for it.
 * Answers from the repository become states, a device's stored selection is loaded into it, and
 * changes to the selection are written back. One constructor builds the two fetch operations from
 * the device repositories and passes them to the other, which takes them ready-made and does the
 * wiring. The selection and the serial number live in the repository, so what is stored is
 * whatever they hold when a queued write runs.
 */
#include "quorvane_m/system_monitor/system_monitor_row_cubit.h"

#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"

#include <QDebug>

namespace system_monitor {

namespace {

bridge::SystemStoringStatus unavailableStatus()
{
    return {bridge::StoringStatus::unavailable, {}};
}

// The operation keeps a reference, so the OpenDAQ repository has to outlive any fetch that is
// still running.
SystemMonitorRowRepository::FetchLatestValues
latestValuesOf(connection::OpenDAQRepository& repository)
{
    // Every system-monitor signal, not only the selected ones: the memory
    // total divides the memory values even when it is not shown.
    return
        [&repository](QStringList,
                      QStringList all) -> QCoro::Task<std::optional<bridge::LatestSignalValueMap>> {
            auto fetched = repository.facade().getMultipleLatestSignalValue(std::move(all));
            co_return co_await std::move(fetched);
        };
}

// A failure does not leave this operation as an exception: it is logged and answered with the
// unavailable status, so waiting callers still get an answer. Both repositories are held by
// reference and must outlive it.
SystemMonitorRowRepository::FetchStoringStatus
storingStatusOf(connection::OpenDAQRepository& repository,
                connection::OpenDAQDeviceRepository& devices)
{
    return [&repository, &devices]() -> QCoro::Task<bridge::SystemStoringStatus> {
        QString failure;
        try {
            const auto device = devices.device();
            // Caught just below, so a missing device takes the same way out as a failed request.
            if (!device || !device->id)
                throw std::runtime_error("No device is connected");
            auto fetched = repository.facade().getStoringStatus(*device->id);
            co_return co_await std::move(fetched);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        qDebug().noquote() << SystemMonitorRowCubit::storingErrorText(failure);
        co_return unavailableStatus();
    };
}

} // namespace

QString SystemMonitorRowCubit::storingErrorText(const QString& error)
{
    return QStringLiteral("Error getting storing status: ") + error;
}

SystemMonitorRowCubit::SystemMonitorRowCubit(
    connection::OpenDAQRepository& repository, connection::OpenDAQDeviceRepository& devices,
    shell::LocalStorageRepository& storage,
    const signals_feature::SignalsRepository& signalsRepository, common::Clock& clock,
    QObject* parent)
    : SystemMonitorRowCubit(latestValuesOf(repository), storingStatusOf(repository, devices),
                            storage, signalsRepository, clock, parent)
{}

SystemMonitorRowCubit::SystemMonitorRowCubit(
    SystemMonitorRowRepository::FetchLatestValues fetchLatestValues,
    SystemMonitorRowRepository::FetchStoringStatus fetchStoringStatus,
    shell::LocalStorageRepository& storage,
    const signals_feature::SignalsRepository& signalsRepository, common::Clock& clock,
    QObject* parent)
    : common::StateHolder<SystemMonitorRowState>(SystemMonitorRowInitialState{}, parent),
      m_storage(storage), m_signalsRepository(signalsRepository),
      m_repository(std::move(fetchLatestValues), std::move(fetchStoringStatus), signalsRepository,
                   clock)
{
    // These connections come after m_repository is built and before anything can start its timer,
    // so no answer is missed.
    connect(&m_repository, &SystemMonitorRowRepository::latestValuesArrived, this,
            [this](const bridge::LatestSignalValueMap& values) {
                emitState(SystemMonitorRowDataAddedState{values});
            });
    connect(&m_repository, &SystemMonitorRowRepository::storingStatusArrived, this,
            [this](const bridge::SystemStoringStatus& status) {
                emitState(SystemMonitorRowStoringDataAddedState{status});
            });
}

SystemMonitorRowCubit::~SystemMonitorRowCubit()
{
    m_repository.dispose();
}

// Emits the adding state and then an empty data state before polling. The repository schedules a
// tick instead of fetching at once, so the first values come no sooner than one poll interval
// later.
void SystemMonitorRowCubit::start()
{
    emitState(SystemMonitorRowAddingDataState{});
    emitState(SystemMonitorRowDataAddedState{});
    m_repository.startTimer();
}

void SystemMonitorRowCubit::stop()
{
    m_repository.stopTimer();
}

// The poll is not stopped here; SystemMonitorFeature calls stop first when the device disconnects.
void SystemMonitorRowCubit::clear()
{
    m_repository.clearSignalIdList();
    emitState(SystemMonitorRowAddingDataState{});
    emitState(SystemMonitorRowDataAddedState{});
}

// Replaces the held selection with the stored one and remembers the serial number, under which
// later saves are written. No state is emitted here; the feature calls start right after, which
// does that.
void SystemMonitorRowCubit::loadFromStorage(const QString& serialNumber)
{
    m_repository.clearSignalIdList();
    // The storing ids go too: they belong to the previous device and would be
    // written into this device's row at the next save.
    m_repository.storingIds.clear();
    const shell::SystemMonitorRowRecord stored = m_storage.readSystemMonitorRow(serialNumber);
    m_repository.deviceSerialNumber = serialNumber;
    for (const QString& id : stored.signalIds)
        m_repository.addSignalId(id);
    for (const QString& id : stored.storingIds)
        m_repository.addStoringId(id);
}

// The cubit is the context of the queued call, so Qt drops the call if the cubit is destroyed
// first.
void SystemMonitorRowCubit::writeRow()
{
    // Not waited for: the write reads the selection when it runs, so the
    // writes of one save all store its final selection.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Until a device's row has been loaded there is no serial number to store under, and
            // the selection stays in memory.
            if (!m_repository.deviceSerialNumber)
                return;
            // An exception must not escape from a queued call into the event loop, so it ends in
            // the log.
            try {
                m_storage.writeSystemMonitorRow(m_repository.record());
            } catch (...) {
                shell::logError(std::current_exception());
            }
        },
        Qt::QueuedConnection);
}

// Removes the whole held selection and then adds the new one, with a queued write and a state for
// each step. Going from signal a and block s to signals a and b takes two removals and two
// additions; the four writes run later and all store a and b. If both the old and the new
// selection are empty, nothing is written or emitted.
void SystemMonitorRowCubit::saveSelection(const QStringList& signalIds,
                                          const QStringList& storingIds)
{
    // A copy, because removeSignalId erases from the very container that would otherwise be
    // walked.
    const auto heldSignals = m_repository.signalIds;
    for (const QString& id : heldSignals) {
        m_repository.removeSignalId(id);
        writeRow();
        emitState(SystemMonitorRowRemoveSignalState{});
    }
    // Copied after the signals are gone, since removeSignalId erases the same id from the storing
    // ids too.
    const auto heldStoring = m_repository.storingIds;
    for (const QString& id : heldStoring) {
        m_repository.removeStoringId(id);
        writeRow();
        emitState(SystemMonitorRowRemoveSignalState{});
    }
    for (const QString& id : storingIds) {
        m_repository.addStoringId(id);
        writeRow();
        emitState(SystemMonitorRowAddSignalState{});
    }
    for (const QString& id : signalIds) {
        m_repository.addSignalId(id);
        writeRow();
        emitState(SystemMonitorRowAddSignalState{});
    }
}

// The destructor disposes as well. A second dispose changes nothing: the timer is already gone and
// the flag already set.
void SystemMonitorRowCubit::onClose()
{
    m_repository.dispose();
}

} // namespace system_monitor
