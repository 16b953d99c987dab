/*
 * Looks up the XCP block ids of devices and polls the status of those ids. The two paths meet in
 * m_functionBlockIds: a resolution replaces the set when it ends, and each tick hands a copy of it
 * to a query. The timer runs on whether or not there are ids, so a set filled later is picked up
 * by the next tick. Both coroutines may outlast the repository and test a guarded pointer after a
 * wait before they touch members.
 */
#include "quorvane_m/storing_xcp/xcp_status_repository.h"

#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <optional>

// Span lines of the status polls, off unless asked for ("quorvanem.trace.xcp=true").
Q_LOGGING_CATEGORY(lcXcpTrace, "quorvanem.trace.xcp", QtWarningMsg)

namespace storing_xcp {

namespace {

void reportXcpFailure(const std::exception_ptr& error, bool firstOfSpell)
{
    // With a poll each second, a minute of failures would otherwise log up to sixty errors.
    if (firstOfSpell)
        shell::logError(error);
    else
        qDebug().noquote()
            << QStringLiteral("XCP status query failed again: %1").arg(shell::describeError(error));
}

} // namespace

XcpStatusRepository::XcpStatusRepository(FetchIds fetchIds, FetchStatus fetchStatus,
                                         common::Clock& clock, QObject* parent)
    : QObject(parent), m_fetchIds(std::move(fetchIds)), m_fetchStatus(std::move(fetchStatus)),
      m_clock(clock), m_reportFailure(reportXcpFailure)
{}

XcpStatusRepository::~XcpStatusRepository() = default;

void XcpStatusRepository::startTimer()
{
    if (m_started)
        return;
    m_started = true;
    arm();
}

void XcpStatusRepository::arm()
{
    m_timer = m_clock.startTimer(kPollPeriod, [this] {
        // Each firing arms the next one before it polls, so the time tick takes does not stretch
        // the period.
        arm();
        tick();
    });
}

QCoro::Task<bridge::FunctionBlockIdSet>
XcpStatusRepository::getXcpFunctionBlockIdListFromDeviceList(DeviceIds deviceIds)
{
    const QPointer<XcpStatusRepository> self(this);
    // Taken before the first wait. If A takes 1 and B takes 2, A finds 2 when it ends and leaves
    // the set to B, whichever ends first.
    const quint64 resolution = ++m_resolution;
    qCDebug(lcXcpTrace).noquote()
        << QStringLiteral("begin XcpStatusRepository.getFbIdsFromDeviceList deviceCount=%1")
               .arg(deviceIds.size());
    QElapsedTimer whole;
    whole.start();
    // Each resolution fills a set of its own, so an overlapping one cannot
    // mix its device's ids into this one.
    bridge::FunctionBlockIdSet found;
    for (const QString& deviceId : deviceIds) {
        qCDebug(lcXcpTrace).noquote()
            << QStringLiteral("begin getDeviceXcpFunctionBlockIdList deviceId=%1").arg(deviceId);
        QElapsedTimer one;
        one.start();
        // The failure is caught per device, so the ids of the others are still collected.
        try {
            const auto ids = co_await m_fetchIds(deviceId);
            for (const QString& id : ids)
                found.insert(id);
        } catch (...) {
            qDebug().noquote() << QStringLiteral("getDeviceXcpFunctionBlockIdList(%1) failed: %2")
                                      .arg(deviceId,
                                           shell::describeError(std::current_exception()));
        }
        qDebug().noquote() << QStringLiteral(
                                  "[perf] XcpStatusRepository.getDeviceXcpFunctionBlockIdList "
                                  "device=%1 took %2ms")
                                  .arg(deviceId)
                                  .arg(one.elapsed());
        qCDebug(lcXcpTrace).noquote() << QStringLiteral("end getDeviceXcpFunctionBlockIdList");
        // Up to here only locals were used after the wait; without the repository the loop must
        // not reach m_fetchIds again.
        if (!self)
            co_return found;
    }
    const qint64 elapsed = whole.elapsed();
    qDebug().noquote() << QStringLiteral("[perf] XcpStatusRepository.getFbIdsFromDeviceList "
                                         "devices=%1 fbCount=%2 took %3ms")
                              .arg(deviceIds.size())
                              .arg(found.size())
                              .arg(elapsed);
    qCDebug(lcXcpTrace).noquote()
        << QStringLiteral("end XcpStatusRepository.getFbIdsFromDeviceList fbCount=%1 "
                          "elapsedMs=%2")
               .arg(found.size())
               .arg(elapsed);
    // Copied rather than moved, because the caller gets the same ids, even when they are not
    // stored.
    if (resolution == m_resolution)
        m_functionBlockIds = found;
    co_return found;
}

void XcpStatusRepository::clear()
{
    // A resolution still out now holds an older number and will not refill the set.
    ++m_resolution;
    m_functionBlockIds.clear();
}

void XcpStatusRepository::tick()
{
    // A query slower than the period costs ticks instead of piling up requests.
    if (m_functionBlockIds.empty() || m_queryPending)
        return;
    // The query takes the ids by value, so a resolution that replaces the set meanwhile does not
    // disturb it.
    common::runDetached(query(m_functionBlockIds),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

QCoro::Task<> XcpStatusRepository::query(bridge::FunctionBlockIdSet ids)
{
    const QPointer<XcpStatusRepository> self(this);
    m_queryPending = true;
    qCDebug(lcXcpTrace).noquote()
        << QStringLiteral("begin XcpStatusRepository.getXcpStatusFromFbList fbCount=%1")
               .arg(ids.size());
    std::optional<bridge::XcpStatus> status;
    std::exception_ptr failure;
    try {
        // The exception is set aside so that success and failure share the steps below; a pending
        // flag left standing would stop the poll for good.
        status = co_await m_fetchStatus(std::move(ids));
    } catch (...) {
        failure = std::current_exception();
    }
    qCDebug(lcXcpTrace).noquote() << QStringLiteral(
        "end XcpStatusRepository.getXcpStatusFromFbList");
    if (!self)
        co_return;
    m_queryPending = false;
    if (failure) {
        // Fail, fail, success, fail is reported as first, not first, nothing, first.
        const bool first = !m_failing;
        m_failing = true;
        if (m_reportFailure)
            m_reportFailure(failure, first);
        co_return;
    }
    // The flags are settled before the signal, so a slot that calls tick can start a new query.
    m_failing = false;
    Q_EMIT statusFetched(*status);
}

} // namespace storing_xcp
