#include "quorvane_m/connection/opendaq_repository.h"

#include "quorvane_m/shell/error_log.h"
#include "quorvanem/bridge/mossbrine_flutter.h"
#include "quorvanem/bridge/opendaq_engine.h"
#include "quorvanem/common/async.h"

#include <QRegularExpression>
#include <qcoro/qcorosignal.h>

namespace connection {

OpenDAQRepository::OpenDAQRepository(std::unique_ptr<bridge::OpenDAQFlutter> facade,
                                     QObject* parent)
    : QObject(parent), m_facade(std::move(facade))
{
    QObject::connect(m_facade.get(), &bridge::OpenDAQFlutter::onPropertyWriteRemoved, this,
                     &OpenDAQRepository::propertyWriteRemovals);
}

OpenDAQRepository::~OpenDAQRepository() = default;

std::unique_ptr<bridge::OpenDAQFlutter> OpenDAQRepository::makeFacade()
{
    return std::make_unique<bridge::OpenDAQFlutter>(
        bridge::OpenDAQFlutter::dispatcherSpawner(bridge::openDAQEngineFactory()));
}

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
    if (!m_ready)
        co_await qCoro(this, &OpenDAQRepository::becameReady);
}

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

QCoro::Task<QString> OpenDAQRepository::saveConfiguration(QString deviceId)
{
    return m_facade->saveConfiguration(std::move(deviceId));
}

QCoro::Task<bool> OpenDAQRepository::loadConfiguration(QString deviceId, QString configuration)
{
    QPointer<OpenDAQRepository> self(this);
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

void OpenDAQRepository::setConnectionTimeouts(qint64 configTimeoutMs, qint64 inactivityTimeoutMs)
{
    common::runDetached(m_facade->setConnectionTimeouts(configTimeoutMs, inactivityTimeoutMs),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

bool OpenDAQRepository::isConfigurationMutator(const QString& propertyPath)
{
    return propertyPath == QLatin1String("Configuration.Save") ||
           propertyPath == QLatin1String("Configuration.Load") ||
           propertyPath == QLatin1String("Configuration.New") ||
           propertyPath == QLatin1String("Configuration.Delete");
}

std::vector<common::SignalInfo>
OpenDAQRepository::orderCatalogue(const std::vector<common::SignalInfo>& records)
{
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
    for (int group = 0; group < 4; ++group) {
        for (const auto& record : records) {
            if (groupOf(record) == group)
                ordered.push_back(record);
        }
    }
    return ordered;
}

} // namespace connection
