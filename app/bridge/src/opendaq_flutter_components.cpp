// The facade's requests for the SDK road: component subtrees, device
// structures, operation modes, search, display paths and callable arguments.

#include "quorvanem/bridge/component_search.h"
#include "quorvanem/bridge/log_file_info.h"
#include "quorvanem/bridge/opendaq_flutter.h"

namespace bridge {

namespace {

using detail::FailureOutcome;
using detail::NoReplyOutcome;
using detail::RequestRow;

// This text is complete in itself, so getDeviceChannelsAndFunctionBlocks passes no argument text.
// The texts below that end in a colon and a space need one from their method. As in the other
// tables, the result type must match the type the method reads from the answer.
const RequestRow getDeviceChannelsAndFunctionBlocksRow{
    IsolateCommand::getDeviceChannelsAndFunctionBlocks, QMetaType::fromType<DeviceStructure>(),
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to get device channels and function blocks.",
    FailureOutcome::raise};
const RequestRow getComponentRow{
    IsolateCommand::getComponent, QMetaType::fromType<TreeNode>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to get component with globalId: ", FailureOutcome::raise};
const RequestRow searchComponentsRow{
    IsolateCommand::searchComponents, QMetaType::fromType<ComponentSearchResultList>(),
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to search components for: ", FailureOutcome::raise};
const RequestRow getDeviceOperationModeRow{
    IsolateCommand::getDeviceOperationMode, QMetaType::fromType<OperationMode>(),
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to get operation mode for deviceId: ",
    FailureOutcome::raise};
const RequestRow changeDeviceOperationModeRow{
    IsolateCommand::changeDeviceOperationMode, QMetaType::fromType<bool>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to change operation mode for deviceId: ",
    FailureOutcome::raise};
const RequestRow getComponentPathRow{
    IsolateCommand::getComponentPath, QMetaType::fromType<ComponentPathEntryList>(),
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to resolve the path for: ", FailureOutcome::raise};
// The row names no result type, so isComponentChainVisible checks the type itself. Both outcomes
// are returnTrue: a missing reply or a failure must not hide a component.
const RequestRow isComponentChainVisibleRow{IsolateCommand::isComponentChainVisible, QMetaType(),
                                            NoReplyOutcome::returnTrue, "",
                                            FailureOutcome::returnTrue};
const RequestRow getCallableArgumentsRow{
    IsolateCommand::getCallableArguments, QMetaType::fromType<CallableArgumentList>(),
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to read callable arguments for: ", FailureOutcome::raise};

} // namespace

QCoro::Task<DeviceStructure> OpenDAQFlutter::getDeviceChannelsAndFunctionBlocks(QString deviceId)
{
    const QVariantList items{deviceId};
    const auto answer = co_await request(getDeviceChannelsAndFunctionBlocksRow, items);
    co_return answer.value.value<DeviceStructure>();
}

// The id is used twice: as the single item of the message and, converted to std::string, as the
// text for an error. For "/dev/ch0" the row's text and the argument together read "... failed to
// get component with globalId: /dev/ch0".
QCoro::Task<TreeNode> OpenDAQFlutter::getComponent(QString globalId)
{
    const QVariantList items{globalId};
    const auto answer = co_await request(getComponentRow, items, globalId.toStdString());
    co_return answer.value.value<TreeNode>();
}

QCoro::Task<ComponentSearchResultList> OpenDAQFlutter::searchComponents(QString query)
{
    // The second item is a fixed true that callers of searchComponents cannot change. It has to
    // stay behind the query, since the message identifies items by position alone.
    const QVariantList items{query, true};
    const auto answer = co_await request(searchComponentsRow, items, query.toStdString());
    co_return answer.value.value<ComponentSearchResultList>();
}

QCoro::Task<OperationMode> OpenDAQFlutter::getDeviceOperationMode(QString deviceId)
{
    const QVariantList items{deviceId};
    const auto answer = co_await request(getDeviceOperationModeRow, items, deviceId.toStdString());
    co_return answer.value.value<OperationMode>();
}

QCoro::Task<bool> OpenDAQFlutter::changeDeviceOperationMode(QString deviceId, OperationMode mode)
{
    // OperationMode has to be wrapped by QVariant::fromValue; the id converts to QVariant by
    // itself.
    const QVariantList items{deviceId, QVariant::fromValue(mode)};
    const auto answer =
        co_await request(changeDeviceOperationModeRow, items, deviceId.toStdString());
    co_return answer.value.toBool();
}

QCoro::Task<ComponentPathEntryList> OpenDAQFlutter::getComponentPath(QString globalId)
{
    const QVariantList items{globalId};
    const auto answer = co_await request(getComponentPathRow, items, globalId.toStdString());
    co_return answer.value.value<ComponentPathEntryList>();
}

// Answers true unless the worker clearly says false. This covers replies judged by the row; an
// exception thrown while sending still reaches the caller.
QCoro::Task<bool> OpenDAQFlutter::isComponentChainVisible(QString globalId)
{
    const QVariantList items{globalId};
    const auto answer = co_await request(isComponentChainVisibleRow, items);
    // The type is tested before toBool because an empty QVariant converts to false, which would
    // report the component as hidden. So a bool false gives false, while an empty value or one of
    // another type gives true.
    if (answer.value.metaType() != QMetaType::fromType<bool>())
        co_return true;
    co_return answer.value.toBool();
}

QCoro::Task<CallableArgumentList> OpenDAQFlutter::getCallableArguments(QString globalId,
                                                                       QString property)
{
    const QVariantList items{globalId, property};
    // The error text takes the property, not the global id, because the row's text ends in
    // "callable arguments for: ". The id is still sent as the first item, so the worker gets both.
    const auto answer = co_await request(getCallableArgumentsRow, items, property.toStdString());
    co_return answer.value.value<CallableArgumentList>();
}

} // namespace bridge
