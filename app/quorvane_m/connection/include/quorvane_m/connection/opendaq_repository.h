#pragma once

// Every device operation of the app runs through here: it holds the one
// bridge facade, starts it, and adds what the app needs on top of its calls.

#include "quorvane_m/connection/call_chain.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/signal_info.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace connection {

class OpenDAQRepository : public QObject
{
    Q_OBJECT

public:
    // Takes the facade it runs on; nothing starts before start().
    explicit OpenDAQRepository(std::unique_ptr<bridge::OpenDAQFlutter> facade,
                               QObject* parent = nullptr);
    ~OpenDAQRepository() override;

    // The facade over the plug-in's engine, as the app runs it.
    static std::unique_ptr<bridge::OpenDAQFlutter> makeFacade();

    // Starts the bridge with the folder of the native libraries and the
    // documents folder; runs once. A failure is raised to the first caller
    // and leaves the repository ready, with calls raising the facade's
    // "Worker is not initialized or failed to …" texts.
    QCoro::Task<> start(QString documentsPath);
    bool isReady() const { return m_ready; }
    // Completes once start() has ended.
    QCoro::Task<> ready();

    bridge::OpenDAQFlutter& facade() { return *m_facade; }

    QCoro::Task<bridge::ConnectionInfoList> discovery(bool includeReferenceDevices);
    QCoro::Task<bridge::ConnectionInfoList> deviceDiscovery(QString parentDeviceId);
    QCoro::Task<bridge::ConnectionResult> connect(QString connectionString,
                                                  bridge::ClientType clientType, bool grouped);
    QCoro::Task<bridge::ConnectionResult> connectSubdevice(QString groupDeviceId,
                                                           QString connectionString,
                                                           bridge::ClientType clientType);
    // 0 when disconnected, 1 when the plug-in refused.
    QCoro::Task<int> disconnect(QString deviceId, bool grouped);
    QCoro::Task<bool> removeSubdevice(QString parentDeviceId, QString subdeviceId);
    QCoro::Task<qint64> createMultidevice(QString name, QStringList serialNumbers);
    QCoro::Task<bool> deleteMultidevice(QString name);
    QCoro::Task<bridge::GroupDeviceInfo> getGroupDeviceInfo();
    QCoro::Task<std::optional<QMap<QString, bool>>> getDevicesLocked();
    QCoro::Task<bool> setDeviceLock(QString deviceId, bool lock);

    QCoro::Task<QString> saveConfiguration(QString deviceId);
    // Announces the device on configurationsChanged once loaded.
    QCoro::Task<bool> loadConfiguration(QString deviceId, QString configuration);
    QCoro::Task<QString> getCurrentConfiguration(QString deviceId);

    QCoro::Task<> subscribePropertyWrite(QString globalId, QString propertyPath);
    // Completes whatever the worker answers.
    QCoro::Task<> unsubscribePropertyWrite(QString globalId, QString propertyPath);

    // Sends the stored timeouts without waiting for the answer.
    void setConnectionTimeouts(qint64 configTimeoutMs, qint64 inactivityTimeoutMs);

    // "Configuration.Save", "Configuration.Load", "Configuration.New" and
    // "Configuration.Delete".
    static bool isConfigurationMutator(const QString& propertyPath);
    // The catalogue order: local id "AI", then "CAN", then the navigation
    // signals ("/Navigation<digits>/" in the id), then the rest, each group
    // in the bridge's order.
    static std::vector<common::SignalInfo>
    orderCatalogue(const std::vector<common::SignalInfo>& records);

    // Serialises calls that must not overlap on the worker.
    CallChain& statusSubtreeChain() { return m_statusSubtreeChain; }

Q_SIGNALS:
    void becameReady();
    void configurationsChanged(const QString& path);
    void propertyWriteRemovals(const QString& componentGlobalId, const QString& propertyPath);

private:
    std::unique_ptr<bridge::OpenDAQFlutter> m_facade;
    bool m_started = false;
    bool m_ready = false;
    CallChain m_statusSubtreeChain;
};

} // namespace connection
