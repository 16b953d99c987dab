// The app's start: the error log and its handlers first, then the app object,
// then the main window with its root stack on the navigation page.

#include "quorvane/platform/host.h"
#include "quorvane/platform/standard_folders.h"
#include "quorvane_m/component_grid/component_grid_feature.h"
#include "quorvane_m/component_views/component_views_feature.h"
#include "quorvane_m/component_views/configuration_section.h"
#include "quorvane_m/component_views/processing_views_feature.h"
#include "quorvane_m/config/config_feature.h"
#include "quorvane_m/connection/connect_page.h"
#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/function_blocks/select_function_block_page.h"
#include "quorvane_m/function_service/function_service.h"
#include "quorvane_m/live_views/live_tab.h"
#include "quorvane_m/live_views/live_views_feature.h"
#include "quorvane_m/live_views/live_views_wiring.h"
#include "quorvane_m/setups/device_subdevices.h"
#include "quorvane_m/setups/group_setup_saver.h"
#include "quorvane_m/setups/save_setup_button.h"
#include "quorvane_m/setups/setup_connector.h"
#include "quorvane_m/setups/setups_feature.h"
#include "quorvane_m/setups/sftp_bloc.h"
#include "quorvane_m/setups/sftp_default_login.h"
#include "quorvane_m/setups/sftp_page.h"
#include "quorvane_m/setups/widget_image_files.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/theme_announcer.h"
#include "quorvane_m/shell/window_size.h"
#include "quorvane_m/signals/signals_feature.h"
#include "quorvane_m/system_monitor/system_monitor_feature.h"
#include "quorvane_m/widget_settings/image_gallery.h"
#include "quorvane_m/widget_settings/meter_settings_panels.h"
#include "quorvane_m/widget_settings/spectrum_recorder_panels.h"
#include "quorvane_m/widget_settings/view_settings_panels.h"
#include "quorvane_m/widget_settings/widget_settings_feature.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QScreen>

int quorvaneMMain(const platform::HostContext& host)
{
    shell::ErrorLog errorLog(platform::StandardFolders::documents());
    shell::ErrorLog::install(&errorLog);
    shell::installErrorHandlers();
    ui_kit::applyDarkTheme(*qApp);
    // The simulated devices keep their files in the app's data folder, and a device folder made
    // there starts with what a device leaves the factory with. Set before the bridge loads them.
    if (qEnvironmentVariableIsEmpty("QUORVANEM_BENCH_FOLDER")) {
        const auto folder = platform::StandardFolders::applicationSupport();
        if (!folder.isEmpty())
            qputenv("QUORVANEM_BENCH_FOLDER", QDir(folder).filePath("bench").toLocal8Bit());
    }
    if (qEnvironmentVariableIsEmpty("QUORVANEM_BENCH_SEED"))
        qputenv("QUORVANEM_BENCH_SEED", "1");

    const auto app =
        shell::buildQuorvaneMApp(host.arguments, shell::AppFolders::standard(), host.messenger);
    common::runDetached(
        [](shell::QuorvaneMApp& app) -> QCoro::Task<> {
            auto login = setups::loadSftpDefaultLogin(app.preferences(), app.secureStore());
            app.sftpRepository().setDefaultLogin(co_await std::move(login));
        }(*app),
        [](const std::exception_ptr& error) { shell::logError(error); });
    const auto connectionLayer = connection::ConnectionFeature::install(*app);
    // The buttons' start/stop service needs the connection layer, which
    // buildQuorvaneMApp runs before.
    const auto functionService = function_service::FunctionService::install(*connectionLayer);
    // The SETUPS tab beside CONNECT, with the road of setup files handed to the app.
    const auto setupsLayer = setups::SetupsFeature::install(*app, *connectionLayer);
    const auto signalsLayer = signals_feature::SignalsFeature::install(*app, *connectionLayer);
    const auto systemMonitor =
        system_monitor::SystemMonitorFeature::install(*app, *connectionLayer);
    systemMonitor->setSignalsBloc(&signalsLayer->signalsBloc());
    // The layer also removes a forgotten device's tables.
    const auto componentGrid = component_grid::ComponentGridFeature::install(
        *app, *connectionLayer, signalsLayer->pollMerger());
    const auto configLayer = config::ConfigFeature::install(*app, *connectionLayer, *signalsLayer,
                                                            *systemMonitor, *componentGrid);
    // The views read their instruments over the data wiring and the
    // configuration's property values.
    const auto liveViews = live_views::LiveViewsFeature::install(
        *app, *connectionLayer, *signalsLayer, &functionService->repository(),
        live_views::instrumentWiringOver(connectionLayer->repository(), connectionLayer->devices(),
                                         connectionLayer->signalsRepository(),
                                         signalsLayer->signalData(),
                                         &configLayer->deviceComponentsBloc()),
        live_views::propertyValuesOver(configLayer->propertyValueRepository()));
    // The instruments' settings pages over the views: every instrument's settings
    // button opens one; the kinds' panels go into widgetSettings->deps().panels.
    const auto widgetSettings = widget_settings::WidgetSettingsFeature::install(*app, *liveViews);
    liveViews->setSettingsWidgetBuilder(widgetSettings->settingsWidgetBuilder());
    // The analog meter, bar, digital meter, LED and button panels.
    widget_settings::addMeterSettingsPanels(widgetSettings->deps().panels);
    // The FFT and recorder panels.
    widget_settings::addSpectrumRecorderPanels(widgetSettings->deps().panels);
    // The general property, 2-D recorder, vector scope, map and image panels.
    widget_settings::addViewSettingsPanels(widgetSettings->deps().panels);
    const auto makeSaveSetupButton = [app = app.get(), connection = connectionLayer.get(),
                                      views = &liveViews->cubit()](QWidget* parent) -> QWidget* {
        return new setups::SaveSetupButton(
            setups::SaveSetupButtonDependencies{
                connection->repository(), connection->devices(), connection->locks(),
                connection->discovery(), app->userRepository(), app->localStorageRepository(),
                app->setupsFolderCubit(), app->sftpRepository(), app->qmsRepository(), *views},
            parent);
    };
    config::ConfigSetupsHooks setupsHooks;
    setupsHooks.makeSaveSetupButton = makeSaveSetupButton;
    setupsHooks.checkSftpCredentials = [app = app.get()](const std::optional<QString>& host,
                                                         int port) {
        app->sftpBloc().add(setups::SftpCheckCredentialsEvent{host, port});
    };
    setupsHooks.makeSftpPage =
        [app = app.get()](const connection::OpenDAQDevice& device) -> QWidget* {
        return new setups::SftpPage(device, app->sftpBloc(), app->fileDialogs());
    };
    setupsHooks.readGroupSetup = [app = app.get(), connection = connectionLayer.get()](QWidget*) {
        const setups::GroupSetupDeps deps{
            connection->repository(),
            connection->devices(),
            connection->discovery(),
            app->qmsRepository(),
            app->localStorageRepository(),
            setups::groupSetupsRootOf(app->setupsFolderCubit().state().effectiveRoot())};
        config::GroupSetupCalls calls;
        calls.removeGroupMember = [deps](QString serial) {
            return setups::removeGroupMember(deps, std::move(serial));
        };
        calls.removeMemberFromLoadedGroupSetup = [deps](QString serial) {
            return setups::removeMemberFromLoadedGroupSetup(deps, std::move(serial));
        };
        return calls;
    };
    configLayer->setSetupsHooks(std::move(setupsHooks));
    // The setups pages load views into the live views and have the device
    // structure read again after a load.
    setupsLayer->setLiveViews({&liveViews->cubit(), liveViews->viewRebuild(),
                               [views = &liveViews->cubit()] { return views->clearAllViews(); },
                               [views = &liveViews->cubit()] {
                                   return views->clearThumbnails();
                               }});
    setupsLayer->setDeviceStructureReload([config = configLayer.get()] {
        config->deviceComponentsBloc().add(
            component::DeviceComponentsGetEvent{config->deviceComponentsBloc().currentDeviceId()});
    });
    // The generic view is every component page's body; its child pages push
    // onto the stack that holds it.
    component_views::GenericComponentViewDeps viewDeps{connectionLayer->repository(),
                                                       connectionLayer->devices(),
                                                       connectionLayer->signalsRepository(),
                                                       signalsLayer->signalsBloc(),
                                                       signalsLayer->pollMerger(),
                                                       signalsLayer->signalData(),
                                                       &app->adsBloc()};
    viewDeps.openComponentPage = [config = configLayer.get()](QWidget* context,
                                                              const QString& componentId,
                                                              const QString& parentName) {
        auto* stack = context ? ui_kit::NavigationStack::of(context) : nullptr;
        if (!stack)
            return;
        common::runDetached(
            [](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
                co_await std::move(closing);
            }(stack->push(new component::ComponentPage(config->componentPageDeps(),
                                                       {componentId, false, {}, parentName}))),
            [](const std::exception_ptr& error) { shell::logError(error); });
    };
    // The pages that add a block under a component end when they are closed.
    const auto pushAndWait = [](QWidget* context, QWidget* page) -> QCoro::Task<> {
        auto* stack = context ? ui_kit::NavigationStack::of(context) : nullptr;
        if (!stack) {
            delete page;
            co_return;
        }
        co_await stack->push(page);
    };
    viewDeps.openSelectFunctionBlockPage = [config = configLayer.get(),
                                            pushAndWait](QWidget* context, QString parentId) {
        return pushAndWait(context, new function_blocks::SelectFunctionBlockPage(
                                        config->functionBlockPageDeps(), std::move(parentId)));
    };
    viewDeps.openLoadingFunctionBlockPage = [config = configLayer.get(),
                                             pushAndWait](QWidget* context, QString parentId,
                                                          QString typeId) {
        return pushAndWait(
            context, new function_blocks::LoadingFunctionBlockPage(
                         config->functionBlockPageDeps(), std::move(parentId), std::move(typeId)));
    };
    // The configuration section of a device's page: its device calls, the setups'
    // SFTP store and file dialogs, and the live views it offers and clears.
    viewDeps.makeConfigurationSection =
        [app = app.get(), connection = connectionLayer.get(), config = configLayer.get(),
         views = liveViews.get()](const component_views::ConfigurationSectionInputs& inputs,
                                  QWidget* parent) -> QWidget* {
        live_views::ViewsCubit& cubit = views->cubit();
        component_views::ConfigurationSectionDeps deps{connection->repository(),
                                                       connection->devices(),
                                                       connection->discovery(),
                                                       config->deviceComponentsBloc(),
                                                       app->sftpRepository(),
                                                       app->qmsRepository(),
                                                       app->userRepository(),
                                                       app->localStorageRepository(),
                                                       app->fileDialogs(),
                                                       cubit,
                                                       [&cubit] { return cubit.clearAllViews(); },
                                                       views->viewRebuild()};
        return new component_views::ConfigurationSection(std::move(deps), inputs, parent);
    };
    const auto componentViews = component_views::ComponentViewsFeature::install(
        configLayer->componentPageServices(), std::move(viewDeps));
    // The math and storing blocks' bodies over the generic one, and the types
    // each component page offers, from the app's one store of them.
    auto& pageServices = configLayer->componentPageServices();
    pageServices.fetchFunctionBlockTypes =
        [types = &configLayer->functionBlockRepository()](QString componentId) {
            return types->fetchDeviceFunctionBlock(std::move(componentId));
        };
    pageServices.heldFunctionBlockTypes =
        [types = &configLayer->functionBlockRepository()](
            const QString& componentId) -> std::optional<bridge::DaqFunctionBlockTypeList> {
        if (const auto* held = types->typesOf(componentId))
            return *held;
        return std::nullopt;
    };
    const auto processingViews = component_views::ProcessingViewsFeature::install(
        pageServices, component_views::ProcessingViewDeps{componentViews->deps()});

    // The LIVE tab: the views of the connected device under the system-monitor row.
    auto liveDeps = live_views::liveDepsOver(*app, *connectionLayer, *signalsLayer, *liveViews);
    liveDeps.hooks.makeMonitorRow = [monitor = systemMonitor.get()](QWidget* parent) {
        return monitor->createMonitorRow(parent);
    };
    liveDeps.hooks.openMonitorSelection = [monitor = systemMonitor.get()](QWidget* from) {
        const auto& row = monitor->cubit().systemMonitorRowRepository();
        monitor->openSelectionPage(from, QStringList(row.signalIds.begin(), row.signalIds.end()),
                                   QStringList(row.storingIds.begin(), row.storingIds.end()));
    };
    liveDeps.hooks.makeSaveSetupButton = makeSaveSetupButton;
    // "Add new widget"'s IMAGE row asks for its picture on the stored pictures' sheet.
    liveDeps.hooks.showImageGalleryBottomSheet = [app = app.get()](QWidget* screen) {
        return widget_settings::showImageGalleryBottomSheet(screen, setups::widgetImagesDirectory(),
                                                            app->fileDialogs());
    };
    live_views::registerLiveTab(*app, liveDeps,
                                setups::subdeviceListing(connectionLayer->repository()));

    QMainWindow window;
    window.setWindowTitle("QuorvaneM");
    window.setCentralWidget(app->createRootStack(&window));
    // Never wider or taller than the screen it opens on.
    window.resize(shell::startWindowSize(window.screen()->availableGeometry()));
    window.show();
    if (host.messenger)
        shell::announceThemeAfterFirstFrame(window, *host.messenger);
    return QApplication::exec();
}
