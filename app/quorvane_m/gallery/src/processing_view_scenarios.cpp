// The math and storing views over the gallery's connection to the simulated
// QV-1001, the storing and XCP cards over scripted holders, and the loading
// page of a function block whose add is still out. The math view shows a
// faulty child and its cover at 1 of 2; the storing view three wired signals,
// its nested trigger and an output value, at 800 and 1280 px.

#include "gallery_bench.h"
#include "quorvane_m/component/component_cubit.h"
#include "quorvane_m/component_views/math_component_view.h"
#include "quorvane_m/component_views/storing_component_view.h"
#include "quorvane_m/function_blocks/select_function_block_page.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/gallery/settle.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/storing_xcp/storing_card.h"
#include "quorvane_m/storing_xcp/xcp_card.h"
#include "quorvane_m/storing_xcp/xcp_status_bloc.h"
#include "quorvane_m/system_monitor/system_monitor_row_cubit.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace gallery {

namespace {

// The live data hub the math view's scopes subscribe to.
struct ProcessingHub
{
    // Built from the bench's shared merger, store and signals bloc. The predicate is asked at the
    // time of use, so a device that connects or goes away later is taken into account.
    signals_feature::SignalDataRepository hub{bench().merger, bench().signalStore,
                                              [] { return bench().devices.device().has_value(); },
                                              bench().signalsBloc};
    ProcessingHub() { hub.listenTo(bench().repository.facade()); }
};

// Bundles the bench's shared objects for a view. The hub is obtained through untilApplicationEnds
// rather than being a member of a scene, so destroying a scene does not take it along.
component_views::ProcessingViewDeps processingDeps()
{
    GalleryBench& b = bench();
    return {{b.repository, b.devices, b.signalStore, b.signalsBloc, b.merger,
             untilApplicationEnds<ProcessingHub>().hub}};
}

bridge::TreeNode sceneNode(const QString& globalId, const QString& type, const QString& name)
{
    bridge::TreeNode node(globalId);
    node.interfaceType = type;
    node.name = name;
    // The local id is the last part of the path: ".../FB/QNStatistics_1" gives "QNStatistics_1".
    node.localId = globalId.section(QLatin1Char('/'), -1);
    return node;
}

// Makes an input port below the owner. The signal path is expected without the leading
// "/quorvanem/", which is added here, and an empty path leaves the port without children, meaning
// unconnected.
bridge::TreeNode connectedPort(const QString& owner, const QString& name, const QString& signal)
{
    auto port = sceneNode(owner + "/IP/" + name, "IInputPort", name);
    // The signal is named after the third part from the end of its path, so one ending in
    // "AI0/Sig/Voltage" is shown as "AI0".
    if (!signal.isEmpty())
        port.children = {sceneNode("/quorvanem/" + signal, "ISignal", signal.section('/', -3, -3))};
    return port;
}

// Makes a dictionary with the single key "ComponentStatus". The status and its message are stored
// in two such dictionaries, and the shared key is what ties them together.
std::shared_ptr<const bridge::DaqDictionary> sceneStatus(const bridge::DaqTypePtr& value)
{
    bridge::DaqDictionary::Entries entries;
    entries.emplace(common::Json("ComponentStatus"), value);
    return std::make_shared<bridge::DaqDictionary>(std::move(entries));
}

bridge::NodeProperty sceneProperty(const QString& name, const QString& value, const QString& type)
{
    return bridge::NodeProperty(name, value, type, false, {}, std::nullopt);
}

// A statistics block with two children: AI0's and AI1's, the second warning.
bridge::TreeNode statisticsScene()
{
    const QString id = QStringLiteral("/quorvanem/Dev/QV-1001/FB/QNStatistics_1");
    auto block = sceneNode(id, "IFunctionBlock", "Statistics");
    block.properties = {sceneProperty("BlockSize", "100", "int")};
    // The signals come from the bench, so it has to be set up before this is called; mathScene()
    // does that first.
    const QStringList signalIds = bench().sampledAnalogSignals(2);
    int n = 0;
    for (const auto& signal : signalIds) {
        ++n;
        auto channel = sceneNode(id + "/FB/Channel" + QString::number(n), "IFunctionBlock",
                                 "Statistics channel " + QString::number(n));
        channel.inputPorts = {connectedPort(channel.globalId, "Input", signal)};
        // The output carries the global id of the channel's input signal under the name "Avg", so
        // it points at a signal the bench supplied rather than at one invented for the scene.
        channel.outputSignals = {sceneNode("/quorvanem/" + signal, "ISignal", "Avg")};
        // Only the second channel gets a status and a message; the first keeps its defaults, which
        // puts a normal and a warning child next to each other.
        if (n == 2) {
            channel.statuses = sceneStatus(std::make_shared<bridge::DaqEnumeration>(
                bridge::DaqEnumeration::Enumerators{}, "Warning", "ComponentStatusType"));
            channel.statusMessages =
                sceneStatus(std::make_shared<bridge::DaqString>("Block size above the buffer"));
        }
        block.functionBlocks.push_back(channel);
    }
    // An empty signal path makes the block's own trigger port an unconnected one.
    block.inputPorts = {connectedPort(id, "Trigger", {})};
    return block;
}

// A storing block recording three signals, with its trigger and one output.
bridge::TreeNode storingScene()
{
    const QString id = QStringLiteral("/quorvanem/Dev/QV-1001/FB/QNStoringVrk_1");
    auto block = sceneNode(id, "IFunctionBlock", "Storing");
    block.properties = {sceneProperty("Filename", "recording", "string"),
                        sceneProperty("StorageLocation", "/data/recordings", "string")};
    int n = 0;
    // Numbering starts at 0 and goes up after each use, so three signals become Input0 to Input2.
    for (const auto& signal : bench().sampledAnalogSignals(3))
        block.inputPorts.push_back(connectedPort(id, "Input" + QString::number(n++), signal));
    // Here n is already 3, which adds Input3 as a free port after the wired ones.
    block.inputPorts.push_back(connectedPort(id, "Input" + QString::number(n), {}));
    block.functionBlocks = {sceneNode(id + "/FB/StoringTrigger", "IFunctionBlock", "Trigger")};
    auto written = sceneNode(id + "/Sig/Written", "ISignal", "Written");
    // Must equal the global id of the second output below, since that is how the written signal
    // refers to its time signal.
    written.domainSignalId = id + "/Sig/WrittenTime";
    block.outputSignals = {written, sceneNode(id + "/Sig/WrittenTime", "ISignal", "WrittenTime")};
    return block;
}

// Owns the state holder the view reads and the view, laid out as the page
// lays out its body: at most 800 px wide at the left.
template <typename View>
class ProcessingScene : public QWidget
{
public:
    explicit ProcessingScene(bridge::TreeNode node)
        : m_cubit(
              [node](QString) -> QCoro::Task<bridge::TreeNode> {
                  bridge::TreeNode copy = node;
                  co_return copy;
              },
              bench().repository.facade(), node.globalId)
    {
        setObjectName("GalleryPage");
        setStyleSheet("#GalleryPage { background: #121212; }");
        // Waits for the first load before the view is built, so the view starts out with the
        // scene's node. The loader returns a copy of that node whatever id it is asked for.
        GalleryBench::settle(m_cubit.get());
        m_types = {std::make_shared<bridge::DaqFunctionBlockType>(
            "QNStatisticsChannel", "Statistics channel", "Processes one signal")};
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        const component::ComponentBodyInputs inputs{component::FunctionBlockType::generic,
                                                    m_cubit,
                                                    false,
                                                    false,
                                                    node.globalId,
                                                    m_types,
                                                    nullptr};
        // The view is handed m_cubit, which this widget owns, and that dictates the order in the
        // destructor.
        m_view = new View(processingDeps(), inputs, this);
        m_view->setMaximumWidth(component::ComponentPage::kBodyMaxWidth);
        row->addWidget(m_view, 1);
        row->addStretch(0);
    }
    ~ProcessingScene() override
    {
        // The view has to go before the cubit it reads. Left to Qt, it would be deleted as a child
        // in the base class destructor, after m_cubit had already been destroyed. Deleting it here
        // also takes it off the child list, so it is not deleted twice.
        delete m_view;
        m_cubit.close();
    }

    View* view() const { return m_view; }

private:
    component::ComponentCubit m_cubit;
    bridge::DaqFunctionBlockTypeList m_types;
    View* m_view = nullptr;
};

std::unique_ptr<QWidget> mathScene()
{
    // Must come before statisticsScene(), which asks the bench for its sampled signals.
    bench().ensureQuenby();
    auto scene = std::make_unique<ProcessingScene<component_views::QuorvaneMathComponentView>>(
        statisticsScene());
    auto& loading = scene->view()->loading();
    // Starts a load of two steps and reports one. No further step follows, so the cover stays up
    // while the picture is taken.
    loading.startLoading(2);
    loading.stepLoading(1);
    scene->resize(800, 900);
    return scene;
}

std::unique_ptr<QWidget> storingViewScene(int width)
{
    bench().ensureQuenby();
    // Kept in a local because the id of its first output is needed again once the scene has its
    // own copy.
    auto block = storingScene();
    auto scene =
        std::make_unique<ProcessingScene<component_views::QuorvaneStoringComponentView>>(block);
    scene->resize(width, 900);
    // The Written signal belongs to the made-up block, so its value is put into the view's slot by
    // hand. front() relies on storingScene() always adding outputs.
    scene->view()
        ->liveValues()
        .slotFor(block.outputSignals.front().globalId)
        ->add({QStringLiteral("MB"), QVariant(12.5), bridge::LatestSignalValueType::floating});
    return scene;
}

// Owns the scripted holders the cards read.
class CardsScene : public QWidget
{
public:
    CardsScene()
        : m_store(m_dir.filePath("preferences.json")), m_storage(m_store),
          m_monitor(
              [](QStringList,
                 QStringList) -> QCoro::Task<std::optional<bridge::LatestSignalValueMap>> {
                  co_return std::nullopt;
              },
              []() -> QCoro::Task<bridge::SystemStoringStatus> {
                  // Three recorders are reported: one writing, one waiting with a file name and
                  // location long enough to test the badge, and one of another device. The last
                  // device's id starts with the same characters as the one the card is for,
                  // QV-10010 against QV-1001, so a plain prefix comparison would wrongly include
                  // it.
                  const QString device = QStringLiteral("/quorvanem/Dev/QV-1001/FB/");
                  bridge::SystemStoringStatus status{
                      bridge::StoringStatus::available,
                      {{device + "QNStoringVrk_1", "Storing", "recording_2026-12-16_09-41.qdat",
                        "/data/recordings", bridge::StoringStatus::writingToFile, 3,
                        "QNStoringVrk_1"},
                       {device + "QNStoringVrk_2", "Storing Recorder",
                        "a_very_long_file_name_that_does_not_fit_into_its_badge.qdat",
                        "/data/recordings/long/location/of/the/second/recorder",
                        bridge::StoringStatus::waitingForTrigger, 0, "QNStoringVrk_2"},
                       {"/quorvanem/Dev/QV-10010/FB/QNStoringVrk_1", "Another device's", "x",
                        "/data", bridge::StoringStatus::continuous, 1, "QNStoringVrk_1"}}};
                  co_return status;
              },
              m_storage, m_catalogue, m_clock),
          m_xcpRepository(
              [](QString) -> QCoro::Task<bridge::FunctionBlockIdSet> {
                  // Names only the first slave as a function block, while the status callback
                  // below reports three slaves whatever set it is given.
                  bridge::FunctionBlockIdSet ids;
                  ids.insert("/quorvanem/Dev/QV-1001/FB/QNXcpSlave_1");
                  co_return ids;
              },
              [](bridge::FunctionBlockIdSet) -> QCoro::Task<bridge::XcpStatus> {
                  // The entries differ in what they fill in: a complete one with three flags, one
                  // with neither port nor address and no flags, and one with a single flag.
                  const QString device = QStringLiteral("/quorvanem/Dev/QV-1001/FB/");
                  bridge::XcpStatus status;
                  status.xcpStoringStatusList = {
                      {"5555",
                       "192.0.2.10",
                       "XCP slave",
                       device + "QNXcpSlave_1",
                       {{true}, {true}, {false}}},
                      {"", "", "XCP slave (no transport)", device + "QNXcpSlave_2", {}},
                      {"5556",
                       "fe80::1%eth0",
                       "XCP slave (UDP)",
                       device + "QNXcpSlave_3",
                       {{true}}}};
                  co_return status;
              },
              m_clock),
          m_xcp(m_xcpRepository)
    {
        setObjectName("GalleryPage");
        setStyleSheet("#GalleryPage { background: #121212; }");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(10);
        // Opening a block from either card does nothing here, since the scene has no page to go
        // to.
        const auto open = [](QWidget*, const QString&) {
        };
        column->addWidget(
            new storing_xcp::StoringCard(m_monitor, "/quorvanem/Dev/QV-1001", open, this));
        column->addWidget(new storing_xcp::XcpCard(m_xcp, open, this));
        column->addStretch(1);
        // The cards already exist when the holders start, so they receive the results as updates.
        m_monitor.start();
        m_xcp.add(storing_xcp::XcpStatusStartFetchEvent{});
        // Waits until the lookup for the device has finished before time is moved on.
        GalleryBench::settle(m_xcp.resolve("/quorvanem/Dev/QV-1001"));
        // The monitor and the XCP repository share this clock, so work they time by it can run
        // without a real wait. Processing events afterwards delivers what was queued before the
        // constructor returns.
        m_clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }
    ~CardsScene() override
    {
        // The cards must be deleted while the holders they read still exist; the base class would
        // do it only after the members were gone. Only direct children are collected, because each
        // one deletes its own descendants and a nested widget in the list would be deleted twice.
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        m_xcp.close();
        m_monitor.close();
    }

private:
    // Members are built in this order and destroyed in reverse. The folder comes first because the
    // store's file lies in it, and the storage, catalogue and clock precede the monitor and
    // repository that are given them.
    QTemporaryDir m_dir;
    platform::PreferencesStore m_store;
    shell::LocalStorageRepository m_storage;
    signals_feature::SignalsRepository m_catalogue;
    common::ManualClock m_clock;
    system_monitor::SystemMonitorRowCubit m_monitor;
    storing_xcp::XcpStatusRepository m_xcpRepository;
    storing_xcp::XcpStatusBloc m_xcp;
};

std::unique_ptr<QWidget> cardsScene(int width)
{
    auto scene = std::make_unique<CardsScene>();
    scene->resize(width, 900);
    return scene;
}

// Keeps the holder of the types whose add is still out.
class LoadingScene : public QWidget
{
public:
    LoadingScene()
        : m_repository(
              [](QString) -> QCoro::Task<bridge::DaqFunctionBlockTypeList> { co_return {}; },
              [](QString, QString) -> QCoro::Task<QString> {
                  // The add does not return until the held call does, and meanwhile the loading
                  // page stays in its waiting state. The empty id after it is there only to
                  // complete the coroutine.
                  co_await heldCall();
                  co_return QString();
              }),
          m_cubit(m_repository)
    {
        setObjectName("GalleryRoot");
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet("#GalleryRoot { background: #121212; }");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The stack is created with an empty widget as its first page, which replaceAll then swaps
        // for the loading page.
        auto* stack = new ui_kit::NavigationStack(new QWidget(), this);
        column->addWidget(stack);
        stack->replaceAll(new function_blocks::LoadingFunctionBlockPage(
            {m_cubit, nullptr, {}}, "/quorvanem/Dev/QV-1001", "QNStatistics"));
    }
    ~LoadingScene() override
    {
        // As in CardsScene, the pages go first, then the cubit is closed, and the members are
        // destroyed last.
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        m_cubit.close();
    }

private:
    // Declared before the cubit, which is constructed with it and so must also be destroyed before
    // it.
    function_blocks::FunctionBlockRepository m_repository;
    function_blocks::FunctionBlockCubit m_cubit;
};

} // namespace

void registerProcessingViewScenarios(ScenarioRegistry& registry)
{
    // Each scene is built inside its lambda, when the scenario is run, so registering costs no
    // bench setup and each run gets new holders.
    registry.add("component_view_math_cover", [] { return mathScene(); });
    registry.add("component_view_storing_800", [] { return storingViewScene(800); });
    registry.add("component_view_storing_1280", [] { return storingViewScene(1280); });
    registry.add("config_storing_xcp_cards_480", [] { return cardsScene(480); });
    registry.add("config_storing_xcp_cards_800", [] { return cardsScene(800); });
    registry.add("function_block_loading", [] {
        auto scene = std::make_unique<LoadingScene>();
        scene->resize(480, 760);
        return scene;
    });
}

} // namespace gallery
