/*
 * Gives the app an asynchronous entry point to the openDAQ engine through the facade it owns.
 * start() registers the native library path and then releases those waiting in ready(); the other
 * calls do not wait for this themselves. Many methods return the facade's task as it is. The rest
 * add something: writes and calls get a time limit, some status queries go through chains, signal
 * lists are ordered and stored, and configuration changes are announced. Where members are used
 * after a suspension, a QPointer tells whether the object still exists.
 */
#include "quorvane_m/connection/opendaq_repository.h"

#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/bridge/mossbrine_flutter.h"
#include "quorvanem/bridge/opendaq_engine.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QRegularExpression>
#include <qcoro/qcorosignal.h>

namespace connection {

namespace {
const QString kProcedureFailed = QStringLiteral("Device failed to run procedure");

// A call's failure: as a write's, but a call is never "the same as the default".
PropertyWriteFailed callFailure(const std::exception_ptr& error)
{
    PropertyWriteFailed failed = propertyWriteFailure(error);
    failed.sameAsDefault = false;
    return failed;
}

QString withoutLeadingSlash(const QString& id)
{
    return id.startsWith(QLatin1Char('/')) ? id.mid(1) : id;
}

// Whether the first names the second without the root device's segment.
bool withoutRootSegment(const QString& full, const QString& relative)
{
    // For "root/IO/AI0" and "IO/AI0" the first slash is at 4 and the text after it equals the
    // second id, so they match. Just one segment is dropped, and an id without a slash, where
    // indexOf gives -1, does not match.
    const qsizetype slash = full.indexOf(QLatin1Char('/'));
    return slash > 0 && QStringView(full).mid(slash + 1) == relative;
}

// Equal ids, or the same id with and without the root device's segment.
bool sameSignal(const QString& requested, const QString& answered)
{
    // Leading slashes go first because a slash at position 0 would fail the slash > 0 test in
    // withoutRootSegment(). Both directions are tried since either side may carry the root
    // segment.
    const QString a = withoutLeadingSlash(requested);
    const QString b = withoutLeadingSlash(answered);
    return a == b || withoutRootSegment(a, b) || withoutRootSegment(b, a);
}
} // namespace

OpenDAQRepository::OpenDAQRepository(std::unique_ptr<bridge::OpenDAQFlutter> facade,
                                     signals_feature::SignalsRepository* signalStore,
                                     QObject* parent)
    : QObject(parent), m_facade(std::move(facade)), m_signals(signalStore)
{
    // Qualified with QObject because this class has a connect() of its own, which would hide the
    // static one.
    QObject::connect(m_facade.get(), &bridge::OpenDAQFlutter::onPropertyWriteRemoved, this,
                     &OpenDAQRepository::propertyWriteRemovals);
    QObject::connect(m_facade.get(), &bridge::OpenDAQFlutter::onPropertyWrite, this,
                     &OpenDAQRepository::propertyWrites);
}

OpenDAQRepository::~OpenDAQRepository() = default;

std::unique_ptr<bridge::OpenDAQFlutter> OpenDAQRepository::makeFacade()
{
    return std::make_unique<bridge::OpenDAQFlutter>(
        bridge::OpenDAQFlutter::dispatcherSpawner(bridge::openDAQEngineFactory()));
}

// The first caller does the setup; a later one just waits for it to end. m_ready is set even when
// the setup failed, so waiters are released instead of hanging, and the exception goes to the
// first caller alone.
QCoro::Task<> OpenDAQRepository::start(QString documentsPath)
{
    if (m_started) {
        co_await ready();
        co_return;
    }
    m_started = true;
    QPointer<OpenDAQRepository> self(this);
    std::exception_ptr failure;
    try {
        const QString libraryDir = co_await bridge::MossbrineFlutter::getNativeLibDir();
        if (!self)
            co_return;
        co_await m_facade->addNativeLibPath(libraryDir, documentsPath);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_ready = true;
    Q_EMIT becameReady();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> OpenDAQRepository::ready()
{
    // The check matters because becameReady is not emitted again once the setup has ended: waiting
    // for it then would not finish.
    if (!m_ready)
        co_await qCoro(this, &OpenDAQRepository::becameReady);
}

// Not a coroutine: like the other one-line forwards, it returns the facade's task and leaves
// awaiting and errors to the caller.
QCoro::Task<bridge::ConnectionInfoList> OpenDAQRepository::discovery(bool includeReferenceDevices)
{
    return m_facade->discovery(includeReferenceDevices);
}

QCoro::Task<bridge::ConnectionInfoList> OpenDAQRepository::deviceDiscovery(QString parentDeviceId)
{
    return m_facade->deviceDiscovery(std::move(parentDeviceId));
}

QCoro::Task<bridge::ConnectionResult>
OpenDAQRepository::connect(QString connectionString, bridge::ClientType clientType, bool grouped)
{
    return m_facade->connect(std::move(connectionString), clientType, grouped);
}

QCoro::Task<bridge::ConnectionResult>
OpenDAQRepository::connectSubdevice(QString groupDeviceId, QString connectionString,
                                    bridge::ClientType clientType)
{
    return m_facade->connectSubdevice(std::move(groupDeviceId), std::move(connectionString),
                                      clientType);
}

QCoro::Task<int> OpenDAQRepository::disconnect(QString deviceId, bool grouped)
{
    return m_facade->disconnect(std::move(deviceId), grouped);
}

QCoro::Task<bool> OpenDAQRepository::removeSubdevice(QString parentDeviceId, QString subdeviceId)
{
    return m_facade->disconnectSubdevice(std::move(parentDeviceId), std::move(subdeviceId));
}

QCoro::Task<qint64> OpenDAQRepository::createMultidevice(QString name, QStringList serialNumbers)
{
    return m_facade->createMultidevice(std::move(name), std::move(serialNumbers));
}

QCoro::Task<bool> OpenDAQRepository::deleteMultidevice(QString name)
{
    return m_facade->deleteMultidevice(std::move(name));
}

QCoro::Task<bridge::GroupDeviceInfo> OpenDAQRepository::getGroupDeviceInfo()
{
    return m_facade->getGroupDeviceInfo();
}

QCoro::Task<std::optional<QMap<QString, bool>>> OpenDAQRepository::getDevicesLocked()
{
    return m_facade->getDevicesLocked();
}

QCoro::Task<bool> OpenDAQRepository::setDeviceLock(QString deviceId, bool lock)
{
    return m_facade->setDeviceLock(std::move(deviceId), lock);
}

QCoro::Task<bridge::OperationMode> OpenDAQRepository::getDeviceOperationMode(QString deviceId)
{
    return m_facade->getDeviceOperationMode(std::move(deviceId));
}

QCoro::Task<bool> OpenDAQRepository::changeDeviceOperationMode(QString deviceId,
                                                               bridge::OperationMode mode)
{
    return m_facade->changeDeviceOperationMode(std::move(deviceId), mode);
}

QCoro::Task<QString> OpenDAQRepository::saveConfiguration(QString deviceId)
{
    return m_facade->saveConfiguration(std::move(deviceId));
}

QCoro::Task<bool> OpenDAQRepository::loadConfiguration(QString deviceId, QString configuration)
{
    QPointer<OpenDAQRepository> self(this);
    // deviceId is passed without a move because the signal after the wait still needs it. A load
    // answered with false, or one that throws, sends no signal.
    const bool loaded = co_await m_facade->loadConfiguration(deviceId, std::move(configuration));
    if (self && loaded)
        Q_EMIT configurationsChanged(deviceId);
    co_return loaded;
}

QCoro::Task<QString> OpenDAQRepository::getCurrentConfiguration(QString deviceId)
{
    return m_facade->getCurrentConfiguration(std::move(deviceId));
}

QCoro::Task<> OpenDAQRepository::subscribePropertyWrite(QString globalId, QString propertyPath)
{
    return m_facade->subscribePropertyWrite(std::move(globalId), std::move(propertyPath));
}

QCoro::Task<> OpenDAQRepository::unsubscribePropertyWrite(QString globalId, QString propertyPath)
{
    try {
        co_await m_facade->unsubscribePropertyWrite(std::move(globalId), std::move(propertyPath));
    } catch (...) {
        // Dropping a reference that the worker no longer holds changes nothing.
    }
}

// A write that fails while awaited does not throw: propertyWriteOutcome() turns a refusal, a
// timeout or an exception into a PropertyWriteFailed. The limit is the one setAttribute() and
// callOutcome() use too.
QCoro::Task<PropertyWriteResult> OpenDAQRepository::setProperty(QString path, QString name,
                                                                QString value)
{
    auto write = m_facade->setProperty(std::move(path), std::move(name), std::move(value));
    co_return co_await propertyWriteOutcome(std::move(write), m_writeLimit);
}

// Unlike setProperty(), gives the caller no reason: a refusal, a timeout and an exception all come
// back as false, and only the last two leave a debug line.
QCoro::Task<bool> OpenDAQRepository::setAttribute(QString path, QString name, QString value)
{
    try {
        auto write = m_facade->setAttribute(std::move(path), std::move(name), std::move(value));
        std::string what = "Operation timed out";
        co_return co_await common::withTimeout(std::move(write), m_writeLimit, std::move(what));
    } catch (...) {
        qDebug().noquote() << QString::fromStdString(
            common::describeException(std::current_exception()));
    }
    co_return false;
}

// Shared end of runFunction() and runProcedure(): awaits the call under the write limit, turns an
// exception into a PropertyWriteFailed and, when a call that changes configurations succeeded,
// announces it for path. path and name are taken by value so that they outlive the wait.
QCoro::Task<PropertyWriteResult>
OpenDAQRepository::callOutcome(QString path, QString name, QCoro::Task<PropertyWriteResult> call)
{
    QPointer<OpenDAQRepository> self(this);
    PropertyWriteResult result;
    try {
        std::string what = "Operation timed out";
        result = co_await common::withTimeout(std::move(call), m_writeLimit, std::move(what));
    } catch (...) {
        co_return callFailure(std::current_exception());
    }
    if (self && std::holds_alternative<PropertyWriteOk>(result) && isConfigurationMutator(name))
        Q_EMIT configurationsChanged(path);
    co_return result;
}

QCoro::Task<PropertyWriteResult> OpenDAQRepository::runFunction(QString path, QString name,
                                                                QString arguments)
{
    // The lambda captures nothing and takes its strings as by-value parameters, which the
    // coroutine frame keeps. Captures would live in the temporary closure, which is gone at the
    // end of this statement while the call may still be running. path and name are copied because
    // callOutcome() needs them too.
    auto call = [](bridge::OpenDAQFlutter& facade, QString path, QString name,
                   QString arguments) -> QCoro::Task<PropertyWriteResult> {
        QString returned =
            co_await facade.runFunction(std::move(path), std::move(name), std::move(arguments));
        co_return PropertyWriteOk{std::move(returned)};
    }(*m_facade, path, name, std::move(arguments));
    co_return co_await callOutcome(std::move(path), std::move(name), std::move(call));
}

QCoro::Task<PropertyWriteResult> OpenDAQRepository::runProcedure(QString path, QString name,
                                                                 QString arguments)
{
    auto call = [](bridge::OpenDAQFlutter& facade, QString path, QString name,
                   QString arguments) -> QCoro::Task<PropertyWriteResult> {
        const bridge::OpenDAQResult reply =
            co_await facade.runProcedure(std::move(path), std::move(name), std::move(arguments));
        // A success reply is not enough: its value must be a boolean true. A reply holding false,
        // a number or nothing becomes a PropertyWriteFailed, which callOutcome() passes on without
        // a signal.
        if (reply.isSuccess() && reply.value().typeId() == QMetaType::Bool &&
            reply.value().toBool())
            co_return PropertyWriteOk{true};
        co_return PropertyWriteFailed{kProcedureFailed, false, false};
    }(*m_facade, path, name, std::move(arguments));
    co_return co_await callOutcome(std::move(path), std::move(name), std::move(call));
}

QCoro::Task<bool> OpenDAQRepository::startAcquisition(QString componentId)
{
    return m_facade->start(std::move(componentId));
}

QCoro::Task<bool> OpenDAQRepository::stopAcquisition(QString componentId)
{
    return m_facade->stop(std::move(componentId));
}

QCoro::Task<bridge::NodePropertyList> OpenDAQRepository::getDeviceInfo(QString deviceId)
{
    return m_facade->getDeviceInfo(std::move(deviceId));
}

QCoro::Task<std::vector<common::SignalInfo>> OpenDAQRepository::getSignals(QStringList ids)
{
    QPointer<OpenDAQRepository> self(this);
    const bridge::SignalInfoList answer = co_await m_facade->getSignals(std::move(ids));
    std::vector<common::SignalInfo> ordered =
        orderCatalogue(std::vector<common::SignalInfo>(answer.begin(), answer.end()));
    // The store is optional, and its content is replaced, not merged. A request that throws does
    // not get here, so the earlier signals then stay.
    if (self && m_signals) {
        m_signals->clearSignals();
        m_signals->addAllSignals(ordered);
    }
    co_return ordered;
}

QCoro::Task<std::optional<bridge::LatestSignalValueMap>>
OpenDAQRepository::getMultipleLatestSignalValue(QStringList signalIds)
{
    const auto answer = co_await m_facade->getMultipleLatestSignalValue(signalIds);
    if (!answer)
        co_return std::nullopt;
    co_return keyedByRequest(*answer, signalIds);
}

// Gives each value back under the id the caller asked with, since the answer may spell it with or
// without a leading slash or root segment. Asked for "IO/AI0" and answered under "/root/IO/AI0",
// the value is keyed "IO/AI0". An id without a match is left out, so callers must handle absent
// keys.
bridge::LatestSignalValueMap
OpenDAQRepository::keyedByRequest(const bridge::LatestSignalValueMap& answer,
                                  const QStringList& requested)
{
    bridge::LatestSignalValueMap keyed;
    for (const QString& id : requested) {
        if (const auto exact = answer.find(id); exact != answer.end()) {
            keyed.insert(id, *exact);
            continue;
        }
        for (auto entry = answer.begin(); entry != answer.end(); ++entry) {
            if (sameSignal(id, entry.key())) {
                keyed.insert(id, entry.value());
                break;
            }
        }
    }
    return keyed;
}

// Callers asking about the same device while a request is out share its result instead of sending
// another. The first registers a PendingStoringStatus under the device id and later ones wait on
// it. A failed request becomes a default status for all of them, so they see no exception from it.
QCoro::Task<bridge::SystemStoringStatus> OpenDAQRepository::getStoringStatus(QString deviceId)
{
    if (const auto joined = m_storingStatusInFlight.find(deviceId);
        joined != m_storingStatusInFlight.end()) {
        const auto pending = joined->second;
        co_return co_await pending->wait();
    }
    const auto pending = std::make_shared<PendingStoringStatus>();
    m_storingStatusInFlight[deviceId] = pending;
    QPointer<OpenDAQRepository> self(this);
    bridge::SystemStoringStatus status;
    try {
        // Wrapped so that the facade is called when the chain runs the closure, not here;
        // getStatusSubtree() does the same with a chain of its own.
        auto call = [facade = m_facade.get(), deviceId] {
            return facade->getStoringStatus(deviceId);
        };
        status = co_await m_storingStatusChain.run<bridge::SystemStoringStatus>(std::move(call));
    } catch (...) {
        // Unavailable, without blocks.
        status = bridge::SystemStoringStatus{};
    }
    // The entry goes before complete() releases the waiters, so one that asks again at once starts
    // a fresh request rather than joining this finished one.
    if (self) {
        const auto mine = m_storingStatusInFlight.find(deviceId);
        if (mine != m_storingStatusInFlight.end() && mine->second == pending)
            m_storingStatusInFlight.erase(mine);
    }
    // Runs even when the repository is gone, because waiters hold the pending object themselves
    // and would otherwise stay suspended.
    pending->complete(status);
    co_return status;
}

QCoro::Task<bridge::TreeNode> OpenDAQRepository::getStatusSubtree(QString globalId)
{
    auto call = [facade = m_facade.get(), globalId] {
        return facade->getStatusSubtree(globalId);
    };
    co_return co_await m_statusSubtreeChain.run<bridge::TreeNode>(std::move(call));
}

QCoro::Task<bridge::TreeNode> OpenDAQRepository::getComponent(QString globalId)
{
    return m_facade->getComponent(std::move(globalId));
}

QCoro::Task<bridge::DeviceStructure>
OpenDAQRepository::getDeviceChannelsAndFunctionBlocks(QString deviceId)
{
    return m_facade->getDeviceChannelsAndFunctionBlocks(std::move(deviceId));
}

QCoro::Task<QString> OpenDAQRepository::addFunctionBlock(QString parentId, QString typeId)
{
    return m_facade->addFunctionBlock(std::move(parentId), std::move(typeId));
}

QCoro::Task<bool> OpenDAQRepository::removeFunctionBlock(QString parentId, QString blockId)
{
    return m_facade->removeFunctionBlock(std::move(parentId), std::move(blockId));
}

QCoro::Task<bridge::DaqFunctionBlockTypeList>
OpenDAQRepository::getAvailableFunctionBlockTypes(QString componentId)
{
    return m_facade->getAvailableFunctionBlockTypes(std::move(componentId));
}

QCoro::Task<bool> OpenDAQRepository::assignInputPort(qint64 portIndex, QString blockId,
                                                     QString signalId)
{
    return m_facade->assignInputPort(portIndex, std::move(blockId), std::move(signalId));
}

QCoro::Task<bool> OpenDAQRepository::removeInputPort(qint64 portIndex, QString blockId)
{
    return m_facade->removeInputPort(portIndex, std::move(blockId));
}

QCoro::Task<bridge::ComponentSearchResultList> OpenDAQRepository::searchComponents(QString query)
{
    return m_facade->searchComponents(std::move(query));
}

QCoro::Task<bridge::ComponentPathEntryList> OpenDAQRepository::getComponentPath(QString globalId)
{
    return m_facade->getComponentPath(std::move(globalId));
}

QCoro::Task<bool> OpenDAQRepository::isComponentChainVisible(QString globalId)
{
    return m_facade->isComponentChainVisible(std::move(globalId));
}

QCoro::Task<bridge::CallableArgumentList> OpenDAQRepository::getCallableArguments(QString globalId,
                                                                                  QString property)
{
    return m_facade->getCallableArguments(std::move(globalId), std::move(property));
}

// Does not wait for the engine's answer, and a failure reaches the error log rather than the
// caller.
void OpenDAQRepository::setConnectionTimeouts(qint64 configTimeoutMs, qint64 inactivityTimeoutMs)
{
    common::runDetached(m_facade->setConnectionTimeouts(configTimeoutMs, inactivityTimeoutMs),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

// Compares the whole name, with case, so "Device.Configuration.Save" does not count. A further
// call that changes configurations must be added here, or callOutcome() sends no signal for it.
bool OpenDAQRepository::isConfigurationMutator(const QString& propertyPath)
{
    return propertyPath == QLatin1String("Configuration.Save") ||
           propertyPath == QLatin1String("Configuration.Load") ||
           propertyPath == QLatin1String("Configuration.New") ||
           propertyPath == QLatin1String("Configuration.Delete");
}

// Puts AI first, then CAN, navigation and the rest, keeping the given order inside each group by
// making one pass per group. Records with the local ids CAN, Temp and ai, none of them under a
// navigation node, come back as ai, CAN, Temp.
std::vector<common::SignalInfo>
OpenDAQRepository::orderCatalogue(const std::vector<common::SignalInfo>& records)
{
    // Needs at least one digit and a slash on both sides: "/root/Navigation1/Lat" matches,
    // "/root/Navigation/Lat" does not.
    static const QRegularExpression navigation(QStringLiteral("/Navigation\\d+/"));
    const auto groupOf = [](const common::SignalInfo& record) {
        const QString localId = QString::fromStdString(record.localId).toUpper();
        if (localId == QLatin1String("AI"))
            return 0;
        if (localId == QLatin1String("CAN"))
            return 1;
        if (navigation.match(QString::fromStdString(record.id)).hasMatch())
            return 2;
        return 3;
    };
    std::vector<common::SignalInfo> ordered;
    ordered.reserve(records.size());
    // The bound must stay equal to the number of groups groupOf() can return; a record in a group
    // past it would be dropped from the result.
    for (int group = 0; group < 4; ++group) {
        for (const auto& record : records) {
            if (groupOf(record) == group)
                ordered.push_back(record);
        }
    }
    return ordered;
}

} // namespace connection
