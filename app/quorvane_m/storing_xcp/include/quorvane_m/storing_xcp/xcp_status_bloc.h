#pragma once

// The app's one holder of XCP status: resolves the XCP slave blocks of the
// device the configuration page shows, starts the repository's poll once, and
// turns each polled answer into a state. It remembers one device: the same
// device with its ids held is a cache hit, another device resolves again.
// Its states define no ==, so equal emissions both reach the listeners.

#include "quorvane_m/storing_xcp/xcp_status_repository.h"
#include "quorvanem/common/state_holder.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace storing_xcp {

struct XcpStatusGetFbIdsFromDeviceIdListEvent
{
    QString deviceId;
};
struct XcpStatusStartFetchEvent
{};
struct XcpStatusDataEvent
{
    bridge::XcpStatus status;
};
using XcpStatusEvent = std::variant<XcpStatusGetFbIdsFromDeviceIdListEvent,
                                    XcpStatusStartFetchEvent, XcpStatusDataEvent>;

struct XcpStatusInitialState
{};
struct XcpStatusGetFbIdsFromDeviceIdListLoading
{};
struct XcpStatusGetFbIdsFromDeviceIdListSuccess
{};
struct XcpStatusStartFetchState
{};
struct XcpStatusDataLoadingState
{};
struct XcpStatusDataSuccessState
{
    bridge::XcpStatus status;
};
using XcpStatusState =
    std::variant<XcpStatusInitialState, XcpStatusGetFbIdsFromDeviceIdListLoading,
                 XcpStatusGetFbIdsFromDeviceIdListSuccess, XcpStatusStartFetchState,
                 XcpStatusDataLoadingState, XcpStatusDataSuccessState>;

class XcpStatusBloc final : public common::StateHolder<XcpStatusState>
{
    Q_OBJECT

public:
    explicit XcpStatusBloc(XcpStatusRepository& repository, QObject* parent = nullptr);

    XcpStatusRepository& repository() const { return m_repository; }
    const std::optional<QString>& deviceId() const { return m_deviceId; }
    const std::optional<bridge::FunctionBlockIdSet>& functionBlockIds() const
    {
        return m_functionBlockIds;
    }
    bool isResolving() const { return m_resolving; }
    bool isFetchStarted() const { return m_fetchStarted; }

    // Each event runs as it arrives; a resolution's failure is logged.
    void add(XcpStatusEvent event);
    // The resolution itself, for tests: its failure is passed on.
    QCoro::Task<> resolve(QString deviceId);
    // A component came or went under the connected device: the ids are read again for the
    // device shown, now and at its next resolution, instead of answered from what is held.
    void forgetResolvedIds();
    // The device went away: its ids are dropped here and in the repository,
    // so the poll idles and the next device resolves afresh.
    void clear();

private:
    XcpStatusRepository& m_repository;
    std::optional<QString> m_deviceId;
    std::optional<bridge::FunctionBlockIdSet> m_functionBlockIds;
    bool m_resolving = false;
    bool m_fetchStarted = false;
    // Resolutions are numbered; only the newest one stores its ids.
    quint64 m_resolution = 0;
};

} // namespace storing_xcp
