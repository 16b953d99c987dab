#pragma once

// The UI-side facade of the worker: starts it and has it create the engine,
// sends one command per request method and turns the reply into a value, a
// default or a raised error, and republishes the worker's events as signals.

#include "quorvanem/bridge/component_search.h"
#include "quorvanem/bridge/connection_info.h"
#include "quorvanem/bridge/connection_result.h"
#include "quorvanem/bridge/detail/completion.h"
#include "quorvanem/bridge/detail/request_rows.h"
#include "quorvanem/bridge/device_events.h"
#include "quorvanem/bridge/engine.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/log_file_info.h"
#include "quorvanem/bridge/signal_values.h"
#include "quorvanem/bridge/storing_status.h"
#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/bridge/worker.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

namespace bridge {

class OpenDAQFlutter : public QObject
{
    Q_OBJECT

public:
    using WorkerSpawner = std::function<QCoro::Task<std::unique_ptr<Worker>>()>;
    using IdentifierSource = std::function<QCoro::Task<std::optional<QString>>()>;

    // Starts nothing; addNativeLibPath starts the worker with `spawnWorker`.
    explicit OpenDAQFlutter(WorkerSpawner spawnWorker, QObject* parent = nullptr);
    // Stops the worker and joins its thread.
    ~OpenDAQFlutter() override;

    // Spawns a worker running the command dispatcher over this engine.
    static WorkerSpawner dispatcherSpawner(EngineFactory makeEngine);

    // Starts the worker and has it create the engine; runs once.
    QCoro::Task<> addNativeLibPath(QString libraryPath, QString documentsPath);
    // Ends the worker once the requests sent so far are answered (at most
    // `limit`); later requests fail with StateError "Closed". Nothing to end
    // before the worker runs.
    QCoro::Task<> shutDown(std::chrono::milliseconds limit);
    // Whether a request sent to the worker still waits for its reply.
    bool hasPendingRequests() const { return m_worker && m_worker->hasPendingRequests(); }

    QCoro::Task<ConnectionInfoList> discovery(bool includeReferenceDevices);
    QCoro::Task<ConnectionInfoList> deviceDiscovery(QString parentDeviceId);
    QCoro::Task<ConnectionResult> connect(QString connectionString, ClientType clientType,
                                          bool grouped);
    QCoro::Task<ConnectionResult> connectSubdevice(QString groupDeviceId, QString connectionString,
                                                   ClientType clientType);
    // 0 when the device was disconnected, 1 when the plug-in refused.
    QCoro::Task<int> disconnect(QString deviceId, bool grouped);
    QCoro::Task<bool> disconnectSubdevice(QString groupDeviceId, QString subdevice);
    QCoro::Task<qint64> createMultidevice(QString name, QStringList serialNumbers);
    QCoro::Task<bool> deleteMultidevice(QString name);
    QCoro::Task<GroupDeviceInfo> getGroupDeviceInfo();
    QCoro::Task<> setConnectionTimeouts(qint64 configTimeoutMs, qint64 inactivityTimeoutMs);

    // Nothing while the worker has no engine.
    QCoro::Task<std::optional<QMap<QString, bool>>> getDevicesLocked();
    QCoro::Task<QString> saveConfiguration(QString deviceId);
    QCoro::Task<bool> loadConfiguration(QString deviceId, QString configuration);
    QCoro::Task<QString> getCurrentConfiguration(QString deviceId);
    QCoro::Task<bool> setDeviceLock(QString deviceId, bool lock);
    QCoro::Task<> subscribePropertyWrite(QString globalId, QString propertyPath);

    // Component trees, tags, channel signals and device information.
    QCoro::Task<TreeNode> getStatusSubtree(QString globalId);
    QCoro::Task<NodePropertyList> getDeviceInfo(QString deviceId);
    QCoro::Task<QStringList> getInstanceChannelsTags();
    QCoro::Task<TreeNodeList> getInstanceTagChannels(QString tag);
    QCoro::Task<QStringList> getChannelSignals(QString channelId);

    // The SDK road: subtrees, device structures, operation modes, search,
    // display paths and callable arguments. isComponentChainVisible answers
    // true for anything but a successful boolean.
    QCoro::Task<DeviceStructure> getDeviceChannelsAndFunctionBlocks(QString deviceId);
    QCoro::Task<TreeNode> getComponent(QString globalId);
    QCoro::Task<ComponentSearchResultList> searchComponents(QString query);
    QCoro::Task<OperationMode> getDeviceOperationMode(QString deviceId);
    QCoro::Task<bool> changeDeviceOperationMode(QString deviceId, OperationMode mode);
    QCoro::Task<ComponentPathEntryList> getComponentPath(QString globalId);
    QCoro::Task<bool> isComponentChainVisible(QString globalId);
    QCoro::Task<CallableArgumentList> getCallableArguments(QString globalId, QString property);

    // Writes, calls, function blocks, input ports and acquisition. setAttribute
    // answers false on a failure, runProcedure the reply itself.
    QCoro::Task<bool> setProperty(QString globalId, QString property, QString value);
    QCoro::Task<bool> setAttribute(QString globalId, QString attribute, QString value);
    QCoro::Task<QString> runFunction(QString globalId, QString property, QString arguments);
    QCoro::Task<OpenDAQResult> runProcedure(QString globalId, QString property, QString arguments);
    QCoro::Task<bool> componentBeginUpdate(QString globalId);
    QCoro::Task<bool> componentEndUpdate(QString globalId);
    QCoro::Task<QString> addFunctionBlock(QString parentId, QString typeId);
    QCoro::Task<bool> removeFunctionBlock(QString parentId, QString blockId);
    QCoro::Task<DaqFunctionBlockTypeList> getAvailableFunctionBlockTypes(QString componentId);
    QCoro::Task<bool> assignInputPort(qint64 portIndex, QString blockId, QString signalId);
    QCoro::Task<bool> removeInputPort(qint64 portIndex, QString blockId);
    QCoro::Task<bool> start(QString deviceId);
    QCoro::Task<bool> stop(QString deviceId);

    // Storing and XCP status; the poller takes the last two as functions.
    QCoro::Task<SystemStoringStatus> getStoringStatus(QString deviceId);
    QCoro::Task<FunctionBlockIdSet> getDeviceXcpFunctionBlockIdList(QString deviceId);
    QCoro::Task<XcpStatus> getXcpStatusList(FunctionBlockIdSet blockIds);
    std::function<QCoro::Task<FunctionBlockIdSet>(QString)> deviceXcpFunctionBlockIdListFunction();
    std::function<QCoro::Task<XcpStatus>(FunctionBlockIdSet)> xcpStatusListFunction();

    // Signal catalogue and latest values; a poll already in flight gives nothing.
    QCoro::Task<SignalInfoList> getSignals(QStringList ids);
    QCoro::Task<std::optional<LatestSignalValueMap>>
    getMultipleLatestSignalValue(QStringList signalIds);
    QCoro::Task<> unsubscribePropertyWrite(QString globalId, QString propertyPath);
    // Publishes the new samples of these signals on fetchDataStream; returns
    // nothing. A second call while one is in flight does nothing.
    QCoro::Task<> fetchData(QStringList signalIds);

    // The pattern every request method runs: waits for the worker (no worker
    // counts as no reply), sends the command with its items, with the call
    // time limit when the row says so, and reads the reply by the row.
    QCoro::Task<detail::Answer> request(detail::RequestRow row, QVariantList items,
                                        std::string argumentText);
    QCoro::Task<detail::Answer> request(detail::RequestRow row, QVariantList items)
    {
        return request(row, std::move(items), std::string());
    }

    std::chrono::milliseconds callTimeout() const { return m_callTimeout; }
    void setCallTimeout(std::chrono::milliseconds limit) { m_callTimeout = limit; }
    std::chrono::milliseconds identifierTimeout() const { return m_identifierTimeout; }
    void setIdentifierTimeout(std::chrono::milliseconds limit) { m_identifierTimeout = limit; }
    std::chrono::milliseconds discoveryWait() const { return m_discoveryWait; }
    void setDiscoveryWait(std::chrono::milliseconds wait) { m_discoveryWait = wait; }
    void setIdentifierSource(IdentifierSource source) { m_identifierSource = std::move(source); }

Q_SIGNALS:
    // The whole list: "onAttributeChanged", component id, attribute, value.
    void onAttributeChanged(const QStringList& event);
    void onPropertyWriteRemoved(const QString& componentGlobalId, const QString& propertyPath);
    void onCoreComponentRemoved(const QString& globalId);
    void onCoreAttributeChanged(const bridge::AttributeChangeEvent& event);
    void onCorePropertyValueChanged(const bridge::PropertyWriteEvent& event);
    // A written value of a property subscribed with subscribePropertyWrite.
    void onPropertyWrite(const bridge::PropertyWriteEvent& event);
    void onCoreComponentStructureChanged(const bridge::ComponentStructureChangeEvent& event);
    void onTreeChanged(const bridge::DeviceStructure& structure);
    void onDeviceStatusChanged(const bridge::DeviceStatusEvent& event);
    // One per successful fetchData, whoever asked for it.
    void fetchDataStream(const bridge::FetchData& data);

private:
    QCoro::Task<std::optional<OpenDAQResult>> send(IsolateCommand command, QVariantList items,
                                                   bool timed);
    // Waits before a discovery; whether there is a worker to ask.
    QCoro::Task<bool> waitBeforeDiscovery();
    QCoro::Task<ConnectionResult> connectRequest(detail::RequestRow row, QVariantList items);
    void connectEvents(Worker& worker);

    std::chrono::milliseconds m_callTimeout{100000};
    std::chrono::milliseconds m_identifierTimeout{std::chrono::seconds(15)};
    std::chrono::milliseconds m_discoveryWait{100};
    std::unique_ptr<Worker> m_worker;
    // Null until addNativeLibPath starts the worker.
    std::shared_ptr<detail::Completion<Worker*>> m_workerReady;
    WorkerSpawner m_spawnWorker;
    IdentifierSource m_identifierSource;
};

} // namespace bridge
