#pragma once

// The configuration side of the running app: the one DeviceComponentsBloc,
// the empty DeviceTreeRepository, the editors the channel grid is given, and
// the CONFIG tab with its page and the main page's shared style.

#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/component/component_page.h"
#include "quorvane_m/component/component_status.h"
#include "quorvane_m/component/device_components_bloc.h"
#include "quorvane_m/component_grid/grid_services.h"
#include "quorvane_m/config/config_header.h"
#include "quorvane_m/config/config_page.h"
#include "quorvane_m/config/config_style.h"
#include "quorvane_m/config/configuration_transfer.h"
#include "quorvane_m/config/device_configuration_bloc.h"
#include "quorvane_m/config/function_blocks_card.h"
#include "quorvane_m/function_blocks/function_block_cubit.h"
#include "quorvane_m/function_blocks/select_function_block_page.h"
#include "quorvane_m/property_values/property_value_repository.h"
#include "quorvane_m/storing_xcp/xcp_status_bloc.h"
#include "quorvane_m/storing_xcp/xcp_status_repository.h"

#include <memory>

namespace component_grid {
class ComponentGridFeature;
}
namespace connection {
class ConnectionFeature;
}
namespace shell {
class QuorvaneMApp;
}
namespace signals_feature {
class SignalsBloc;
class SignalsFeature;
} // namespace signals_feature
namespace system_monitor {
class SystemMonitorFeature;
}

namespace config {

// The grid's editors, pages and component watches: the property list's edit
// dialogs (with the grid's own "Error" notice), the colour picker, the
// callable results and the const rule.
class ConfigGridEditors final : public component_grid::GridEditors
{
public:
    ConfigGridEditors(connection::OpenDAQRepository& repository,
                      signals_feature::SignalsBloc& signalsBloc);

    QCoro::Task<std::optional<std::int64_t>> intDialog(component_grid::EditorTarget) override;
    QCoro::Task<std::optional<double>> floatDialog(component_grid::EditorTarget) override;
    QCoro::Task<std::optional<std::pair<QString, bool>>> stringDialog(component_grid::EditorTarget,
                                                                      bool) override;
    QCoro::Task<std::optional<common::Json>> structDialog(component_grid::EditorTarget) override;
    QCoro::Task<std::optional<common::Json>> listDialog(component_grid::EditorTarget) override;
    QCoro::Task<std::optional<common::Json>> dictDialog(component_grid::EditorTarget) override;
    QCoro::Task<> funcDialog(component_grid::EditorTarget) override;
    QCoro::Task<> procDialog(component_grid::EditorTarget) override;
    QCoro::Task<std::optional<std::pair<QString, bool>>>
    attributeStringDialog(QWidget*, QString, QString, bridge::TreeNode, bool) override;
    QCoro::Task<std::optional<bool>> colorPicker(QWidget*, QColor, std::function<void(QColor)>,
                                                 bool) override;
    // The signals page over the root stack of `context`, one signal at most.
    QCoro::Task<std::optional<std::vector<common::SignalInfo>>>
    chooseSignal(QWidget* context) override;
    void openComponentPage(QWidget*, QString) override;
    void showCallableResult(QWidget*, QString, QString) override;
    void showCallableResultDialog(QWidget*, QString, QString) override;
    bool isConstCallable(const bridge::NodeProperty&) const override;
    // A ComponentCubit of the component: each successful refetch is announced.
    std::unique_ptr<component_grid::ComponentWatch>
    makeComponentWatch(QString componentId) override;

    // The full-screen component page that openComponentPage pushes.
    void setComponentPageMaker(std::function<QWidget*(const QString& componentId)> make)
    {
        m_makeComponentPage = std::move(make);
    }

private:
    connection::OpenDAQRepository& m_repository;
    signals_feature::SignalsBloc& m_signalsBloc;
    std::function<QWidget*(const QString&)> m_makeComponentPage;
};

class ConfigFeature
{
public:
    ConfigFeature(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection,
                  signals_feature::SignalsFeature& signalsLayer,
                  system_monitor::SystemMonitorFeature& systemMonitor,
                  component_grid::ComponentGridFeature& grid);
    ~ConfigFeature();
    ConfigFeature(const ConfigFeature&) = delete;
    ConfigFeature& operator=(const ConfigFeature&) = delete;

    // Builds the layer and registers the CONFIG tab.
    static std::unique_ptr<ConfigFeature> install(shell::QuorvaneMApp& app,
                                                  connection::ConnectionFeature& connection,
                                                  signals_feature::SignalsFeature& signalsLayer,
                                                  system_monitor::SystemMonitorFeature& monitor,
                                                  component_grid::ComponentGridFeature& grid);

    component::DeviceComponentsBloc& deviceComponentsBloc() { return m_components; }
    DeviceConfigurationBloc& deviceConfigurationBloc() { return m_configuration; }
    platform::FileDialogs& fileDialogs();
    // The live values of the general-property instruments, for the run.
    property_values::PropertyValueRepository& propertyValueRepository() { return m_propertyValues; }
    DeviceTreeRepository& deviceTreeRepository() { return m_deviceTree; }
    component_grid::GridEditors& gridEditors() { return m_editors; }
    // What every configuration page is given.
    ConfigPageDeps pageDependencies();
    ConfigPage* createPage(ConfigPageInputs inputs, QWidget* parent);
    // The component pages' bodies, type fetch and property lists, for the
    // features that provide them.
    component::ComponentPageServices& componentPageServices() { return m_pageServices; }
    component::ComponentPageDeps componentPageDeps();
    component::ComponentStatusDeps componentStatusDeps();
    // The function blocks card's services.
    FunctionBlocksCardDeps functionBlocksCardDeps();
    // The setups feature's pieces in the header, the drawer and the group
    // removal; read at each use, so they may come after the tab is built.
    void setSetupsHooks(ConfigSetupsHooks hooks) { m_setupsHooks = std::move(hooks); }
    // What the CONFIG tab's header and drawer section are given.
    ConfigHeaderDeps headerDependencies();
    // The app's one store and holder of function block types.
    function_blocks::FunctionBlockRepository& functionBlockRepository()
    {
        return m_functionBlockTypes;
    }
    function_blocks::FunctionBlockCubit& functionBlockCubit() { return m_functionBlocks; }
    // What the selection and loading pages are given.
    function_blocks::FunctionBlockPageDeps functionBlockPageDeps();
    // The app's one poll of XCP status and its holder; a disconnect clears them.
    storing_xcp::XcpStatusRepository& xcpStatusRepository() { return m_xcpRepository; }
    storing_xcp::XcpStatusBloc& xcpStatusBloc() { return m_xcpStatus; }
    // Pushes the full component page of a block over `context`.
    void pushComponentPage(QWidget* context, const QString& componentId);

private:
    shell::QuorvaneMApp& m_app;
    connection::ConnectionFeature& m_connection;
    system_monitor::SystemMonitorFeature& m_systemMonitor;
    component_grid::ComponentGridFeature& m_grid;
    component::DeviceComponentsBloc m_components;
    DeviceConfigurationBloc m_configuration;
    property_values::PropertyValueRepository m_propertyValues;
    DeviceTreeRepository m_deviceTree;
    ConfigGridEditors m_editors;
    function_blocks::FunctionBlockRepository m_functionBlockTypes;
    function_blocks::FunctionBlockCubit m_functionBlocks;
    storing_xcp::XcpStatusRepository m_xcpRepository;
    storing_xcp::XcpStatusBloc m_xcpStatus;
    component::ComponentPageServices m_pageServices;
    ConfigSetupsHooks m_setupsHooks;
};

} // namespace config
