#pragma once

// The configuration page: the connected device (or one sub-device or group
// member) in the "Topology" style, the list of its cards, with a pane of its
// own for component pages from 800 px of window width, or in the "Overview"
// style, the channel grid. The device structure comes from the app's one
// DeviceComponentsBloc, which a pushed page switches to its own device and
// back to the opener's when it is left.

#include "quorvane_m/component/device_components_bloc.h"
#include "quorvane_m/component_grid/component_grid.h"
#include "quorvane_m/config/config_style.h"
#include "quorvane_m/config/setups_hooks.h"
#include "quorvane_m/config/tree_request.h"
#include "quorvane_m/connection/grouped_device_config_card.h"
#include "quorvane_m/connection/opendaq_device.h"
#include "quorvanem/bridge/daq_types.h"
#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/tooltip_overlay/overlay_tooltip_item.h"
#include "quorvanem/tooltip_overlay/overlay_tooltip_scaffold.h"
#include "quorvanem/tooltip_overlay/tooltip_controller.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QStackedWidget;

namespace connection {
class ConnectBloc;
class DebouncedRefresher;
class DeviceConnectionStatusChangeCubit;
class DeviceLockCubit;
class DiscoveryRepository;
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection
namespace shell {
class AppSettingsRepository;
class LocalStorageRepository;
class UserRepository;
} // namespace shell
namespace signals_feature {
class InactiveAiSignalsCubit;
class MonotonicClock;
} // namespace signals_feature

namespace config {

class ConfigPage;
class TopologyList;

// What the cards of the list are given, worked out at each drawing of a
// loaded structure.
struct TopologyContext
{
    TopologyContext(ConfigPage& page, bridge::DeviceStructure structure)
        : page(page), structure(std::move(structure))
    {}

    ConfigPage& page;
    bridge::DeviceStructure structure;
    QString resolvedId;
    bool locked = false;
    QString deviceName;
    bool groupConnected = false;
    bool mayAddSubDevices = false;
    bool mayRemoveGroupMembers = false;
    bool mainPage = false;
    bool wide = false;
    bool disconnected = false;
    std::optional<connection::OpenDAQDevice> device;
    // The device status card's and the configuration actions' record.
    std::optional<connection::OpenDAQDevice> shownDevice;
    bool channelsSectionShown = false;
    bool walkthroughDue = false;
};

using CardBuilder = std::function<QWidget*(const TopologyContext& context, QWidget* parent)>;

// The cards that later parts of the configuration fill; an empty builder
// leaves its place empty.
struct TopologyCards
{
    CardBuilder subDevices;
    CardBuilder componentStatusTile;
    // The tile that opens the device's own properties (walkthrough step 0).
    CardBuilder deviceConfiguration;
    CardBuilder storing;
    CardBuilder xcp;
    CardBuilder channels;
    // The function blocks card (walkthrough step 1).
    CardBuilder functionBlocks;
    // The device card's three-dot action.
    std::function<void(const TopologyContext& context, QWidget* from)> configurationActions;
    // The grouped card's add and removal actions (those the rights allow).
    std::function<void(const TopologyContext& context,
                       connection::GroupedDeviceConfigCard::Actions& actions)>
        groupActions;
};

// The calls each drawing of a loaded structure makes, by the state holders
// of the component views.
struct TopologyCalls
{
    // Asks the device for the function block types addable under the id.
    std::function<void(const QString& resolvedId)> fetchFunctionBlockTypes;
    // The types last stored for the id; nothing when none are held.
    std::function<std::optional<bridge::DaqFunctionBlockTypeList>(const QString& resolvedId)>
        heldFunctionBlockTypes;
    // Calls `fetched` after every answered type fetch while `context` lives.
    std::function<void(QObject* context, std::function<void()> fetched)> watchFunctionBlockTypes;
    std::function<void()> startSystemMonitor;
    std::function<void(const QString& resolvedId)> startXcp;
};

// The pages of the pane and the full-screen pages; a missing one leaves the
// pane on "Select a component" and pushes nothing.
struct ConfigPanePages
{
    struct Component
    {
        QString componentId;
        bool embedded = false;
        std::function<void()> onChanged;
        QString parentName;
    };
    std::function<QWidget*(const Component& request)> componentPage;
    std::function<QWidget*(const QString& deviceId, bool embedded)> componentStatusPage;
    std::function<QWidget*(const QString& parentId, std::function<void(const QString&)> onAdded)>
        functionBlockPicker;
};

struct ConfigPageDeps
{
    ConfigPageDeps(connection::OpenDAQRepository& repository,
                   connection::OpenDAQDeviceRepository& devices,
                   connection::DiscoveryRepository& discovery, connection::ConnectBloc& connect,
                   connection::DeviceConnectionStatusChangeCubit& status,
                   connection::DeviceLockCubit& locks, component::DeviceComponentsBloc& components,
                   shell::AppSettingsRepository& appSettings,
                   shell::LocalStorageRepository& storage, shell::UserRepository& users,
                   common::Clock& clock = common::SystemClock::instance())
        : repository(repository), devices(devices), discovery(discovery), connect(connect),
          status(status), locks(locks), components(components), appSettings(appSettings),
          storage(storage), users(users), clock(clock)
    {}

    connection::OpenDAQRepository& repository;
    connection::OpenDAQDeviceRepository& devices;
    connection::DiscoveryRepository& discovery;
    connection::ConnectBloc& connect;
    connection::DeviceConnectionStatusChangeCubit& status;
    connection::DeviceLockCubit& locks;
    component::DeviceComponentsBloc& components;
    shell::AppSettingsRepository& appSettings;
    shell::LocalStorageRepository& storage;
    shell::UserRepository& users;
    common::Clock& clock;
    // The five-second rule of the page's inactive-signal warnings; the steady
    // clock when none is given.
    signals_feature::MonotonicClock* inactiveClock = nullptr;
    // The channel grid of the id (empty: the local root device).
    std::function<component_grid::ComponentGrid*(QWidget* parent, const QString& id,
                                                 bool disconnected, bool viewOnly)>
        makeGrid;
    TopologyCards cards;
    TopologyCalls calls;
    ConfigPanePages panes;
    std::function<GroupSetupCalls(QWidget* screen)> readGroupSetup;
};

struct ConfigPageInputs
{
    QString deviceId;
    QString parentId;
    std::optional<QString> title;
    std::optional<QString> serialNumber;
    std::shared_ptr<ConfigStyleNotifier> style;
    std::optional<QString> parentName;
};

// The list on the left, a one-pixel divider and the pane, a navigation stack
// of its own, on the right.
class ConfigMasterDetail : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMasterShare = 0.33;
    static constexpr int kMasterMinimum = 300;
    static constexpr int kMasterMaximum = 480;

    // Takes ownership of `firstPage`, the pane's first page.
    ConfigMasterDetail(QWidget* firstPage, QWidget* parent = nullptr);

    // Places the master (the list); it stays the caller's when taken back.
    void setMaster(QWidget* master);
    QWidget* master() const { return m_master; }
    ui_kit::NavigationStack& pane() const { return *m_pane; }
    static int masterWidthFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_master;
    QWidget* m_divider;
    ui_kit::NavigationStack* m_pane;
};

class ConfigPage : public QWidget, public ui_kit::PageBackHandler
{
    Q_OBJECT

public:
    static constexpr int kWideFrom = 800;
    static constexpr std::chrono::milliseconds kTreeRefreshDelay{500};
    static constexpr std::chrono::milliseconds kWalkthroughDelay{500};
    static constexpr const char* kRootDeviceId = "/quorvanem";

    ConfigPage(ConfigPageDeps deps, ConfigPageInputs inputs, QWidget* parent = nullptr);
    ~ConfigPage() override;

    const ConfigPageDeps& deps() const { return m_deps; }
    const ConfigPageInputs& inputs() const { return m_inputs; }
    // A sub-device's or group member's page, with a bar of its own.
    bool isPushed() const;
    bool isMainPage() const { return !isPushed(); }
    ConfigStyleNotifier& style() const { return *m_style; }

    // The page's operations.
    void openComponent(const QString& componentId, const QString& name,
                       const QString& parentName = {});
    void openComponentStatus();
    void openFunctionBlockPicker();
    void refreshComponents();
    void invalidateTreeCache();
    void resetPaneToDevice(const QString& id);
    std::shared_ptr<TreeRequest> deviceTreeFuture(const QString& id,
                                                  const bridge::ComponentNames& channels);
    bool screenLocked() const;
    // Pushes a group member's page (as the grouped card asks).
    void openMemberPage(const ConfigPageInputs& member);
    // The state holder of the function block types has answered: redraws
    // only when the number of types held for the shown device changed.
    void functionBlockTypesFetched();
    // The channels card's tree, once it has one.
    void setLastTree(std::optional<bridge::TreeNode> tree);
    const std::optional<bridge::TreeNode>& lastTree() const { return m_lastTree; }
    // The global ids of the channels the channels card grouped last.
    void setChannelIds(QSet<QString> ids) { m_channelIds = std::move(ids); }
    // Draws the list again from the structure on screen, asking the device nothing.
    void redrawList() { drawList(false); }

    // The state the drawing reads.
    const QString& resolvedId() const { return m_resolvedId; }
    const std::optional<connection::OpenDAQDevice>& device() const { return m_device; }
    const bridge::DaqFunctionBlockTypeList& offeredTypes() const { return m_offeredTypes; }
    bool isWide() const { return m_wide; }
    const std::optional<QString>& selection() const { return m_selection; }
    bool isStatusPaneOpen() const { return m_statusPane; }
    bool isPickerPaneOpen() const { return m_pickerPane; }
    const std::optional<QString>& pendingId() const { return m_pendingId; }
    TopologySection section() const { return m_section; }
    void setSection(TopologySection section);
    // The function blocks section for the drawings to come, without drawing
    // now: a block being added stays in sight when the section toggle appears
    // (the walkthrough hides it until it is turned off).
    void keepFunctionBlocksInSight() { m_section = TopologySection::functionBlocks; }
    bool isWalkthroughDue() const;
    int walkthroughStartIndex() const { return m_startIndex; }
    tooltip_overlay::TooltipController* walkthroughController() const { return m_controller; }
    tooltip_overlay::OverlayTooltipScaffold* walkthroughScaffold() const { return m_scaffold; }
    signals_feature::InactiveAiSignalsCubit& inactiveAiSignals() const { return *m_inactive; }
    const QString& treeCacheKeyText() const { return m_treeKey; }
    const QSet<QString>& channelIds() const { return m_channelIds; }

    // The widgets, for tests.
    TopologyList* topologyList() const { return m_list; }
    ConfigMasterDetail* masterDetail() const { return m_masterDetail; }
    component_grid::ComponentGrid* grid() const { return m_grid; }
    QWidget* appBar() const { return m_appBar; }
    QLabel* appBarTitle() const { return m_barTitle; }
    QWidget* lockLayer() const { return m_lockLayer; }
    QWidget* bodyWidget() const;

    // Back from a pushed page: its opener's device is loaded again.
    void onBackRequested() override;

Q_SIGNALS:
    // The list was drawn again (`withCalls`: from a success state).
    void listDrawn(bool withCalls);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TopologyList;

    QWidget* buildContent();
    void onComponentsState(const component::DeviceComponentsState& state);
    void onConnectState();
    void refreshBody();
    void refreshAppBar();
    void refreshGrid();
    void drawList(bool withCalls);
    TopologyContext makeContext();
    void setPanePage(QWidget* page);
    QWidget* componentPaneOrPlaceholder(const QString& id);
    QString shownId() const;
    bool connected() const;
    bool windowWide() const;
    void finishWalkthrough();
    QWidget* makeStepBubble(tooltip_overlay::TooltipController& controller, int step);

    ConfigPageDeps m_deps;
    ConfigPageInputs m_inputs;
    std::shared_ptr<ConfigStyleNotifier> m_style;
    std::unique_ptr<signals_feature::InactiveAiSignalsCubit> m_inactive;
    std::unique_ptr<connection::DebouncedRefresher> m_refresher;
    QString m_resolvedId;
    std::optional<connection::OpenDAQDevice> m_device;
    bridge::DaqFunctionBlockTypeList m_offeredTypes;
    bool m_wide = false;
    std::optional<QString> m_selection;
    bool m_statusPane = false;
    bool m_pickerPane = false;
    std::optional<QString> m_pendingId;
    QString m_treeKey;
    std::shared_ptr<TreeRequest> m_treeRequest;
    std::optional<bridge::TreeNode> m_lastTree;
    QSet<QString> m_channelIds;
    TopologySection m_section = TopologySection::channels;
    QPointer<tooltip_overlay::TooltipController> m_controller;
    QPointer<tooltip_overlay::OverlayTooltipScaffold> m_scaffold;
    bool m_walkthroughFinished = false;
    int m_startIndex = 0;
    // The structure on screen (a loading state after it is not drawn).
    std::optional<bridge::DeviceStructure> m_structure;
    bool m_listWide = false;
    QString m_gridId;

    QWidget* m_appBar = nullptr;
    QLabel* m_barTitle = nullptr;
    QWidget* m_barPicture = nullptr;
    QWidget* m_barToggle = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_narrow = nullptr;
    QLabel* m_notConnected = nullptr;
    QWidget* m_gridHolder = nullptr;
    QPointer<component_grid::ComponentGrid> m_grid;
    ConfigMasterDetail* m_masterDetail = nullptr;
    TopologyList* m_list = nullptr;
    QWidget* m_lockLayer = nullptr;
    QWidget* m_bodyFrame = nullptr;
};

} // namespace config
