#pragma once

// The XCP slave blocks of the device shown last and their status, polled
// once a second for the rest of the run. A resolution fills the id set from
// the device; each tick asks for the status of the ids it holds and publishes
// the answer. With no ids a tick asks nothing.

#include "quorvanem/bridge/storing_status.h"
#include "quorvanem/common/clock.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace storing_xcp {

class XcpStatusRepository : public QObject
{
    Q_OBJECT

public:
    using DeviceIds = bridge::FunctionBlockIdSet;
    // Device id to the global ids of its XCP slave blocks.
    using FetchIds = std::function<QCoro::Task<bridge::FunctionBlockIdSet>(QString deviceId)>;
    // Block ids to their status.
    using FetchStatus = std::function<QCoro::Task<bridge::XcpStatus>(bridge::FunctionBlockIdSet)>;
    // How a failed status query is reported: once as an error per spell of
    // failures, as debug lines after that.
    using ReportFailure = std::function<void(const std::exception_ptr& error, bool firstOfSpell)>;

    static constexpr std::chrono::milliseconds kPollPeriod{1000};

    XcpStatusRepository(FetchIds fetchIds, FetchStatus fetchStatus,
                        common::Clock& clock = common::SystemClock::instance(),
                        QObject* parent = nullptr);
    ~XcpStatusRepository() override;

    // Starts the 1 s poll the first time; later calls do nothing.
    void startTimer();
    bool isTimerStarted() const { return m_started; }

    // Refills the ids from the devices' blocks, in order; a device whose
    // query fails adds nothing. When resolutions overlap, only the one
    // started last stores its ids; each answers the ids it found.
    QCoro::Task<bridge::FunctionBlockIdSet>
    getXcpFunctionBlockIdListFromDeviceList(DeviceIds deviceIds);
    const bridge::FunctionBlockIdSet& functionBlockIds() const { return m_functionBlockIds; }
    // Forgets the ids (the device went away); a running resolution stores nothing.
    void clear();

    // One tick of the poll, also for tests. Skipped while the query of an
    // earlier tick is still out.
    void tick();
    bool isQueryPending() const { return m_queryPending; }

    void setReportFailure(ReportFailure report) { m_reportFailure = std::move(report); }

Q_SIGNALS:
    // One per answered status query.
    void statusFetched(const bridge::XcpStatus& status);

private:
    QCoro::Task<> query(bridge::FunctionBlockIdSet ids);
    void arm();

    FetchIds m_fetchIds;
    FetchStatus m_fetchStatus;
    common::Clock& m_clock;
    ReportFailure m_reportFailure;
    bridge::FunctionBlockIdSet m_functionBlockIds;
    quint64 m_resolution = 0;
    std::unique_ptr<common::ClockTimer> m_timer;
    bool m_started = false;
    bool m_queryPending = false;
    bool m_failing = false;
};

} // namespace storing_xcp
