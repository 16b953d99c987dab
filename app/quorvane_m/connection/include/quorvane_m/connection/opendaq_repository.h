#pragma once

// Every device operation of the app runs through here: it holds the one
// bridge facade, starts it, and adds what the app needs on top of its calls.

#include "quorvane_m/connection/call_chain.h"
#include "quorvane_m/connection/property_write_result.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/signal_info.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace signals_feature {
class SignalsRepository;
}

namespace connection {

class OpenDAQRepository : public QObject
{
    Q_OBJECT

public:
    // Takes the facade it runs on; nothing starts before start(). getSignals
    // refills `signalStore` when given.
    explicit OpenDAQRepository(std::unique_ptr<bridge::OpenDAQFlutter> facade,
                               signals_feature::SignalsRepository* signalStore = nullptr,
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
    QCoro::Task<bridge::OperationMode> getDeviceOperationMode(QString deviceId);
    // Sets the mode of the device and every device below it.
    QCoro::Task<bool> changeDeviceOperationMode(QString deviceId, bridge::OperationMode mode);

    QCoro::Task<QString> saveConfiguration(QString deviceId);
    // Announces the device on configurationsChanged once loaded.
    QCoro::Task<bool> loadConfiguration(QString deviceId, QString configuration);
    QCoro::Task<QString> getCurrentConfiguration(QString deviceId);

    QCoro::Task<> subscribePropertyWrite(QString globalId, QString propertyPath);
    // Completes whatever the worker answers.
    QCoro::Task<> unsubscribePropertyWrite(QString globalId, QString propertyPath);

    // Writes and calls wait at most writeLimit() and never raise; the facade's
    // own call limit counts as a time-out too.
    QCoro::Task<PropertyWriteResult> setProperty(QString path, QString name, QString value);
    // False when refused, timed out or failed; an error is written to the log.
    QCoro::Task<bool> setAttribute(QString path, QString name, QString value);
    // Ok with the returned text. A configuration mutator that succeeded is
    // announced on configurationsChanged, with runProcedure too.
    QCoro::Task<PropertyWriteResult> runFunction(QString path, QString name, QString arguments);
    // Ok with true; a false or failed reply gives "Device failed to run procedure".
    QCoro::Task<PropertyWriteResult> runProcedure(QString path, QString name, QString arguments);
    std::chrono::milliseconds writeLimit() const { return m_writeLimit; }
    void setWriteLimit(std::chrono::milliseconds limit) { m_writeLimit = limit; }

    // Acquisition on a component (the worker's start and stop); start() is
    // the bridge's own start.
    QCoro::Task<bool> startAcquisition(QString componentId);
    QCoro::Task<bool> stopAcquisition(QString componentId);
    QCoro::Task<bridge::NodePropertyList> getDeviceInfo(QString deviceId);

    // The catalogue in orderCatalogue's order; the signals repository is
    // refilled only once the bridge has answered.
    QCoro::Task<std::vector<common::SignalInfo>> getSignals(QStringList ids);
    // Keyed by the requested ids; nothing when the request was dropped.
    QCoro::Task<std::optional<bridge::LatestSignalValueMap>>
    getMultipleLatestSignalValue(QStringList signalIds);
    // Answers `unavailable` on any error. A request for a device whose request
    // is still out joins it; one for another device waits its turn, since the
    // worker takes one at a time.
    QCoro::Task<bridge::SystemStoringStatus> getStoringStatus(QString deviceId);
    // Each call starts once the previous one has ended.
    QCoro::Task<bridge::TreeNode> getStatusSubtree(QString globalId);

    // The component pages' calls, as the facade answers them (its texts when
    // the worker is missing or reports a failure). The empty device id is the
    // device of the current connection; tree changes come on the facade's
    // onTreeChanged.
    QCoro::Task<bridge::TreeNode> getComponent(QString globalId);
    QCoro::Task<bridge::DeviceStructure> getDeviceChannelsAndFunctionBlocks(QString deviceId);
    // The new block's global id, empty when nothing was added.
    QCoro::Task<QString> addFunctionBlock(QString parentId, QString typeId);
    QCoro::Task<bool> removeFunctionBlock(QString parentId, QString blockId);
    QCoro::Task<bridge::DaqFunctionBlockTypeList>
    getAvailableFunctionBlockTypes(QString componentId);
    QCoro::Task<bool> assignInputPort(qint64 portIndex, QString blockId, QString signalId);
    QCoro::Task<bool> removeInputPort(qint64 portIndex, QString blockId);
    QCoro::Task<bridge::ComponentSearchResultList> searchComponents(QString query);
    QCoro::Task<bridge::ComponentPathEntryList> getComponentPath(QString globalId);
    // True also when the worker gives no boolean answer.
    QCoro::Task<bool> isComponentChainVisible(QString globalId);
    QCoro::Task<bridge::CallableArgumentList> getCallableArguments(QString globalId,
                                                                   QString property);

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
    // The answer re-keyed by the requested ids: the engine keys values by the
    // signals' global ids, which a requested relative id only ends with.
    static bridge::LatestSignalValueMap keyedByRequest(const bridge::LatestSignalValueMap& answer,
                                                       const QStringList& requested);

    // Serialises calls that must not overlap on the worker.
    CallChain& statusSubtreeChain() { return m_statusSubtreeChain; }

Q_SIGNALS:
    void becameReady();
    void configurationsChanged(const QString& path);
    void propertyWriteRemovals(const QString& componentGlobalId, const QString& propertyPath);
    // Written values of the properties subscribed with subscribePropertyWrite.
    void propertyWrites(const bridge::PropertyWriteEvent& event);

private:
    using PendingStoringStatus = bridge::detail::Completion<bridge::SystemStoringStatus>;

    QCoro::Task<PropertyWriteResult> callOutcome(QString path, QString name,
                                                 QCoro::Task<PropertyWriteResult> call);

    std::unique_ptr<bridge::OpenDAQFlutter> m_facade;
    signals_feature::SignalsRepository* m_signals = nullptr;
    bool m_started = false;
    bool m_ready = false;
    std::chrono::milliseconds m_writeLimit = kPropertyWriteLimit;
    CallChain m_statusSubtreeChain;
    CallChain m_storingStatusChain;
    std::map<QString, std::shared_ptr<PendingStoringStatus>> m_storingStatusInFlight;
};

} // namespace connection
