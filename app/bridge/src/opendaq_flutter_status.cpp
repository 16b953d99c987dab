// The facade's requests for the storing and XCP status.

#include "quorvanem/bridge/opendaq_flutter.h"

namespace bridge {

namespace {

using detail::FailureOutcome;
using detail::NoReplyOutcome;
using detail::RequestRow;

// All three rows raise on a missing reply and on a failure, so the methods below need no check of
// the answer's kind before they read its value. Each text ends in a space, ready for the ids that
// the method passes as argument text.
const RequestRow getStoringStatusRow{
    IsolateCommand::getStoringStatus, QMetaType::fromType<SystemStoringStatus>(),
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to get storing status for deviceId: ",
    FailureOutcome::raise};
// The two texts below are the ones callers match on, as they stand.
const RequestRow getDeviceXcpFunctionBlockIdListRow{
    IsolateCommand::getDeviceXcpFunctionBlockIdList, QMetaType::fromType<FunctionBlockIdSet>(),
    NoReplyOutcome::raise,
    "Worker is not initilized or failed to get device xcp function block id list for deviceId: ",
    FailureOutcome::raise};
const RequestRow getXcpStatusListRow{
    IsolateCommand::getXcpStatusList, QMetaType::fromType<XcpStatus>(), NoReplyOutcome::raise,
    "Worker is not initialized or faild to get xcp status list for function blocks ",
    FailureOutcome::raise};

} // namespace

QCoro::Task<SystemStoringStatus> OpenDAQFlutter::getStoringStatus(QString deviceId)
{
    const QVariantList items{deviceId};
    const auto answer = co_await request(getStoringStatusRow, items, deviceId.toStdString());
    co_return answer.value.value<SystemStoringStatus>();
}

QCoro::Task<FunctionBlockIdSet> OpenDAQFlutter::getDeviceXcpFunctionBlockIdList(QString deviceId)
{
    const QVariantList items{deviceId};
    const auto answer =
        co_await request(getDeviceXcpFunctionBlockIdListRow, items, deviceId.toStdString());
    co_return answer.value.value<FunctionBlockIdSet>();
}

QCoro::Task<XcpStatus> OpenDAQFlutter::getXcpStatusList(FunctionBlockIdSet blockIds)
{
    // fromValue copies the set into the item, so blockIds is still intact when idSetText builds
    // the error text from it on the next line. Moving it here would leave that text without its
    // ids.
    const QVariantList items{QVariant::fromValue(blockIds)};
    const auto answer = co_await request(getXcpStatusListRow, items, idSetText(blockIds));
    co_return answer.value.value<XcpStatus>();
}

// Wraps the method for code that takes a plain function. The lambda holds a bare this, so the
// facade must be alive whenever the function is called. It is not a coroutine itself: it returns
// the method's task, which owns the id, so the std::function may be destroyed while the task runs.
std::function<QCoro::Task<FunctionBlockIdSet>(QString)>
OpenDAQFlutter::deviceXcpFunctionBlockIdListFunction()
{
    return [this](QString deviceId) {
        return getDeviceXcpFunctionBlockIdList(std::move(deviceId));
    };
}

std::function<QCoro::Task<XcpStatus>(FunctionBlockIdSet)> OpenDAQFlutter::xcpStatusListFunction()
{
    return [this](FunctionBlockIdSet blockIds) {
        return getXcpStatusList(std::move(blockIds));
    };
}

} // namespace bridge
