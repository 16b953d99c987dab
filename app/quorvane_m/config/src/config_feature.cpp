#include "quorvane_m/config/config_feature.h"

#include "config_texts.h"
#include "quorvane_m/component/attribute_list.h"
#include "quorvane_m/component/component_cubit.h"
#include "quorvane_m/component_grid/component_grid.h"
#include "quorvane_m/component_grid/component_grid_feature.h"
#include "quorvane_m/config/channels_card.h"
#include "quorvane_m/config/function_blocks_card.h"
#include "quorvane_m/config/sub_devices_section.h"
#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/property_editing/callable_result.h"
#include "quorvane_m/property_editing/display_routines.h"
#include "quorvane_m/property_editing/property_list.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/signals/signals_feature.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvane_m/system_monitor/system_monitor_feature.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/color_picker_dialog.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "status_cards.h"

namespace config {

namespace {

void logFeatureErrors(const std::exception_ptr& error)
{
    shell::logError(error);
}

// Announces each successful refetch of its component.
class CubitWatch final : public component_grid::ComponentWatch
{
public:
    CubitWatch(connection::OpenDAQRepository& repository, QString componentId)
        : m_cubit(repository, std::move(componentId))
    {
        m_cubit.listen(this, [this](const component::ComponentState& state) {
            if (std::holds_alternative<component::ComponentUpdateSuccessState>(state))
                Q_EMIT updateSuccess();
        });
    }

private:
    component::ComponentCubit m_cubit;
};

// The grid's own notice for a rejected write.
property_editing::ErrorBar gridNotice()
{
    return {Texts::error, ui_kit::NoticeColor::red};
}

} // namespace

ConfigGridEditors::ConfigGridEditors(connection::OpenDAQRepository& repository,
                                     signals_feature::SignalsBloc& signalsBloc)
    : m_repository(repository), m_signalsBloc(signalsBloc)
{}

QCoro::Task<std::optional<std::int64_t>>
ConfigGridEditors::intDialog(component_grid::EditorTarget target)
{
    const auto value = co_await property_editing::PropertyList::intDialog(
        target.context, std::move(target.property), std::move(target.node), std::nullopt,
        property_editing::PropertyListServices::callsOf(m_repository), gridNotice(),
        std::move(target.suggestions));
    if (!value)
        co_return std::nullopt;
    co_return value->value();
}

QCoro::Task<std::optional<double>>
ConfigGridEditors::floatDialog(component_grid::EditorTarget target)
{
    const auto value = co_await property_editing::PropertyList::floatDialog(
        target.context, std::move(target.property), std::move(target.suggestions),
        std::move(target.node), property_editing::PropertyListServices::callsOf(m_repository),
        std::nullopt, gridNotice());
    if (!value)
        co_return std::nullopt;
    co_return value->value();
}

QCoro::Task<std::optional<std::pair<QString, bool>>>
ConfigGridEditors::stringDialog(component_grid::EditorTarget target, bool showAutoIncrement)
{
    const auto value = co_await property_editing::PropertyList::stringDialog(
        target.context, std::move(target.property), std::move(target.node), std::nullopt,
        property_editing::PropertyListServices::callsOf(m_repository), gridNotice(),
        std::move(target.suggestions), showAutoIncrement);
    if (!value)
        co_return std::nullopt;
    co_return std::pair(value->first.value(), value->second);
}

QCoro::Task<std::optional<common::Json>>
ConfigGridEditors::structDialog(component_grid::EditorTarget target)
{
    const auto value = co_await property_editing::PropertyList::structDialog(
        target.context, std::move(target.property), std::move(target.node), std::nullopt,
        property_editing::PropertyListServices::callsOf(m_repository));
    if (!value)
        co_return std::nullopt;
    co_return value->toMap();
}

QCoro::Task<std::optional<common::Json>>
ConfigGridEditors::listDialog(component_grid::EditorTarget target)
{
    const auto value = co_await property_editing::PropertyList::listDialog(
        target.context, std::move(target.property), std::move(target.node), std::nullopt,
        property_editing::PropertyListServices::callsOf(m_repository));
    if (!value)
        co_return std::nullopt;
    co_return value->toSerializedMap();
}

QCoro::Task<std::optional<common::Json>>
ConfigGridEditors::dictDialog(component_grid::EditorTarget target)
{
    const auto value = co_await property_editing::PropertyList::dictDialog(
        target.context, std::move(target.property), std::move(target.node), std::nullopt,
        property_editing::PropertyListServices::callsOf(m_repository));
    if (!value)
        co_return std::nullopt;
    co_return value->toSerializedMap();
}

QCoro::Task<> ConfigGridEditors::funcDialog(component_grid::EditorTarget target)
{
    co_await property_editing::PropertyList::funcDialog(
        target.context, std::move(target.property), std::move(target.node), std::nullopt,
        property_editing::PropertyListServices::callsOf(m_repository));
}

QCoro::Task<> ConfigGridEditors::procDialog(component_grid::EditorTarget target)
{
    co_await property_editing::PropertyList::procDialog(
        target.context, std::move(target.property), std::move(target.node), std::nullopt,
        property_editing::PropertyListServices::callsOf(m_repository));
}

QCoro::Task<std::optional<std::pair<QString, bool>>>
ConfigGridEditors::attributeStringDialog(QWidget* context, QString attributeName, QString value,
                                         bridge::TreeNode node, bool showAutoIncrement)
{
    co_return co_await component::AttributeList::stringDialog(
        context, m_repository, std::move(attributeName), std::move(value), std::move(node),
        showAutoIncrement);
}

QCoro::Task<std::optional<bool>> ConfigGridEditors::colorPicker(QWidget* context, QColor initial,
                                                                std::function<void(QColor)> changed,
                                                                bool showAutoIncrement)
{
    return ui_kit::showColorPickerNotification(
        context, initial, std::move(changed), {}, showAutoIncrement,
        {Texts::pickAColor, Texts::change, Texts::cancel, Texts::autoIncrement});
}

QCoro::Task<std::optional<std::vector<common::SignalInfo>>>
ConfigGridEditors::chooseSignal(QWidget* context)
{
    auto* stack = ui_kit::NavigationStack::rootOf(context);
    if (!stack)
        co_return std::nullopt;
    signals_page::SignalsPageOptions options;
    options.maximum = 1;
    const auto chosen = co_await signals_page::SignalsPage::open(*stack, m_signalsBloc, options);
    if (!chosen)
        co_return std::nullopt;
    co_return std::vector<common::SignalInfo>(chosen->begin(), chosen->end());
}

void ConfigGridEditors::openComponentPage(QWidget* context, QString componentId)
{
    auto* stack = context ? ui_kit::NavigationStack::of(context) : nullptr;
    if (!stack || !m_makeComponentPage)
        return;
    if (QWidget* page = m_makeComponentPage(componentId))
        common::runDetached(
            [](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
                co_await std::move(closing);
            }(stack->push(page)),
            [](const std::exception_ptr& error) { shell::logError(error); });
}

void ConfigGridEditors::showCallableResult(QWidget* context, QString title, QString value)
{
    common::runDetached(property_editing::showCallableResult(context, title, value),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

void ConfigGridEditors::showCallableResultDialog(QWidget* context, QString title, QString value)
{
    common::runDetached(
        property_editing::showCallableResultDialog(
            context, QString(), property_editing::parseCallableResult(value), title),
        [](const std::exception_ptr& error) { shell::logError(error); });
}

bool ConfigGridEditors::isConstCallable(const bridge::NodeProperty& property) const
{
    return property_editing::isConstCallable(property);
}

std::unique_ptr<component_grid::ComponentWatch>
ConfigGridEditors::makeComponentWatch(QString componentId)
{
    return std::make_unique<CubitWatch>(m_repository, std::move(componentId));
}

platform::FileDialogs& ConfigFeature::fileDialogs()
{
    return m_app.fileDialogs();
}

ConfigFeature::ConfigFeature(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection,
                             signals_feature::SignalsFeature& signalsLayer,
                             system_monitor::SystemMonitorFeature& systemMonitor,
                             component_grid::ComponentGridFeature& grid)
    : m_app(app), m_connection(connection), m_systemMonitor(systemMonitor), m_grid(grid),
      m_components(connection.repository()), m_configuration(connection.repository()),
      m_propertyValues(connection.repository(), connection.devices()),
      m_editors(connection.repository(), signalsLayer.signalsBloc()),
      m_functionBlockTypes(connection.repository()), m_functionBlocks(m_functionBlockTypes),
      m_xcpRepository(connection.repository().facade().deviceXcpFunctionBlockIdListFunction(),
                      connection.repository().facade().xcpStatusListFunction()),
      m_xcpStatus(m_xcpRepository)
{
    shell::NavigationTab tab;
    tab.page = shell::QvmNavigationPage::config;
    tab.label = Texts::configTab;
    tab.icon = QStringLiteral("tune");
    tab.makeShared = [] {
        return std::make_shared<ConfigStyleNotifier>();
    };
    tab.makePage = [this](QWidget* parent, const shell::NavigationTab::Shared& shared) {
        return createPage({{},
                           {},
                           std::nullopt,
                           std::nullopt,
                           std::dynamic_pointer_cast<ConfigStyleNotifier>(shared),
                           std::nullopt},
                          parent);
    };
    tab.makeBar = [this](QWidget* parent, const shell::NavigationTab::Shared& shared) {
        return new ConfigHeader(headerDependencies(),
                                std::dynamic_pointer_cast<ConfigStyleNotifier>(shared), parent);
    };
    tab.makeDrawerSection = [this](QWidget* parent, const shell::NavigationTab::Shared&) {
        return new ConfigMenuItems(headerDependencies(), parent);
    };
    app.registerTab(std::move(tab));
    // The device information and the descriptors show as read-only property lists.
    m_pageServices.makePropertyList =
        [&connection](const bridge::NodePropertyList& properties, const bridge::TreeNode& component,
                      connection::OpenDAQRepository& repository, QWidget* parent) -> QWidget* {
        return new property_editing::PropertyList(
            {properties.begin(), properties.end()}, component,
            property_editing::PropertyListServices::of(repository, connection.devices()), true, {},
            {}, parent);
    };
    m_editors.setComponentPageMaker([this](const QString& componentId) -> QWidget* {
        return new component::ComponentPage(componentPageDeps(), {componentId, false, {}, {}});
    });
    // A block added or removed under the shown device is found by resolving it again.
    QObject::connect(&connection.repository().facade(), &bridge::OpenDAQFlutter::onTreeChanged,
                     &m_xcpStatus, [this] { m_xcpStatus.forgetResolvedIds(); });
    QObject::connect(&connection.repository().facade(),
                     &bridge::OpenDAQFlutter::onCoreComponentRemoved, &m_xcpStatus,
                     [this](const QString& globalId) {
                         const auto& shown = m_xcpStatus.deviceId();
                         if (shown && globalId.startsWith(*shown + QLatin1Char('/')))
                             m_xcpStatus.forgetResolvedIds();
                     });
    // Without a device the XCP poll idles, and the next device resolves afresh.
    connection.connectBloc().listen(&m_xcpStatus, [this](const connection::ConnectState& state) {
        if (std::holds_alternative<connection::DisconnectSuccessState>(state))
            m_xcpStatus.clear();
    });
}

ConfigFeature::~ConfigFeature()
{
    m_xcpStatus.close();
    m_functionBlocks.close();
    m_configuration.close();
    m_components.close();
}

std::unique_ptr<ConfigFeature> ConfigFeature::install(shell::QuorvaneMApp& app,
                                                      connection::ConnectionFeature& connection,
                                                      signals_feature::SignalsFeature& signalsLayer,
                                                      system_monitor::SystemMonitorFeature& monitor,
                                                      component_grid::ComponentGridFeature& grid)
{
    return std::make_unique<ConfigFeature>(app, connection, signalsLayer, monitor, grid);
}

ConfigPageDeps ConfigFeature::pageDependencies()
{
    ConfigPageDeps deps{m_connection.repository(),
                        m_connection.devices(),
                        m_connection.discovery(),
                        m_connection.connectBloc(),
                        m_connection.status(),
                        m_connection.locks(),
                        m_components,
                        m_app.appSettingsRepository(),
                        m_app.localStorageRepository(),
                        m_app.userRepository()};
    deps.makeGrid = [this](QWidget* parent, const QString& id, bool disconnected, bool viewOnly) {
        return m_grid.createGrid(parent, id, disconnected, viewOnly, m_editors);
    };
    deps.cards.channels = [](const TopologyContext& context, QWidget*) {
        return ChannelsCard::build(context);
    };
    deps.cards.subDevices = &SubDevicesSection::build;
    deps.cards.groupActions = &SubDevicesSection::addGroupActions;
    deps.readGroupSetup = [this](QWidget* screen) {
        return m_setupsHooks.readGroupSetup ? m_setupsHooks.readGroupSetup(screen)
                                            : GroupSetupCalls{};
    };
    deps.calls.fetchFunctionBlockTypes = [cubit = &m_functionBlocks](const QString& id) {
        common::runDetached(cubit->get(id), logFeatureErrors);
    };
    deps.calls.heldFunctionBlockTypes =
        [repository = &m_functionBlockTypes](
            const QString& id) -> std::optional<bridge::DaqFunctionBlockTypeList> {
        if (const auto* held = repository->typesOf(id))
            return *held;
        return std::nullopt;
    };
    deps.calls.watchFunctionBlockTypes =
        [cubit = &m_functionBlocks](QObject* context, std::function<void()> fetched) {
            cubit->listen(context, [fetched = std::move(fetched)](
                                       const function_blocks::FunctionBlockState& state) {
                if (std::holds_alternative<function_blocks::FunctionBlockGetSuccessState>(state) ||
                    std::holds_alternative<function_blocks::FunctionBlockGetFailureState>(state))
                    fetched();
            });
        };
    deps.panes.functionBlockPicker =
        [this](const QString& parentId, std::function<void(const QString&)> onAdded) -> QWidget* {
        return new function_blocks::SelectFunctionBlockPage(functionBlockPageDeps(), parentId,
                                                            std::move(onAdded), true);
    };
    deps.calls.startSystemMonitor = [monitor = &m_systemMonitor] {
        monitor->cubit().start();
    };
    // The storing and XCP cards, and the XCP resolution of each loaded structure.
    deps.calls.startXcp = [bloc = &m_xcpStatus](const QString& resolvedId) {
        bloc->add(storing_xcp::XcpStatusGetFbIdsFromDeviceIdListEvent{resolvedId});
        bloc->add(storing_xcp::XcpStatusStartFetchEvent{});
    };
    const auto openBlock = [this](QWidget* context, const QString& blockId) {
        pushComponentPage(context, blockId);
    };
    deps.cards.storing = storingCardBuilder(m_systemMonitor.cubit(), openBlock);
    deps.cards.xcp = xcpCardBuilder(m_xcpStatus, openBlock);
    deps.cards.componentStatusTile = [this](const TopologyContext& context, QWidget* parent) {
        const QPointer<ConfigPage> page(&context.page);
        return new component::ComponentStatusTile(
            componentStatusDeps(), context.resolvedId,
            [page] {
                if (page)
                    page->openComponentStatus();
            },
            context.wide && context.page.isStatusPaneOpen(), parent);
    };
    deps.cards.deviceConfiguration = deviceConfigurationCardBuilder();
    deps.cards.configurationActions = configurationActionsOpener(
        {m_configuration, m_connection.repository(), m_app.fileDialogs()});
    deps.cards.functionBlocks =
        functionBlocksCardBuilder([this] { return functionBlocksCardDeps(); });
    deps.panes.componentPage = [this](const ConfigPanePages::Component& request) -> QWidget* {
        return new component::ComponentPage(
            componentPageDeps(),
            {request.componentId, request.embedded, request.onChanged, request.parentName});
    };
    deps.panes.componentStatusPage = [this](const QString& deviceId, bool embedded) -> QWidget* {
        return new component::ComponentStatusPage(componentStatusDeps(), deviceId, embedded);
    };
    return deps;
}

FunctionBlocksCardDeps ConfigFeature::functionBlocksCardDeps()
{
    FunctionBlocksCardDeps deps{m_connection.repository(), m_connection.devices(),
                                m_connection.locks()};
    deps.loadAd = [app = &m_app](const shell::AdsLoadEvent& event) {
        app->adsBloc().add(event);
    };
    deps.makeComponentPage = [this](const QString& blockId, const QString& parentName) -> QWidget* {
        return new component::ComponentPage(componentPageDeps(), {blockId, false, {}, parentName});
    };
    deps.makeSelectFunctionBlockPage = [this](const QString& parentId) -> QWidget* {
        return new function_blocks::SelectFunctionBlockPage(functionBlockPageDeps(), parentId);
    };
    return deps;
}

function_blocks::FunctionBlockPageDeps ConfigFeature::functionBlockPageDeps()
{
    return {m_functionBlocks, &m_app.adsBloc(), [this](const QString& blockId) -> QWidget* {
                return new component::ComponentPage(componentPageDeps(), {blockId, false, {}, {}});
            }};
}

void ConfigFeature::pushComponentPage(QWidget* context, const QString& componentId)
{
    auto* stack = context ? ui_kit::NavigationStack::of(context) : nullptr;
    if (!stack)
        return;
    common::runDetached(
        [](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
            co_await std::move(closing);
        }(stack->push(new component::ComponentPage(componentPageDeps(),
                                                   {componentId, false, {}, {}}))),
        logFeatureErrors);
}

component::ComponentPageDeps ConfigFeature::componentPageDeps()
{
    return {m_connection.repository(),
            m_connection.devices(),
            m_connection.connectBloc(),
            m_connection.discoveryBloc(),
            m_connection.status(),
            m_connection.locks(),
            common::SystemClock::instance(),
            m_pageServices,
            [app = &m_app](ui_kit::NavigationStack& root) {
                app->showMainPageOnSetup(root);
            }};
}

component::ComponentStatusDeps ConfigFeature::componentStatusDeps()
{
    auto deps = component::ComponentStatusDeps::of(m_connection.repository());
    deps.makeComponentPage = [this](const QString& componentId) -> QWidget* {
        return new component::ComponentPage(componentPageDeps(), {componentId, false, {}, {}});
    };
    return deps;
}

ConfigHeaderDeps ConfigFeature::headerDependencies()
{
    return {m_connection.devices(), m_connection.connectBloc(), m_connection.status(), [this] {
                return m_setupsHooks;
            }};
}

ConfigPage* ConfigFeature::createPage(ConfigPageInputs inputs, QWidget* parent)
{
    return new ConfigPage(pageDependencies(), std::move(inputs), parent);
}

} // namespace config
