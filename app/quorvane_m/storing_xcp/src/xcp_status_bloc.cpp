/*
 * Turns events into states and steers the repository. Poll answers come in through statusFetched,
 * the start event arms the poll, and a device event runs resolve, which has the repository fill
 * the id set that its ticks then ask about. Resolutions are numbered, so one overtaken by a newer
 * one, by forgetResolvedIds or by clear changes no state when it comes back.
 */
#include "quorvane_m/storing_xcp/xcp_status_bloc.h"

#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcXcpBlocTrace, "quorvanem.trace.xcp", QtWarningMsg)

namespace storing_xcp {

XcpStatusBloc::XcpStatusBloc(XcpStatusRepository& repository, QObject* parent)
    : StateHolder(XcpStatusInitialState{}, parent), m_repository(repository)
{
    connect(&m_repository, &XcpStatusRepository::statusFetched, this,
            [this](const bridge::XcpStatus& status) { add(XcpStatusDataEvent{status}); });
}

void XcpStatusBloc::add(XcpStatusEvent event)
{
    // Answers and events that arrive after closing are dropped.
    if (isClosed())
        return;
    if (auto* data = std::get_if<XcpStatusDataEvent>(&event)) {
        // Both states go out in one call, so a listener that reads later sees only the success.
        emitState(XcpStatusDataLoadingState{});
        emitState(XcpStatusDataSuccessState{std::move(data->status)});
    } else if (std::holds_alternative<XcpStatusStartFetchEvent>(event)) {
        if (m_fetchStarted)
            return;
        m_fetchStarted = true;
        m_repository.startTimer();
        emitState(XcpStatusStartFetchState{});
    } else {
        auto& resolution = std::get<XcpStatusGetFbIdsFromDeviceIdListEvent>(event);
        // The resolution runs on by itself; what it throws ends up in this handler and is logged.
        common::runDetached(resolve(std::move(resolution.deviceId)),
                            [](const std::exception_ptr& error) { shell::logError(error); });
    }
}

QCoro::Task<> XcpStatusBloc::resolve(QString deviceId)
{
    qCDebug(lcXcpBlocTrace).noquote()
        << QStringLiteral("begin XcpStatusBloc.getFbIdsFromDeviceId deviceId=%1").arg(deviceId);
    // The request already out will answer for this device, so no state is emitted here.
    if (m_resolving && m_deviceId == deviceId) {
        qCDebug(lcXcpBlocTrace).noquote()
            << QStringLiteral("end XcpStatusBloc.getFbIdsFromDeviceId skip:inFlight");
        co_return;
    }
    // The test is whether ids were stored, not how many, so an empty set is a hit too.
    if (m_deviceId == deviceId && m_functionBlockIds) {
        qCDebug(lcXcpBlocTrace).noquote()
            << QStringLiteral("end XcpStatusBloc.getFbIdsFromDeviceId skip:cacheHit");
        emitState(XcpStatusGetFbIdsFromDeviceIdListSuccess{});
        co_return;
    }
    const QPointer<XcpStatusBloc> self(this);
    // The number, the flag and the device are set before the wait, so calls that come in meanwhile
    // can see them.
    const quint64 resolution = ++m_resolution;
    m_resolving = true;
    m_deviceId = deviceId;
    emitState(XcpStatusGetFbIdsFromDeviceIdListLoading{});
    bridge::FunctionBlockIdSet ids;
    try {
        bridge::FunctionBlockIdSet devices;
        devices.insert(deviceId);
        ids = co_await m_repository.getXcpFunctionBlockIdListFromDeviceList(std::move(devices));
    } catch (...) {
        // Only the newest resolution may clear the flag; an older one would mark the newer as
        // finished.
        if (self && resolution == m_resolution)
            m_resolving = false;
        throw;
    }
    // The bloc may have been destroyed during the wait, so the pointer is tested before any member
    // is read.
    if (!self || resolution != m_resolution)
        co_return;
    m_functionBlockIds = std::move(ids);
    m_resolving = false;
    emitState(XcpStatusGetFbIdsFromDeviceIdListSuccess{});
    qCDebug(lcXcpBlocTrace).noquote() << QStringLiteral("end XcpStatusBloc.getFbIdsFromDeviceId");
}

void XcpStatusBloc::forgetResolvedIds()
{
    // One still out is dropped, since it may predate the change; the device shown is
    // asked again at once, so the poll follows without waiting for the next drawing.
    ++m_resolution;
    // Without these two resets the event below would be skipped as in flight or as a cache hit.
    m_resolving = false;
    m_functionBlockIds.reset();
    if (m_deviceId && !isClosed())
        add(XcpStatusGetFbIdsFromDeviceIdListEvent{*m_deviceId});
}

void XcpStatusBloc::clear()
{
    // Makes a running resolve drop its result; the repository's clear does the same for the ids it
    // would store.
    ++m_resolution;
    m_resolving = false;
    m_deviceId.reset();
    m_functionBlockIds.reset();
    m_repository.clear();
}

} // namespace storing_xcp
