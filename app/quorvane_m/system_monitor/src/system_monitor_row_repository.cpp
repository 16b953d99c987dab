/*
 * Polls for the latest signal values and the storing status, announces the answers as Qt signals,
 * and holds the table that decides when a value is critical. A tick books its successor first and
 * then runs the two fetches independently. Storing requests are shared: whoever asks while one is
 * out waits for the same answer. Stopping ends the ticks but can be undone by a new start, while
 * disposing is final and also silences answers that are still to come.
 */
#include "quorvane_m/system_monitor/system_monitor_row_repository.h"

#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/common/async.h"

#include <QPointer>
#include <cmath>
#include <qcoro/qcorosignal.h>

namespace system_monitor {

namespace {
void logToErrorLog(const std::exception_ptr& error)
{
    shell::logError(error);
}
} // namespace

// The patterns are not anchored and may match anywhere in an id, so "/CPU\d" finds "/CPU1" in
// "dev/sys/CPU1/avg". Memory thresholds are shares of the total, such as 0.9, while CPU thresholds
// apply to the value itself. A signal that matches no entry gets no box in the row, which is why
// the totals are listed although they are never compared.
const std::vector<ChannelCompare>& monitorChannelCompareType()
{
    // compareEntryFor returns pointers into this table, so it is built once and must not change
    // afterwards.
    static const std::vector<ChannelCompare> table{
        {QRegularExpression("/MemTotal"), CompareType::none, std::nullopt},
        {QRegularExpression("/MemoryTotal"), CompareType::none, std::nullopt},
        {QRegularExpression("/MemUsed"), CompareType::greaterThan, 0.9},
        {QRegularExpression("/MemoryUsed"), CompareType::greaterThan, 0.9},
        {QRegularExpression("/MemFree"), CompareType::lessThanOrEqual, 0.1},
        {QRegularExpression("/MemoryFree"), CompareType::lessThanOrEqual, 0.1},
        {QRegularExpression("/CPU_AVE"), CompareType::greaterThan, 90.0},
        {QRegularExpression("/CPUAve"), CompareType::greaterThan, 90.0},
        {QRegularExpression("/CPU_\\d"), CompareType::greaterThan, 90.0},
        {QRegularExpression("/CPU\\d"), CompareType::greaterThan, 90.0},
    };
    return table;
}

const ChannelCompare* compareEntryFor(const QString& signalId)
{
    // The first match wins, so an entry placed earlier takes precedence if an id fits more than
    // one.
    for (const ChannelCompare& entry : monitorChannelCompareType()) {
        if (entry.pattern.match(signalId).hasMatch())
            return &entry;
    }
    return nullptr;
}

bool compareHolds(CompareType type, double r, std::optional<double> threshold)
{
    // Without a usable number on both sides no comparison holds, and the value is not marked red.
    // At the limits, a free share of exactly 0.1 holds with lessThanOrEqual, but a used share of
    // exactly 0.9 does not with greaterThan.
    if (type == CompareType::none || !threshold || std::isnan(r) || std::isnan(*threshold))
        return false;
    const double t = *threshold;
    switch (type) {
    case CompareType::lessThan:
        return r < t;
    case CompareType::lessThanOrEqual:
        return r <= t;
    case CompareType::greaterThan:
        return r > t;
    case CompareType::greaterThanOrEqual:
        return r >= t;
    case CompareType::equal:
        return r == t;
    case CompareType::none:
        break;
    }
    return false;
}

QStringList systemMonitorSignalIds(const signals_feature::SignalsRepository& signalsRepository)
{
    QStringList ids;
    for (const common::SignalInfo& signal : *signalsRepository.getSystemMonitorSignals())
        ids.push_back(QString::fromStdString(signal.id));
    return ids;
}

SystemMonitorRowRepository::SystemMonitorRowRepository(
    FetchLatestValues fetchLatestValues, FetchStoringStatus fetchStoringStatus,
    const signals_feature::SignalsRepository& signalsRepository, common::Clock& clock,
    QObject* parent)
    : QObject(parent), m_fetchLatestValues(std::move(fetchLatestValues)),
      m_fetchStoringStatus(std::move(fetchStoringStatus)), m_signalsRepository(signalsRepository),
      m_clock(clock)
{}

SystemMonitorRowRepository::~SystemMonitorRowRepository() = default;

// Erases the id from both selections, just as removeStoringId does, so an id held as signal and as
// block disappears from both.
void SystemMonitorRowRepository::removeSignalId(const QString& id)
{
    signalIds.erase(id);
    storingIds.erase(id);
}

void SystemMonitorRowRepository::removeStoringId(const QString& id)
{
    signalIds.erase(id);
    storingIds.erase(id);
}

void SystemMonitorRowRepository::startTimer()
{
    // A held timer means that a tick is already due, so a second start does not shift the rhythm.
    // After dispose the poll cannot be started again.
    if (m_timer || m_disposed)
        return;
    scheduleTick();
}

// Requests already sent are not cancelled: their answers are still announced, because the fetches
// check for dispose and not for a stopped timer.
void SystemMonitorRowRepository::stopTimer()
{
    m_timer.reset();
}

void SystemMonitorRowRepository::dispose()
{
    stopTimer();
    m_disposed = true;
}

void SystemMonitorRowRepository::scheduleTick()
{
    // A periodic timer: the next tick is due a second after this one fired,
    // whether or not this one's answers have come.
    m_timer = m_clock.startTimer(kPollInterval, [this] {
        scheduleTick();
        common::runDetached(tick(), logToErrorLog);
    });
}

QCoro::Task<> SystemMonitorRowRepository::tick()
{
    // Each part ends on its own; a failed value fetch leaves the storing part.
    common::runDetached(fetchValues(), logToErrorLog);
    co_await fetchStoring();
}

QCoro::Task<> SystemMonitorRowRepository::fetchValues()
{
    // Without selected signals no values are requested, while the storing part of the tick still
    // runs.
    if (signalIds.empty())
        co_return;
    QStringList selected;
    for (const QString& id : signalIds)
        selected.push_back(id);
    const QStringList all = systemMonitorSignalIds(m_signalsRepository);
    // The repository may be destroyed while the fetch is awaited, so members must not be touched
    // afterwards until this guard has been checked.
    QPointer<SystemMonitorRowRepository> guard(this);
    // Counted while out, a failed fetch included.
    struct RequestOut
    {
        // The destructor runs however the coroutine ends, by return or by exception, so the count
        // cannot stay too high. It skips the count when the repository is already gone.
        QPointer<SystemMonitorRowRepository> repository;
        ~RequestOut()
        {
            if (repository)
                --repository->m_valueRequestsOut;
        }
    };
    ++m_valueRequestsOut;
    const RequestOut out{guard};
    auto fetched = m_fetchLatestValues(selected, all);
    const auto answer = co_await std::move(fetched);
    // The guard is tested first because m_disposed belongs to an object that may no longer exist.
    // Without an answer nothing is announced, and the row keeps the boxes it has.
    if (!guard || m_disposed || !answer)
        co_return;
    Q_EMIT latestValuesArrived(*answer);
}

QCoro::Task<> SystemMonitorRowRepository::fetchStoring()
{
    QPointer<SystemMonitorRowRepository> guard(this);
    const bridge::SystemStoringStatus status = co_await storingStatus();
    if (!guard || m_disposed)
        co_return;
    Q_EMIT storingStatusArrived(status);
}

// Keeps at most one storing request out. If the answer takes two and a half poll intervals, the
// tick that asked and the two after it all receive that one answer.
QCoro::Task<bridge::SystemStoringStatus> SystemMonitorRowRepository::storingStatus()
{
    if (m_storingPending) {
        // Counted until it resumes: the ended signal reaches a waiter on a later turn of the
        // event loop, after the request itself is no longer pending.
        ++m_storingWaiters;
        co_await qCoro(this, &SystemMonitorRowRepository::storingRequestEnded);
        --m_storingWaiters;
        // A copy: g++ 12 moves a member named in co_return, which would
        // leave the next waiter an empty answer.
        bridge::SystemStoringStatus shared = m_lastStoringAnswer;
        co_return shared;
    }
    // Set before the first suspension, so a caller that arrives while the fetch is awaited joins
    // it instead of sending another request.
    m_storingPending = true;
    QPointer<SystemMonitorRowRepository> guard(this);
    bridge::SystemStoringStatus answer;
    try {
        auto fetched = m_fetchStoringStatus();
        answer = co_await std::move(fetched);
    } catch (...) {
        // The fetch operation turns failures into the unavailable status
        // itself; anything else is logged and answers that status too.
        shell::logError(std::current_exception());
    }
    // The answer is stored before the signal goes out, since waiters read it from the member when
    // they resume. A failed fetch gets here too, so nobody is left waiting; if the repository is
    // gone, the local answer is still returned.
    if (guard) {
        m_storingPending = false;
        m_lastStoringAnswer = answer;
        Q_EMIT storingRequestEnded();
    }
    co_return answer;
}

shell::SystemMonitorRowRecord SystemMonitorRowRepository::record() const
{
    return {deviceSerialNumber.value_or(QString()), signalIds, storingIds};
}

} // namespace system_monitor
