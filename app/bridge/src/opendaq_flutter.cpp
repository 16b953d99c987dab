/*
 * Turns calls on the facade into messages for a worker and the replies back into typed results.
 * addNativeLibPath has to run first: it spawns the worker, connects its events and sends the start
 * message. A request packs its arguments into a QVariantList and hands them with a constant
 * RequestRow to request, which gets the reply through send and lets readReply judge it by that
 * row. The shared state is m_workerReady: null before the start, then the completion on which send
 * waits for the Worker pointer. The facade may be destroyed while a coroutine is suspended, so a
 * QPointer is checked before members are used again.
 */
#include "quorvanem/bridge/opendaq_flutter.h"

#include "quorvanem/bridge/dispatcher.h"
#include "quorvanem/bridge/errors.h"
#include "quorvanem/bridge/message_types.h"
#include "quorvanem/bridge/mossbrine_flutter.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QPointer>
#include <exception>
#include <qcoro/qcorotimer.h>
#include <utility>

namespace bridge {

namespace {

using detail::FailureOutcome;
using detail::NoReplyOutcome;
using detail::RequestRow;

// A row holds the command, the expected result type, the outcome without a reply, the error text
// and the outcome of a failure reply. The type must stay the same as the one the facade method
// takes out of the answer, because QVariant::value<T>() quietly gives a default T when the types
// do not convert.
const RequestRow discoveryRow{
    IsolateCommand::discovery, QMetaType::fromType<ConnectionInfoList>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to perform discovery.", FailureOutcome::unsupported};
const RequestRow deviceDiscoveryRow{
    IsolateCommand::deviceDiscovery, QMetaType::fromType<ConnectionInfoList>(),
    NoReplyOutcome::raise, "Worker is not initialized or failed to perform device discovery.",
    FailureOutcome::unsupported};
// The two connect rows use FailureOutcome::connectionFailure because connectRequest turns that
// kind of answer into a ConnectionFailure value instead of letting an exception end the call.
const RequestRow connectRow{
    IsolateCommand::connect, QMetaType::fromType<ConnectionInfoList>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to connect to device.", FailureOutcome::connectionFailure};
const RequestRow connectSubdeviceRow{
    IsolateCommand::connectSubdevice, QMetaType::fromType<ConnectionInfoList>(),
    NoReplyOutcome::raise, "Worker is not initialized or failed to connect to device.",
    FailureOutcome::connectionFailure};
const RequestRow disconnectRow{
    IsolateCommand::disconnect, QMetaType::fromType<bool>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to disconnect from device.", FailureOutcome::raise};
const RequestRow disconnectSubdeviceRow{
    IsolateCommand::disconnectSubdevice, QMetaType::fromType<bool>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to disconnect from device.", FailureOutcome::raise};
const RequestRow createMultideviceRow{
    IsolateCommand::createMultidevice, QMetaType::fromType<qint64>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to create multidevice configuration.",
    FailureOutcome::unsupported};
const RequestRow deleteMultideviceRow{
    IsolateCommand::deleteMultidevice, QMetaType::fromType<bool>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to delete multidevice configuration.",
    FailureOutcome::unsupported};
const RequestRow getGroupDeviceInfoRow{
    IsolateCommand::getGroupDeviceInfo, QMetaType::fromType<GroupDeviceInfo>(),
    NoReplyOutcome::raise, "Worker is not initialized or failed to getGroupDeviceInfo.",
    FailureOutcome::unsupported};
// The default QMetaType names no result type; setConnectionTimeouts drops the answer's value.
const RequestRow setConnectionTimeoutsRow{
    IsolateCommand::setConnectionTimeouts, QMetaType(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to set connection timeouts.", FailureOutcome::unsupported};
// A missing reply is no error here, so the text is empty; getDevicesLocked turns an answer without
// a value into std::nullopt.
const RequestRow getDevicesLockedRow{IsolateCommand::getDevicesLocked,
                                     QMetaType::fromType<QMap<QString, bool>>(),
                                     NoReplyOutcome::nothing, "", FailureOutcome::raise};
const RequestRow saveConfigurationRow{
    IsolateCommand::saveConfiguration, QMetaType::fromType<QString>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to save configuration.", FailureOutcome::unsupported};
const RequestRow loadConfigurationRow{
    IsolateCommand::loadConfiguration, QMetaType::fromType<bool>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to load configuration.", FailureOutcome::unsupported};
const RequestRow getCurrentConfigurationRow{
    IsolateCommand::getCurrentConfiguration, QMetaType::fromType<QString>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to get current configuration for deviceId: ",
    FailureOutcome::raise};
const RequestRow setDeviceLockRow{
    IsolateCommand::setDeviceLock, QMetaType::fromType<bool>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to set device lock for deviceId: ", FailureOutcome::raise};
const RequestRow subscribePropertyWriteRow{
    IsolateCommand::subscribePropertyWrite, QMetaType(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to subscribe to property writes.", FailureOutcome::raise};
const RequestRow unsubscribePropertyWriteRow{IsolateCommand::unsubscribePropertyWrite, QMetaType(),
                                             NoReplyOutcome::nothing, "", FailureOutcome::nothing};

// Sent in the start message when the lookup gives nothing, throws or times out, so the third item
// is filled in every case.
const QString noIdentifierText = QStringLiteral("000000");

void logIdentifierError(const std::exception_ptr& error)
{
    qDebug().noquote() << "Error getting unique device identifier";
    qDebug().noquote() << QString::fromStdString(common::describeException(error));
}

// Accepts the start reply only if it is present, is no failure and holds a bool. The order
// matters: the reply is dereferenced after the null check, and its value is read once a failure is
// ruled out.
void readStartReply(const std::optional<OpenDAQResult>& reply)
{
    if (!reply)
        throw StateError("Worker was not created, so the native openDAQ instance does not exist.");
    if (reply->isFailure())
        throw StateError("Failed to create the native openDAQ instance: " +
                         reply->exception()->toString());
    if (!holds<bool>(reply->value()))
        throw GenericException("Unexpected result type: " + readableTypeName(reply->value()));
}

void checkNotStarted(bool started)
{
    if (started)
        throw StateError("The worker was started already.");
}

} // namespace

OpenDAQFlutter::OpenDAQFlutter(WorkerSpawner spawnWorker, QObject* parent)
    : QObject(parent), m_spawnWorker(std::move(spawnWorker)),
      m_identifierSource(&MossbrineFlutter::getUniqueIdentifier)
{
    // Registered in the constructor, before a worker can be spawned, so that Qt's meta-type system
    // knows these types by name before any event arrives.
    qRegisterMetaType<ConnectionInfoList>();
    qRegisterMetaType<DeviceStructure>();
    qRegisterMetaType<DeviceStatusEvent>();
}

OpenDAQFlutter::~OpenDAQFlutter() = default;

OpenDAQFlutter::WorkerSpawner OpenDAQFlutter::dispatcherSpawner(EngineFactory makeEngine)
{
    // The closure owns makeEngine and passes it on as a const copy source rather than moving it
    // out, so the spawner can be called more than once.
    return [makeEngine = std::move(makeEngine)] {
        return Worker::spawn(Dispatcher::factory(makeEngine));
    };
}

// Spawns the worker, looks up the identifier and sends the start message, in that order. Errors,
// including the one for a second call, are thrown inside the coroutine and so reach the caller
// when it awaits the task.
QCoro::Task<> OpenDAQFlutter::addNativeLibPath(QString libraryPath, QString documentsPath)
{
    checkNotStarted(m_workerReady != nullptr);
    QPointer<OpenDAQFlutter> guard(this);
    auto ready = std::make_shared<detail::Completion<Worker*>>();
    // Set before the first suspension. From here a second start is refused, and requests made
    // while the worker is still being spawned wait on this completion instead of returning without
    // a reply. The local ready keeps the completion alive even if the facade goes away.
    m_workerReady = ready;

    std::unique_ptr<Worker> worker;
    try {
        worker = co_await m_spawnWorker();
    } catch (...) {
        // The error goes two ways: to the requests that wait on the completion, and through the
        // rethrow to the caller of addNativeLibPath.
        ready->fail(std::current_exception());
        throw;
    }
    // If the facade is gone, no member may be touched; the local unique_ptr still owns the new
    // worker and destroys it with the coroutine.
    if (!guard)
        co_return;
    // Ownership moves to the facade before the raw pointer is handed out, so a request that
    // resumes gets a pointer to a worker that m_worker already owns.
    m_worker = std::move(worker);
    ready->complete(m_worker.get());

    std::optional<QString> identifier;
    // The identifier is optional. An exception or a timeout is logged and leaves it empty, and the
    // start goes on; with the default source, which returns std::nullopt, the worker receives
    // "000000".
    try {
        const std::string what = "Getting the unique identifier timed out";
        identifier = co_await common::withTimeout(m_identifierSource(), m_identifierTimeout, what);
    } catch (...) {
        logIdentifierError(std::current_exception());
    }
    if (!guard)
        co_return;

    // Connected before the start message is sent, so events that the worker emits while it starts
    // are not lost.
    connectEvents(*m_worker);
    // An initializer list inside co_await trips g++ 12.
    const QVariantList items{libraryPath, documentsPath, identifier.value_or(noIdentifierText)};
    const auto reply = co_await m_worker->sendData(IsolateCommand::nativeLibPath, items);
    readStartReply(reply);
}

// Waits for the worker to close within the limit. Before a worker exists this does nothing and
// completes at once.
QCoro::Task<> OpenDAQFlutter::shutDown(std::chrono::milliseconds limit)
{
    if (m_worker)
        co_await m_worker->close(limit);
}

// Passes the worker's events on to the facade. With this as the receiver, Qt drops the connections
// when the facade is destroyed. Called once per worker, since a second call would deliver each
// event twice.
void OpenDAQFlutter::connectEvents(Worker& worker)
{
    QObject::connect(&worker, &Worker::onAttributeChanged, this,
                     &OpenDAQFlutter::onAttributeChanged);
    QObject::connect(&worker, &Worker::onPropertyWriteRemoved, this,
                     [this](const QStringList& event) {
                         // Entry 0 is skipped and entries 1 and 2 are passed on: ["x", "dev/ai0",
                         // "Gain"] emits ("dev/ai0", "Gain"). QStringList::value gives an empty
                         // string for a missing entry, so a short list does not read out of range.
                         Q_EMIT onPropertyWriteRemoved(event.value(1), event.value(2));
                     });
    QObject::connect(&worker, &Worker::onCoreComponentRemoved, this,
                     &OpenDAQFlutter::onCoreComponentRemoved);
    QObject::connect(&worker, &Worker::onCoreAttributeChanged, this,
                     &OpenDAQFlutter::onCoreAttributeChanged);
    QObject::connect(&worker, &Worker::onCorePropertyValueChanged, this,
                     &OpenDAQFlutter::onCorePropertyValueChanged);
    QObject::connect(&worker, &Worker::onPropertyWrite, this, &OpenDAQFlutter::onPropertyWrite);
    QObject::connect(&worker, &Worker::onCoreComponentStructureChanged, this,
                     &OpenDAQFlutter::onCoreComponentStructureChanged);
    QObject::connect(&worker, &Worker::onTreeChanged, this, &OpenDAQFlutter::onTreeChanged);
    QObject::connect(&worker, &Worker::onDeviceStatusChanged, this,
                     &OpenDAQFlutter::onDeviceStatusChanged);
}

QCoro::Task<std::optional<OpenDAQResult>> OpenDAQFlutter::send(IsolateCommand command,
                                                               QVariantList items, bool timed)
{
    // Without a start there is no completion to wait on, so the call returns no reply at once; the
    // request's row then decides what that means.
    if (!m_workerReady)
        co_return std::nullopt;
    QPointer<OpenDAQFlutter> guard(this);
    // A copy of the shared pointer, so the completion outlives the facade while this coroutine is
    // suspended on it.
    const auto ready = m_workerReady;
    Worker* worker = co_await ready->wait();
    if (!guard)
        co_return std::nullopt;
    // The message is sent before the timeout is set up, so the time spent waiting for the worker
    // to be spawned does not count against m_callTimeout.
    auto reply = worker->sendData(command, std::move(items));
    if (!timed)
        co_return co_await std::move(reply);
    co_return co_await common::withTimeout(std::move(reply), m_callTimeout,
                                           commandText(command) + " timed out");
}

// Sends the command and reads the reply by the row. The parameters are taken by value because they
// must live in the coroutine frame across the suspension. After the co_await no member is used, so
// no guard is needed; a facade destroyed while send waited for the worker shows up as a missing
// reply.
QCoro::Task<detail::Answer> OpenDAQFlutter::request(detail::RequestRow row, QVariantList items,
                                                    std::string argumentText)
{
    const auto reply = co_await send(row.command, std::move(items), row.timed);
    co_return detail::readReply(row, reply, argumentText);
}

// Pauses for m_discoveryWait and then tells whether a request makes sense. A start that happens
// during the pause counts, since m_workerReady is read afterwards.
QCoro::Task<bool> OpenDAQFlutter::waitBeforeDiscovery()
{
    QPointer<OpenDAQFlutter> guard(this);
    co_await QCoro::sleepFor(m_discoveryWait);
    // The guard is tested first; if the facade is gone, the short circuit keeps m_workerReady from
    // being read.
    co_return guard&& m_workerReady;
}

QCoro::Task<ConnectionInfoList> OpenDAQFlutter::discovery(bool includeReferenceDevices)
{
    // Discovery before a start gives an empty list. Without this check, request would get no reply
    // and the row's NoReplyOutcome::raise would apply.
    if (!co_await waitBeforeDiscovery())
        co_return ConnectionInfoList{};
    const QVariantList items{includeReferenceDevices};
    const auto answer = co_await request(discoveryRow, items);
    co_return answer.value.value<ConnectionInfoList>();
}

QCoro::Task<ConnectionInfoList> OpenDAQFlutter::deviceDiscovery(QString parentDeviceId)
{
    if (!co_await waitBeforeDiscovery())
        co_return ConnectionInfoList{};
    const QVariantList items{parentDeviceId, true};
    const auto answer = co_await request(deviceDiscoveryRow, items);
    co_return answer.value.value<ConnectionInfoList>();
}

// Shared by connect and connectSubdevice. A connection error becomes a ConnectionFailure value,
// while exceptions from request pass through, so callers have to handle both.
QCoro::Task<ConnectionResult> OpenDAQFlutter::connectRequest(detail::RequestRow row,
                                                             QVariantList items)
{
    const auto answer = co_await request(row, std::move(items));
    if (answer.kind == detail::Answer::Kind::connectionError) {
        QString message;
        // The message stays empty when the answer carries no reply or the reply no exception; the
        // error code is returned either way.
        if (answer.reply && answer.reply->exception())
            message = QString::fromStdString(answer.reply->exception()->toString());
        co_return ConnectionFailure{answer.connectionError, message};
    }
    co_return ConnectionSuccess{answer.value.value<ConnectionInfoList>()};
}

QCoro::Task<ConnectionResult> OpenDAQFlutter::connect(QString connectionString,
                                                      ClientType clientType, bool grouped)
{
    // Items have no names, just positions, so their order is part of the message. The enum needs
    // QVariant::fromValue because QVariant has no implicit conversion for it.
    const QVariantList items{connectionString, QVariant::fromValue(clientType), grouped};
    co_return co_await connectRequest(connectRow, items);
}

QCoro::Task<ConnectionResult> OpenDAQFlutter::connectSubdevice(QString groupDeviceId,
                                                               QString connectionString,
                                                               ClientType clientType)
{
    const QVariantList items{groupDeviceId, connectionString, QVariant::fromValue(clientType)};
    co_return co_await connectRequest(connectSubdeviceRow, items);
}

QCoro::Task<int> OpenDAQFlutter::disconnect(QString deviceId, bool grouped)
{
    const QVariantList items{deviceId, grouped};
    const auto answer = co_await request(disconnectRow, items);
    // The worker's bool becomes a status number: true gives 0 and false gives 1, so 0 means
    // success here, unlike in disconnectSubdevice, which returns the bool itself.
    co_return answer.value.toBool() ? 0 : 1;
}

QCoro::Task<bool> OpenDAQFlutter::disconnectSubdevice(QString groupDeviceId, QString subdevice)
{
    const QVariantList items{groupDeviceId, subdevice};
    const auto answer = co_await request(disconnectSubdeviceRow, items);
    co_return answer.value.toBool();
}

QCoro::Task<qint64> OpenDAQFlutter::createMultidevice(QString name, QStringList serialNumbers)
{
    // The serial numbers travel as one item, so three numbers still make a list of three items in
    // total: name, serial numbers and the fixed client type.
    const QVariantList items{name, serialNumbers, QVariant::fromValue(ClientType::control)};
    const auto answer = co_await request(createMultideviceRow, items);
    co_return answer.value.value<qint64>();
}

QCoro::Task<bool> OpenDAQFlutter::deleteMultidevice(QString name)
{
    const QVariantList items{name};
    const auto answer = co_await request(deleteMultideviceRow, items);
    co_return answer.value.toBool();
}

QCoro::Task<GroupDeviceInfo> OpenDAQFlutter::getGroupDeviceInfo()
{
    const QVariantList noItems;
    const auto answer = co_await request(getGroupDeviceInfoRow, noItems);
    co_return answer.value.value<GroupDeviceInfo>();
}

QCoro::Task<> OpenDAQFlutter::setConnectionTimeouts(qint64 configTimeoutMs,
                                                    qint64 inactivityTimeoutMs)
{
    const QVariantList items{configTimeoutMs, inactivityTimeoutMs};
    // The answer is dropped; a caller learns of a problem only through an exception.
    co_await request(setConnectionTimeoutsRow, items);
}

QCoro::Task<std::optional<QMap<QString, bool>>> OpenDAQFlutter::getDevicesLocked()
{
    const QVariantList noItems;
    const auto answer = co_await request(getDevicesLockedRow, noItems);
    // Keeps "no answer" apart from "no devices": the first is std::nullopt, the second an empty
    // map.
    if (answer.kind != detail::Answer::Kind::value)
        co_return std::nullopt;
    co_return answer.value.value<QMap<QString, bool>>();
}

QCoro::Task<QString> OpenDAQFlutter::saveConfiguration(QString deviceId)
{
    const QVariantList items{deviceId};
    const auto answer = co_await request(saveConfigurationRow, items);
    co_return answer.value.toString();
}

QCoro::Task<bool> OpenDAQFlutter::loadConfiguration(QString deviceId, QString configuration)
{
    const QVariantList items{deviceId, configuration};
    const auto answer = co_await request(loadConfigurationRow, items);
    co_return answer.value.toBool();
}

QCoro::Task<QString> OpenDAQFlutter::getCurrentConfiguration(QString deviceId)
{
    const QVariantList items{deviceId};
    // The row's text ends in "deviceId: ", so the id goes along as argumentText for readReply.
    // setDeviceLock does the same.
    const auto answer = co_await request(getCurrentConfigurationRow, items, deviceId.toStdString());
    co_return answer.value.toString();
}

QCoro::Task<bool> OpenDAQFlutter::setDeviceLock(QString deviceId, bool lock)
{
    const QVariantList items{deviceId, lock};
    const auto answer = co_await request(setDeviceLockRow, items, deviceId.toStdString());
    co_return answer.value.toBool();
}

QCoro::Task<> OpenDAQFlutter::subscribePropertyWrite(QString globalId, QString propertyPath)
{
    const QVariantList items{globalId, propertyPath};
    co_await request(subscribePropertyWriteRow, items);
}

QCoro::Task<> OpenDAQFlutter::unsubscribePropertyWrite(QString globalId, QString propertyPath)
{
    const QVariantList items{globalId, propertyPath};
    // Nothing is returned, and the row uses the nothing outcome for both a missing reply and a
    // failure, so unsubscribing is quieter than subscribing, whose row raises in both cases.
    co_await request(unsubscribePropertyWriteRow, items);
}

} // namespace bridge
