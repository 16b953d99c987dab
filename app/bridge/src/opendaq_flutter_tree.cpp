// The facade's requests for component trees, tags, channel signals and device
// information.

#include "quorvanem/bridge/opendaq_flutter.h"

namespace bridge {

namespace {

using detail::FailureOutcome;
using detail::NoReplyOutcome;
using detail::RequestRow;

// Every row in this table raises both without a reply and on a failure, so the methods below
// either return a value or throw. Callers therefore cannot take an empty list for a lost worker:
// an empty list is what the worker sent.
const RequestRow getStatusSubtreeRow{
    IsolateCommand::getStatusSubtree, QMetaType::fromType<TreeNode>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to get status subtree with globalId: ",
    FailureOutcome::raise};
const RequestRow getDeviceInfoRow{
    IsolateCommand::getDeviceInfo, QMetaType::fromType<NodePropertyList>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to get device info for deviceId: ", FailureOutcome::raise};
// The request has no argument, so unlike its neighbours this text does not end in a colon, and no
// argument text is passed.
const RequestRow getInstanceChannelsTagsRow{
    IsolateCommand::getInstanceChannelsTags, QMetaType::fromType<QStringList>(),
    NoReplyOutcome::raise, "Worker is not initialized or failed for getInstanceChannelsTags",
    FailureOutcome::raise};
const RequestRow getInstanceTagChannelsRow{
    IsolateCommand::getInstanceTagChannels, QMetaType::fromType<TreeNodeList>(),
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to getInstanceTagChannels tag: ", FailureOutcome::raise};
const RequestRow getChannelSignalsRow{
    IsolateCommand::getChannelSignals, QMetaType::fromType<QStringList>(), NoReplyOutcome::raise,
    "Worker not initialized or failed for getChannelSignals channelId: ", FailureOutcome::raise};

} // namespace

QCoro::Task<TreeNode> OpenDAQFlutter::getStatusSubtree(QString globalId)
{
    // The items are built as a named list before the co_await, as in the other requests, and not
    // inside the call, which keeps initializer lists out of co_await expressions.
    const QVariantList items{globalId};
    const auto answer = co_await request(getStatusSubtreeRow, items, globalId.toStdString());
    co_return answer.value.value<TreeNode>();
}

QCoro::Task<NodePropertyList> OpenDAQFlutter::getDeviceInfo(QString deviceId)
{
    const QVariantList items{deviceId};
    const auto answer = co_await request(getDeviceInfoRow, items, deviceId.toStdString());
    co_return answer.value.value<NodePropertyList>();
}

QCoro::Task<QStringList> OpenDAQFlutter::getInstanceChannelsTags()
{
    const QVariantList noItems;
    const auto answer = co_await request(getInstanceChannelsTagsRow, noItems);
    // toStringList hands back the stored list unchanged, because the row asks for a QStringList.
    co_return answer.value.toStringList();
}

QCoro::Task<TreeNodeList> OpenDAQFlutter::getInstanceTagChannels(QString tag)
{
    const QVariantList items{tag};
    // The tag is both the item sent and the end of the error text, so a request for "temp" that
    // fails can be told from one for another tag.
    const auto answer = co_await request(getInstanceTagChannelsRow, items, tag.toStdString());
    co_return answer.value.value<TreeNodeList>();
}

// The result is a list of strings, not of signal objects.
QCoro::Task<QStringList> OpenDAQFlutter::getChannelSignals(QString channelId)
{
    const QVariantList items{channelId};
    const auto answer = co_await request(getChannelSignalsRow, items, channelId.toStdString());
    co_return answer.value.toStringList();
}

} // namespace bridge
