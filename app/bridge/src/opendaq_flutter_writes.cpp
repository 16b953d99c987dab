// The facade's requests for writes, calls, function blocks, input ports and
// acquisition.

#include "quorvanem/bridge/opendaq_flutter.h"

namespace bridge {

namespace {

using detail::FailureOutcome;
using detail::NoReplyOutcome;
using detail::RequestRow;

// Shared by the rows that expect a yes or no answer. readReply compares metatypes exactly, so a
// reply holding the int 1 raises "Unexpected result type" instead of passing as true.
const QMetaType boolType = QMetaType::fromType<bool>();

// Both a failure reply and a missing reply raise GenericException. readReply puts its argument
// text directly behind the message, so the trailing space matters: the text "dev1" gives "for
// globalId: dev1".
const RequestRow setPropertyRow{
    IsolateCommand::setProperty,
    boolType,
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to set property for globalId: ",
    FailureOutcome::raise,
    true};
// Unlike setProperty, a failure reply becomes the value false and its exception is dropped. A
// missing reply or a reply of the wrong type still raises.
const RequestRow setAttributeRow{
    IsolateCommand::setAttribute,
    boolType,
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to set attribute for globalId: ",
    FailureOutcome::returnFalse,
    true};
const RequestRow runFunctionRow{
    IsolateCommand::runFunction,
    QMetaType::fromType<QString>(),
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to run function for globalId: ",
    FailureOutcome::raise,
    true};
// returnReply hands the failure back whole, so runProcedure can return it as a result instead of
// throwing. Only a missing reply or a success value that is not a bool raises.
const RequestRow runProcedureRow{
    IsolateCommand::runProcedure,
    boolType,
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to run procedure for globalId: ",
    FailureOutcome::returnReply,
    true};
const RequestRow componentBeginUpdateRow{
    IsolateCommand::componentBeginUpdate, boolType, NoReplyOutcome::raise,
    "Worker is not initialized or failed to begin update for componentId: ", FailureOutcome::raise};
const RequestRow componentEndUpdateRow{
    IsolateCommand::componentEndUpdate, boolType, NoReplyOutcome::raise,
    "Worker is not initialized or failed to end update for componentId: ", FailureOutcome::raise};
// The message is a complete sentence with no trailing space, because addFunctionBlock passes no id
// to append. The same holds for the other function block and input port rows.
const RequestRow addFunctionBlockRow{
    IsolateCommand::addFunctionBlock, QMetaType::fromType<QString>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to add function block.", FailureOutcome::raise};
const RequestRow removeFunctionBlockRow{
    IsolateCommand::removeFunctionBlock, boolType, NoReplyOutcome::raise,
    "Worker is not initialized or failed to remove function block.", FailureOutcome::raise};
// The reply must hold exactly this list type; a generic variant list would be refused as an
// unexpected result type.
const RequestRow getAvailableFunctionBlockTypesRow{
    IsolateCommand::getAvailableFunctionBlockTypes, QMetaType::fromType<DaqFunctionBlockTypeList>(),
    NoReplyOutcome::raise,
    "Worker is not initialized or failed to get available function block types.",
    FailureOutcome::raise};
const RequestRow assignInputPortRow{
    IsolateCommand::assignInputPort, boolType, NoReplyOutcome::raise,
    "Worker is not initialized or failed to assign input port.", FailureOutcome::raise};
const RequestRow removeInputPortRow{
    IsolateCommand::removeInputPort, boolType, NoReplyOutcome::raise,
    "Worker is not initialized or failed to remove input port.", FailureOutcome::raise};
const RequestRow startRow{
    IsolateCommand::start, boolType, NoReplyOutcome::raise,
    "Worker is not initialized or failed to start device with id: ", FailureOutcome::raise};
const RequestRow stopRow{
    IsolateCommand::stop, boolType, NoReplyOutcome::raise,
    "Worker is not initialized or failed to stop device with id: ", FailureOutcome::raise};

} // namespace

// The texts are taken by value because a coroutine outlives the call expression: its frame keeps
// these copies while it is suspended, where references could dangle. False comes back only if the
// worker itself replied false, since failures raise.
QCoro::Task<bool> OpenDAQFlutter::setProperty(QString globalId, QString property, QString value)
{
    // The order is part of the message: Request::checkArgument looks arguments up by position. All
    // three are texts, so a type check cannot notice two that were swapped.
    const QVariantList items{globalId, property, value};
    const auto answer = co_await request(setPropertyRow, items, globalId.toStdString());
    co_return answer.value.toBool();
}

// False has two meanings here: the worker replied false, or it replied with a failure that
// setAttributeRow turned into false. Callers that need the reason cannot get it from this method.
QCoro::Task<bool> OpenDAQFlutter::setAttribute(QString globalId, QString attribute, QString value)
{
    const QVariantList items{globalId, attribute, value};
    const auto answer = co_await request(setAttributeRow, items, globalId.toStdString());
    co_return answer.value.toBool();
}

// The row admits only a QString reply, so toString returns the worker's text unchanged and never a
// converted number.
QCoro::Task<QString> OpenDAQFlutter::runFunction(QString globalId, QString property,
                                                 QString arguments)
{
    const QVariantList items{globalId, property, arguments};
    const auto answer = co_await request(runFunctionRow, items, globalId.toStdString());
    co_return answer.value.toString();
}

// A failure reported by the worker arrives as a failed OpenDAQResult, while a missing reply still
// throws, so callers have to handle both.
QCoro::Task<OpenDAQResult> OpenDAQFlutter::runProcedure(QString globalId, QString property,
                                                        QString arguments)
{
    const QVariantList items{globalId, property, arguments};
    const auto answer = co_await request(runProcedureRow, items, globalId.toStdString());
    // Under this row, the reply kind arises only from a failure, and readReply leaves the answer's
    // value unset then. This test must come first, or the failure would be wrapped below as a
    // success with an empty value.
    if (answer.kind == detail::Answer::Kind::reply && answer.reply)
        co_return *answer.reply;
    co_return OpenDAQResult::success(answer.value);
}

// A failure raises rather than returning false, so a caller can tell a refused begin from a worker
// that answered false.
QCoro::Task<bool> OpenDAQFlutter::componentBeginUpdate(QString globalId)
{
    const QVariantList items{globalId};
    const auto answer = co_await request(componentBeginUpdateRow, items, globalId.toStdString());
    co_return answer.value.toBool();
}

QCoro::Task<bool> OpenDAQFlutter::componentEndUpdate(QString globalId)
{
    const QVariantList items{globalId};
    const auto answer = co_await request(componentEndUpdateRow, items, globalId.toStdString());
    co_return answer.value.toBool();
}

// Returns the text the worker replied with; a failure raises, so an empty text is not used to
// signal an error.
QCoro::Task<QString> OpenDAQFlutter::addFunctionBlock(QString parentId, QString typeId)
{
    const QVariantList items{parentId, typeId};
    const auto answer = co_await request(addFunctionBlockRow, items);
    co_return answer.value.toString();
}

QCoro::Task<bool> OpenDAQFlutter::removeFunctionBlock(QString parentId, QString blockId)
{
    const QVariantList items{parentId, blockId};
    const auto answer = co_await request(removeFunctionBlockRow, items);
    co_return answer.value.toBool();
}

QCoro::Task<DaqFunctionBlockTypeList>
OpenDAQFlutter::getAvailableFunctionBlockTypes(QString componentId)
{
    const QVariantList items{componentId};
    const auto answer = co_await request(getAvailableFunctionBlockTypesRow, items);
    // readReply has already raised for any other type, so this extracts the stored list and does
    // not fall back to an empty one on a mismatch.
    co_return answer.value.value<DaqFunctionBlockTypeList>();
}

QCoro::Task<bool> OpenDAQFlutter::assignInputPort(qint64 portIndex, QString blockId,
                                                  QString signalId)
{
    // The index stays a qint64 inside the variant. Argument checks compare exact metatypes without
    // converting, so narrowing it to int would change the type the worker sees.
    const QVariantList items{portIndex, blockId, signalId};
    const auto answer = co_await request(assignInputPortRow, items);
    co_return answer.value.toBool();
}

QCoro::Task<bool> OpenDAQFlutter::removeInputPort(qint64 portIndex, QString blockId)
{
    const QVariantList items{portIndex, blockId};
    const auto answer = co_await request(removeInputPortRow, items);
    co_return answer.value.toBool();
}

// The device id goes out twice: as the request's argument, and as text for the error message,
// whose prefix ends in "with id: ".
QCoro::Task<bool> OpenDAQFlutter::start(QString deviceId)
{
    const QVariantList items{deviceId};
    const auto answer = co_await request(startRow, items, deviceId.toStdString());
    co_return answer.value.toBool();
}

QCoro::Task<bool> OpenDAQFlutter::stop(QString deviceId)
{
    const QVariantList items{deviceId};
    const auto answer = co_await request(stopRow, items, deviceId.toStdString());
    co_return answer.value.toBool();
}

} // namespace bridge
