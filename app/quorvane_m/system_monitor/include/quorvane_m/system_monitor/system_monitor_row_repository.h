#pragma once

// The system-monitor row's selection of one device, its 1 s poll and the two
// streams the poll feeds (latest values, storing status).

#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvanem/bridge/signal_values.h"
#include "quorvanem/bridge/storing_status.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/common/ordered_collections.h"

#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace signals_feature {
class SignalsRepository;
}

namespace system_monitor {

// When a ratio r is drawn red against a threshold t; NaN is never red.
enum class CompareType
{
    lessThan,
    lessThanOrEqual,
    greaterThan,
    greaterThanOrEqual,
    equal,
    none,
};

struct ChannelCompare
{
    QRegularExpression pattern;
    CompareType type = CompareType::none;
    std::optional<double> threshold;
};

// The ten entries in the order they are tried; the first match decides.
const std::vector<ChannelCompare>& monitorChannelCompareType();
// The entry for a signal id, or null when no pattern matches anywhere in it.
const ChannelCompare* compareEntryFor(const QString& signalId);
bool compareHolds(CompareType type, double ratio, std::optional<double> threshold);

// The ids of the catalogue's system-monitor signals, in catalogue order.
QStringList systemMonitorSignalIds(const signals_feature::SignalsRepository& signalsRepository);

class SystemMonitorRowRepository : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kPollInterval{1};

    // (selected ids, ids of every system-monitor signal) -> the latest values,
    // or nothing when the bridge dropped the request.
    using FetchLatestValues =
        std::function<QCoro::Task<std::optional<bridge::LatestSignalValueMap>>(QStringList,
                                                                               QStringList)>;
    // Never fails: a failure answers the unavailable status.
    using FetchStoringStatus = std::function<QCoro::Task<bridge::SystemStoringStatus>()>;

    SystemMonitorRowRepository(FetchLatestValues fetchLatestValues,
                               FetchStoringStatus fetchStoringStatus,
                               const signals_feature::SignalsRepository& signalsRepository,
                               common::Clock& clock = common::SystemClock::instance(),
                               QObject* parent = nullptr);
    ~SystemMonitorRowRepository() override;

    std::optional<QString> deviceSerialNumber;
    common::OrderedSet<QString> signalIds;
    common::OrderedSet<QString> storingIds;

    void addSignalId(const QString& id) { signalIds.insert(id); }
    void addStoringId(const QString& id) { storingIds.insert(id); }
    // Both remove the id from both selections.
    void removeSignalId(const QString& id);
    void removeStoringId(const QString& id);
    void clearSignalIdList() { signalIds.clear(); }

    // One timer at most; stopTimer forgets it, so the next start makes a new one.
    void startTimer();
    void stopTimer();
    bool hasTimer() const { return m_timer != nullptr; }
    // Stops the timer and closes both streams.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // One poll: the latest values (only with a signal selected) and the
    // storing status, side by side; each answer is published as it comes.
    QCoro::Task<> tick();

    // The storing status, shared: a caller that asks while a request is
    // pending gets that request's answer instead of starting a second one
    // (the bridge answers a second request in flight with nothing).
    QCoro::Task<bridge::SystemStoringStatus> storingStatus();
    bool isStoringRequestPending() const { return m_storingPending; }
    // Whether any request of a poll (values or storing) is still out, or a caller still waits
    // for a shared storing answer.
    bool hasRequestsOut() const
    {
        return m_storingPending || m_storingWaiters > 0 || m_valueRequestsOut > 0;
    }

    // The selection as stored; the serial number is empty before any load.
    shell::SystemMonitorRowRecord record() const;

Q_SIGNALS:
    void latestValuesArrived(const bridge::LatestSignalValueMap& values);
    void storingStatusArrived(const bridge::SystemStoringStatus& status);
    // The shared storing request has its answer.
    void storingRequestEnded();

private:
    void scheduleTick();
    QCoro::Task<> fetchValues();
    QCoro::Task<> fetchStoring();

    FetchLatestValues m_fetchLatestValues;
    FetchStoringStatus m_fetchStoringStatus;
    const signals_feature::SignalsRepository& m_signalsRepository;
    common::Clock& m_clock;
    std::unique_ptr<common::ClockTimer> m_timer;
    bool m_storingPending = false;
    int m_storingWaiters = 0;
    int m_valueRequestsOut = 0;
    bridge::SystemStoringStatus m_lastStoringAnswer;
    bool m_disposed = false;
};

} // namespace system_monitor
