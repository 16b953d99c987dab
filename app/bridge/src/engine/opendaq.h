#pragma once

// The worker-side engine: the one object through which the worker reaches the
// devices. It owns the run's plug-in context and the binding of the plug-in,
// turns the plug-in's native events into calls of its callbacks, and answers
// every operation with an OpenDAQResult. It lives on the worker thread only.

#include "engine/component_mirror.h"
#include "engine/sample_packing.h"
#include "plugin/native_bindings.h"
#include "plugin/native_library.h"
#include "quorvanem/bridge/component_search.h"
#include "quorvanem/bridge/connection_info.h"
#include "quorvanem/bridge/device_events.h"
#include "quorvanem/bridge/engine.h"
#include "quorvanem/bridge/log_file_info.h"
#include "quorvanem/bridge/opendaq_engine.h"
#include "quorvanem/bridge/opendaq_result.h"
#include "quorvanem/bridge/signal_values.h"
#include "quorvanem/bridge/storing_status.h"
#include "quorvanem/bridge/tree_node.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <quorvanem/common/clock.h>
#include <quorvanem/common/ordered_collections.h>
#include <quorvanem/opendaq/events.h>
#include <quorvanem/opendaq/wrappers.h>
#include <string>

namespace bridge {

namespace detail {
class WorkerLoop;

// The node count of one tree walk: every 25th tick yields once to the
// worker's loop, so that polls are answered during a long walk.
class TreeWalkBudget
{
public:
    static constexpr qint64 nodesPerYield = 25;

    explicit TreeWalkBudget(WorkerYield& yield) : m_yield(yield) {}

    // Ready unless this tick is due to yield; resuming throws when the worker
    // ends while waiting. An awaiter, not a task: no frame per node.
    struct Tick
    {
        TreeWalkBudget& budget;
        bool due = false;
        std::optional<WorkerYield::Awaiter> waiting;

        bool await_ready() const noexcept { return !due; }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const;
    };

    Tick tick();
    qint64 yields() const { return m_yields; }

private:
    WorkerYield& m_yield;
    qint64 m_counter = 0;
    qint64 m_yields = 0;
};

} // namespace detail

// ---- Typed JSON of property values (opendaq_component_tree.cpp)
NodeProperty componentPropertyToNodeProperty(const ComponentProperty& property);
// {"__type":"List", "itemIntfID" for the four scalar item types, "values"}.
SendableValue _daqListMap(const SendableList& values,
                          std::optional<opendaq::CoreType> itemType = std::nullopt);
// {"__type":"Dict", "keyIntfID", "valueIntfID", "values":[{"key","value"}...]}.
SendableValue _daqDictMap(const SendablePairs& values,
                          std::optional<opendaq::CoreType> keyType = std::nullopt,
                          std::optional<opendaq::CoreType> valueType = std::nullopt);
// Compact JSON; ratios, complex numbers and what JSON cannot hold replaced.
QString _encodeDaqJson(const SendableValue& value);

// ---- Mirror lookups shared by display paths and the search
using ComponentIndex = QHash<QString, Component>;
ComponentIndex indexComponents(const std::vector<Component>& components);
// The non-folder ancestors of an id found in the index, root first.
std::vector<Component> folderFreeAncestors(const ComponentIndex& index, const QString& globalId);
// False when the id or an ancestor is in the index and not visible.
bool chainVisible(const ComponentIndex& index, const QString& globalId);
// "device", "channel", ...
QString componentKindName(opendaq::ComponentKind kind);

// ---- Component search (opendaq_search.cpp)
std::optional<double> fuzzyScore(const QString& word, const QString& candidate);
std::vector<Component> searchableBreadthFirstOrder(const std::vector<Component>& components);
std::optional<double> matchComponentFields(const Component& component, const QString& word);
QList<AttributeMatch> matchAttributeNames(const QString& word);

using AttributeCallback =
    std::function<void(const QString& componentId, const QString& attribute, const QString& value)>;
using TreeCallback = std::function<void(const DeviceStructure& structure)>;
using DeviceStatusCallback = std::function<void(const DeviceStatusEvent& event)>;

// Whether a refresh is due: the flag is set, an event time is present, and more
// than 200 whole milliseconds (microseconds / 1000, truncated) passed since it.
bool shouldFireDebouncedRefresh(std::optional<common::WallTime> lastEvent, common::WallTime now,
                                bool flag);

class OpenDAQ final : public QObject, public Engine
{
public:
    static constexpr std::chrono::milliseconds debounceInterval{200};

    // Starts the engine on the opened library: the tick, the binding, the
    // context block kept for the run and the openDAQ instance. Throws on a
    // failure, after an "Error ..." line.
    OpenDAQ(detail::WorkerLoop& loop, native::SymbolLookup library, const QString& libraryPath,
            const QString& documentsPath, const QString& uniqueId,
            std::shared_ptr<common::Clock> clock);
    ~OpenDAQ() override;

    OpenDAQ(const OpenDAQ&) = delete;
    OpenDAQ& operator=(const OpenDAQ&) = delete;

    // The plug-in library, opened by its bare file name; throws when it cannot be.
    static native::SymbolLookup _openPlatformLibrary(const std::string& fileName);

    // ---- Start-up and state
    void startTimer();
    void stopTimer() override;
    const QString& appDocumentsPath() const { return m_appDocumentsPath; }
    OpenDAQResult setConnectionTimeouts(qint64 configTimeoutMs, qint64 inactivityTimeoutMs);

    void addPropertyWriteListener(const QString& globalId, const QString& propertyPath,
                                  const PropertyWriteListener& listener) override;
    void removePropertyWriteListener(const QString& globalId, const QString& propertyPath,
                                     const PropertyWriteListener& listener) override;

    // ---- Native events (run on the worker's loop, one at a time)
    void _onCallback(void* sender, void* arguments);
    void _onDeviceCallback(void* sender, void* arguments);
    DeviceStructure _deviceStructureFromNative(const ::DeviceStructure& record);
    // The device-event callback handed to every connect.
    static CoreEventCallback _deviceCoreEvents();
    // One tick of the debounce timer.
    void debounceTick();

    // ---- Connections, discovery and groups
    OpenDAQResult connect(const QString& connectionString, AttributeCallback attributeCallback,
                          TreeCallback treeCallback, DeviceStatusCallback statusCallback,
                          bool grouped, ClientType clientType);
    OpenDAQResult disconnect(const QString& deviceId, bool grouped);
    OpenDAQResult connectSubdevice(const QString& groupDeviceId, const QString& connectionString,
                                   ClientType clientType);
    OpenDAQResult disconnectSubdevice(const QString& groupDeviceId, const QString& subdevice);
    OpenDAQResult discovery(bool includeReferenceDevices);
    OpenDAQResult deviceDiscovery(const QString& parentDeviceId, bool includeReferenceDevices);
    OpenDAQResult createMultidevice(const QString& name, const QStringList& serialNumbers,
                                    ClientType clientType);
    OpenDAQResult updateMultidevice(const QString& name, const QStringList& serialNumbers,
                                    ClientType clientType);
    OpenDAQResult deleteMultidevice(const QString& name);
    OpenDAQResult getGroupDeviceInfo();

    // ---- Configurations, logs and locks
    OpenDAQResult saveConfiguration(const QString& deviceId);
    OpenDAQResult loadConfiguration(const QString& deviceId, const QString& configuration);
    OpenDAQResult getCurrentConfiguration(const QString& deviceId);
    OpenDAQResult saveInstanceConfiguration();
    OpenDAQResult loadInstanceConfiguration(const QString& configuration);
    OpenDAQResult getDeviceLog(const QString& deviceId, const QString& logId, qint64 size,
                               qint64 offset);
    OpenDAQResult getDeviceLogFileInfos(const QString& deviceId);
    OpenDAQResult getDevicesLocked();
    OpenDAQResult setDeviceLock(const QString& deviceId, bool lock);

    // ---- Samples
    // The new samples of these signals (ids as the catalogue has them), packed
    // into one FetchDataWire.
    OpenDAQResult fetchData(const QStringList& signalIds);
    // ---- Component trees, tags, channel signals and device information
    OpenDAQResult getStatusSubtree(const QString& globalId);
    OpenDAQResult getInstanceTagChannels(const QString& tag);
    OpenDAQResult getInstanceChannelsTags();
    OpenDAQResult getChannelSignals(const QString& channelId);
    OpenDAQResult getDeviceInfo(const QString& deviceId);
    // The properties built from the record's children.
    NodePropertyList getNodePropertiesRecursive(const ::NodeProperty& record);
    // The node of the record and of its whole subtree; children without a
    // global id are left out.
    TreeNode _nativeComponentToTreeNode(const ::TreeNode& record);

    // ---- Writes, calls, function blocks, input ports and acquisition
    OpenDAQResult setProperty(const QString& globalId, const QString& property,
                              const QString& value);
    OpenDAQResult setAttribute(const QString& globalId, const QString& attribute,
                               const QString& value);
    OpenDAQResult runFunction(const QString& globalId, const QString& property,
                              const QString& arguments);
    OpenDAQResult runProcedure(const QString& globalId, const QString& property,
                               const QString& arguments);
    OpenDAQResult componentBeginUpdate(const QString& globalId);
    OpenDAQResult componentEndUpdate(const QString& globalId);
    OpenDAQResult addFunctionBlock(const QString& parentId, const QString& typeId);
    OpenDAQResult removeFunctionBlock(const QString& parentId, const QString& blockId);
    OpenDAQResult getAvailableFunctionBlockTypes(const QString& componentId);
    OpenDAQResult assignInputPort(qint64 portIndex, const QString& blockId,
                                  const QString& signalId);
    OpenDAQResult removeInputPort(qint64 portIndex, const QString& blockId);
    OpenDAQResult start(const QString& globalId);
    OpenDAQResult stop(const QString& globalId);

    // ---- Storing and XCP status
    OpenDAQResult getStoringStatus(const QString& deviceId);
    OpenDAQResult getDeviceStoringFunctionBlockIdList(const QString& deviceId);
    OpenDAQResult getDeviceXcpFunctionBlockIdList(const QString& deviceId);
    OpenDAQResult getXcpStatus(const QString& blockId);
    OpenDAQResult getXcpStoringStatusList(const FunctionBlockIdSet& blockIds);
    // Reads the plug-in's storing list; an unknown status number throws.
    SystemStoringStatus readStoringStatus(const Function_Block_Storing_Status_List& list);
    XcpStatus readXcpStatus(const XCP_Storing_Status_List& list);

    // ---- Signal catalogue and latest values
    OpenDAQResult getSignals();
    OpenDAQResult getMultipleLatestSignalValue(const QStringList& signalIds);
    OpenDAQResult getFunctionBlockRecursiveSignalLatestValues(const QString& blockId);
    OpenDAQResult getAvailableSignalIdsForFunctionBlock(const QString& blockId, qint64 portIndex,
                                                        const QStringList& candidates);
    // The valid records by id; throws on a sample type no enumeration knows.
    LatestSignalValueMap readLatestValues(const LatestSignalValueList& list, bool skipEmptyIds);

    // Set by connect.
    AttributeCallback onAttributeChanged;
    TreeCallback onTreeChanged;

    const QList<ConnectionInfo>& connectedDevices() const { return m_connectedDevices; }
    const QList<ConnectionInfo>& discoveredDevices() const { return m_discoveredDevices; }

    // ---- Component tree through the SDK (opendaq_component_tree.cpp)
    QCoro::Task<OpenDAQResult> getComponent(QString globalId);
    // No node for a component that gives none; errors of listed collections escape.
    QCoro::Task<std::optional<TreeNode>>
    _buildTreeNode(std::shared_ptr<opendaq::Component> component, detail::TreeWalkBudget& budget);
    // Both null without a status container or on any error.
    std::pair<std::shared_ptr<const DaqDictionary>, std::shared_ptr<const DaqDictionary>>
    _componentStatusDictionaries(const opendaq::Component& component);
    static bool _isSyncComponent(const opendaq::Component& component);
    // The yields of the last finished walk.
    qint64 lastWalkYields() const { return m_lastWalkYields; }

    // ---- Device structure and operation modes (opendaq_device_structure.cpp)
    // Never throws: the debounce tick sends its success as the tree-changed payload.
    OpenDAQResult getDeviceChannelsAndFunctionBlocks(const QString& deviceId);
    OpenDAQResult getDeviceOperationMode(const QString& deviceId);
    OpenDAQResult changeDeviceOperationMode(const QString& deviceId, OperationMode mode);

    // ---- Callables, display paths and write subscriptions (opendaq_callables.cpp)
    using PropertyOwnerAction =
        std::function<void(const opendaq::PropertyObject& owner, const QString& name)>;
    // Resolves the property's owner and runs the action on it; throws on failure.
    void _withPropertyOwner(const QString& globalId, const QString& propertyPath,
                            const PropertyOwnerAction& action);
    OpenDAQResult callProperty(const QString& globalId, const QString& propertyPath,
                               const QVariantList& arguments);
    OpenDAQResult getCallableArguments(const QString& globalId, const QString& propertyPath);
    OpenDAQResult getComponentDisplayPath(const QString& globalId);
    OpenDAQResult isComponentChainVisible(const QString& globalId);
    opendaq::DaqEventSubscriptionPtr _subscribePropertyWrite(const QString& globalId,
                                                             const QString& propertyPath,
                                                             const QString& key);
    void _dispatchPropertyWrite(const QString& key, opendaq::PropertyValueEventArgs event);

    // ---- Component search (opendaq_search.cpp)
    QCoro::Task<OpenDAQResult> searchComponents(QString query, bool includeProperties);

    // ---- Component mirror (component_mirror.cpp)
    static constexpr std::chrono::milliseconds mirrorDelay{250};
    // The SDK road's runtime, made on first use.
    const opendaq::OpenDaqPtr& _daq();
    // A borrowed wrapper over the plug-in's instance; null when there is none.
    std::shared_ptr<opendaq::Instance> sharedInstance(const opendaq::OpenDaqPtr& runtime);
    void _subscribeCoreEvents();
    // The last start-up step: the SDK road opens and the core events are
    // subscribed. Until then there is no shared instance (engines over a
    // stand-in plug-in never open it).
    void startSdkRoad();
    // Walks the root into a new list and replaces the mirror only when the walk
    // succeeds; a failing walk throws and leaves the mirror as it was.
    OpenDAQResult getComponentTree(const std::shared_ptr<opendaq::Device>& root);
    // After every successful connect; errors are logged.
    void rebuildComponentTree();
    void _onCoreEvent(opendaq::CoreEvent event);
    // The component of globalId under root: root itself for "" or its own id.
    std::shared_ptr<opendaq::Component>
    _resolveComponent(const std::shared_ptr<opendaq::Device>& root, const QString& globalId);
    void _visitComponent(const opendaq::Component& component, int depth,
                         std::vector<Component>& into);
    void _flushStructureResync();
    const ComponentMirror& componentMirror() const { return m_mirror; }
    // Tests shorten the two 250 ms delays.
    void setMirrorDelays(std::chrono::milliseconds structureResync,
                         std::chrono::milliseconds propertyReextract);

    std::function<void(const AttributeChangeEvent&)> onCoreAttributeChanged;
    std::function<void(const PropertyWriteEvent&)> onCorePropertyValueChanged;
    std::function<void(const ComponentStructureChangeEvent&)> onCoreComponentStructureChanged;
    detail::PropertyWriteRegistrations& propertyWriteRegistrations()
    {
        return m_propertyWriteRegistrations;
    }
    detail::WorkerYield& workerYield() { return *m_yield; }
    AppContext* contextBlock() const { return m_context; }

    // ---- Property cache of the mirror (property_cache.cpp)
    std::vector<ComponentProperty> _extractProperties(const opendaq::PropertyObject& object);
    std::vector<ComponentProperty>
    _fetchPropertiesForComponent(const std::shared_ptr<opendaq::Device>& root,
                                 const Component& component);
    static SendableValue _toSendableValue(const opendaq::PlainValue& value);
    void _schedulePropertyWarmup();
    void _invalidateComponentProperties(const QString& globalId);
    void _refreshComponentProperties(const QString& globalId);
    void _flushPropertyReextracts();
    qint64 warmupGeneration() const { return m_warmupGeneration; }
    // No resync or re-extraction pending and no warm-up running: what the
    // mirror's last core events set off has all run.
    bool mirrorSettled() const;
    // The mirror settled and no debounced refresh waits for its tick.
    bool restsAfterCoreEvents() const
    {
        return !m_signalsDirty && !m_structureDirty && mirrorSettled();
    }
    qint64 coreEventsHandled() const { return m_coreEventsHandled; }
    // Told of every entry a warm-up fetched, with the warm-up's generation.
    std::function<void(qint64 generation, const QString& globalId)> onWarmupFetch;

private:
    // The failure every plug-in-road operation answers while there is no
    // openDAQ instance; nothing when there is one.
    std::optional<OpenDAQResult> instanceRule();
    QString text(const F_String& record);
    void armTick();
    ConnectionInfo readConnected(const ::ConnectionInfo& record);
    ConnectionInfo readDiscovered(const ::ConnectionInfo& record, bool readGroupFlag);
    OpenDAQResult connectionFailure(Connection_Exception code);
    // Drops the connected entries and status callbacks of the devices that the
    // plug-in's connected list no longer holds, after calls that change the root's devices.
    void keepDevicesThePluginHolds();
    OpenDAQResult readIdSet(const std::function<bool(Array_Of_F_String* ids)>& call,
                            const std::string& failure);
    // True, or the failure with the error record's message.
    OpenDAQResult writeWithErrorRecord(const std::function<bool(OpenDAQ_Error* error)>& call);
    NodeProperty nodePropertyFromNative(const ::NodeProperty& record, bool readSuggestedValues);
    // The texts a call fills, or the failure with its error record's message.
    OpenDAQResult
    readTextArray(const std::function<bool(Array_Of_F_String*, OpenDAQ_Error*)>& call);
    OpenDAQResult writeMultidevice(bool update, const QString& name,
                                   const QStringList& serialNumbers, ClientType clientType);

    detail::WorkerLoop& m_loop;
    std::shared_ptr<common::Clock> m_clock;
    std::unique_ptr<native::NativeOpenDAQSupportAppBindings> m_bindings;
    // The run's 200-byte context block; kept for the whole run, never released.
    AppContext* m_context = nullptr;
    QList<ConnectionInfo> m_connectedDevices;
    QList<ConnectionInfo> m_discoveredDevices;
    QString m_libraryPath;
    QString m_appDocumentsPath;
    detail::PropertyWriteRegistrations m_propertyWriteRegistrations;
    common::OrderedMap<QString, DeviceStatusCallback> m_deviceStatusCallbacks;
    std::unique_ptr<common::ClockTimer> m_debounceTimer;
    bool m_timerRunning = false;
    bool m_signalsDirty = false;
    bool m_structureDirty = false;
    std::optional<common::WallTime> m_lastCoreEventTime;
    // The plug-in rebuilds its readers in the first fetch after a reset or
    // with another id set, and the catalogue refresh drops the packet readers;
    // the reader connections either raises are queued before the marker posted
    // after it and mark nothing. Counted, since a refresh may come while a
    // fetch's marker is still queued.
    bool m_readersResetRequested = false;
    // Shared with the markers, which may outlive the engine.
    std::shared_ptr<int> m_ownReaderEvents = std::make_shared<int>(0);
    void beginOwnReaderEvents();
    void endOwnReaderEvents();
    QStringList m_lastFetchIds;
    // The last poll's list as it came, to skip sorting an unchanged one.
    QStringList m_lastRequestedIds;
    // The domain caches and the encoded request of the sample polls.
    detail::FetchSession m_fetchSession;
    // Where the native callbacks post; cleared with the engine.
    std::shared_ptr<void> m_eventRoute;

    // ---- Component mirror and its property cache
    void _removePropertyWriteRegistrations(
        const std::function<bool(const QString& globalId, const QString& path)>& test);
    void _dispatchPropertyWriteFromCoreEvent(const QString& sender, const QString& path,
                                             const SendableValue& value);
    void _notifyStructureChanged(ComponentStructureChangeKind kind,
                                 const std::optional<QString>& sender,
                                 const std::optional<QString>& propertyPath = std::nullopt);
    void _addComponentToTree(const QString& globalId);
    void _resyncSubtree(const std::optional<QString>& sender);
    void _scheduleStructureResync(const std::optional<QString>& sender);
    void _reportVanishedComponents(const QStringList& oldIds);
    void _forgetComponent(const QString& globalId);
    void _applyAttributeChangeToTree(const opendaq::CoreEvent& event);
    void _forwardAttributeChange(const opendaq::CoreEvent& event);
    void _handlePropertyValueChanged(const opendaq::CoreEvent& event);
    void _applyPropertyValueChangeToTree(const QString& sender, const QString& path,
                                         const SendableValue& value);
    void _schedulePropertyReextract(const QString& globalId);
    // Starts the one-shot timer unless it is pending; it runs flush when it fires.
    void _startMirrorTimer(QTimer*& timer, std::chrono::milliseconds delay, const char* what,
                           void (OpenDAQ::*flush)());
    QCoro::Task<> _warmPropertyCache(qint64 generation);
    ComponentProperty _toPropertyModel(const opendaq::PropertyObject& owner,
                                       const opendaq::Property& property);

    opendaq::OpenDaqPtr m_daq;
    bool m_sdkRoad = false;
    opendaq::DaqEventSubscriptionPtr m_coreEventSubscription;
    ComponentMirror m_mirror;
    // Pending structure resyncs in insertion order; none stands for the whole tree.
    QList<std::optional<QString>> m_pendingStructureResyncs;
    QTimer* m_structureResyncTimer = nullptr;
    std::chrono::milliseconds m_structureResyncDelay = mirrorDelay;
    qint64 m_warmupGeneration = 0;
    int m_warmupsRunning = 0;
    qint64 m_coreEventsHandled = 0;
    QStringList m_pendingReextracts;
    QSet<QString> m_pendingReextractIds;
    QTimer* m_reextractTimer = nullptr;
    std::chrono::milliseconds m_reextractDelay = mirrorDelay;
    // Ended first, so waiting warm-ups end while the engine is whole.
    std::unique_ptr<detail::WorkerYield> m_yield = std::make_unique<detail::WorkerYield>();
    qint64 m_lastWalkYields = 0;
};

struct EngineOptions
{
    // The plug-in library's file name, opened beside the bridge.
    std::string libraryName = native::kPluginLibraryName;
    // The debounce tick's clock; none: the system clock.
    std::shared_ptr<common::Clock> clock;
    // The structure-resync and re-extraction delays.
    std::chrono::milliseconds mirrorDelay = OpenDAQ::mirrorDelay;
    // Called on the worker thread with the started engine.
    std::function<void(OpenDAQ& engine)> onStarted;
};

EngineFactory openDAQEngineFactory(EngineOptions options);

} // namespace bridge
