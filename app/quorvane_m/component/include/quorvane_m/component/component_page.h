#pragma once

// The page of one component of the device tree: its own ComponentCubit, a
// title bar (unless embedded in the configuration page's pane), and a body
// chosen by the component's local id that gets the state holder, the two
// read-only conditions, the addable function block types and a ready-made
// details section. The bodies, the type fetch and the read-only property
// lists come through ComponentPageServices, which the app fills.

#include "quorvane_m/component/component_cubit.h"
#include "quorvanem/bridge/daq_types.h"
#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/common/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace connection {
class ConnectBloc;
class DeviceConnectionStatusChangeCubit;
class DeviceLockCubit;
class DiscoveryBloc;
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection
namespace ui_kit {
class NavigationStack;
}

namespace component {

// The kind of body of a component page.
enum class FunctionBlockType
{
    generic,
    math,
    storing,
};

// "FunctionBlockType." and the value name.
QString functionBlockTypeText(FunctionBlockType type);

class ComponentPage;

// What a body is given at every drawing.
struct ComponentBodyInputs
{
    FunctionBlockType kind = FunctionBlockType::generic;
    ComponentCubit& cubit;
    bool disconnected = false;
    bool readOnly = false;
    QString componentId;
    const bridge::DaqFunctionBlockTypeList& functionBlockTypes;
    // Null while the state holder holds no component; the body takes it.
    QWidget* details = nullptr;
};

// The pieces of the page that later features provide; an empty one leaves
// its part out.
struct ComponentPageServices
{
    // The body of a kind; none: the details section is shown alone.
    std::function<QWidget*(const ComponentBodyInputs& inputs, QWidget* parent)> makeBody;
    // Asks the device for the function block types addable under the id.
    std::function<QCoro::Task<>(QString id)> fetchFunctionBlockTypes;
    // The types held for the id after a fetch; none when none are held.
    std::function<std::optional<bridge::DaqFunctionBlockTypeList>(const QString& id)>
        heldFunctionBlockTypes;
    // A read-only property list of `properties` for `component`.
    std::function<QWidget*(const bridge::NodePropertyList& properties,
                           const bridge::TreeNode& component,
                           connection::OpenDAQRepository& repository, QWidget* parent)>
        makePropertyList;
};

struct ComponentPageDeps
{
    connection::OpenDAQRepository& repository;
    connection::OpenDAQDeviceRepository& devices;
    connection::ConnectBloc& connect;
    connection::DiscoveryBloc& discovery;
    connection::DeviceConnectionStatusChangeCubit& status;
    connection::DeviceLockCubit& locks;
    common::Clock& clock = common::SystemClock::instance();
    ComponentPageServices services = {};
    // The main page on its setup tab, in the root stack.
    std::function<void(ui_kit::NavigationStack& root)> showMainPageOnSetup = {};
};

struct ComponentPageInputs
{
    QString componentId;
    bool embedded = false;
    std::function<void()> onChanged = {};
    QString parentName = {};
};

namespace detail {

FunctionBlockType classify(const QString& localId);
// The label of a component: its name, with the three folder names spelled out.
QString componentLabel(const QString& name);
// The title: "<parent> | <label>" when a parent name is given.
QString componentTitle(const QString& parentName, const QString& name);
// The rows of a decoded descriptor object, in order.
std::vector<std::pair<QString, QString>> descriptorRows(const common::Json& object);
QString decodeEnumLeaf(const QString& label, const common::Json& value);
// The text of a status value: an enumeration's "Type.Value", a text as it is.
QString statusValueText(const bridge::DaqTypePtr& value);

} // namespace detail

class ComponentPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBodyMaxWidth = 800;

    ComponentPage(ComponentPageDeps deps, ComponentPageInputs inputs, QWidget* parent = nullptr);
    ~ComponentPage() override;

    const QString& componentId() const { return m_inputs.componentId; }
    const std::function<void()>& onChanged() const { return m_inputs.onChanged; }
    // A new id: a new state holder and a fresh read; the device information
    // and the types are read again.
    void setComponentId(const QString& componentId);

    ComponentCubit& cubit() const { return *m_cubit; }
    const bridge::DaqFunctionBlockTypeList& functionBlockTypes() const { return m_types; }
    const std::optional<bridge::NodePropertyList>& deviceInfo() const { return m_deviceInfo; }
    // How often the device information was asked for, over all ids.
    int deviceInfoReads() const { return m_deviceInfoReads; }
    bool isActiveBusy() const { return m_activeBusy; }
    void setActiveBusy(bool busy);

    // The conditions of the drawing.
    bool isLocked() const;
    bool isDisconnected() const;
    FunctionBlockType kind() const;

    // The widgets, for tests.
    QWidget* titleBar() const { return m_titleBar; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* titleLock() const { return m_lock; }
    QWidget* body() const { return m_bodyWidget; }
    QWidget* details() const { return m_details; }

    // Redraws title and body.
    void redraw();

private:
    void start();
    void fetchFunctionBlockTypes(const QString& id);
    void ensureDeviceInfo(const bridge::TreeNode& component);
    void refreshTitle();
    void refreshBody();
    void onConnectState();
    QWidget* detailsSection(const bridge::TreeNode& component, bool readOnly);

    ComponentPageDeps m_deps;
    ComponentPageInputs m_inputs;
    std::unique_ptr<ComponentCubit> m_cubit;
    bridge::DaqFunctionBlockTypeList m_types;
    std::optional<bridge::NodePropertyList> m_deviceInfo;
    bool m_deviceInfoRequested = false;
    int m_deviceInfoReads = 0;
    bool m_activeBusy = false;
    bool m_seenConnectState = false;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_noDevice = nullptr;
    QWidget* m_titleBar = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_lock = nullptr;
    QWidget* m_alert = nullptr;
    QWidget* m_bodyHolder = nullptr;
    QPointer<QWidget> m_bodyWidget;
    QPointer<QWidget> m_details;
};

} // namespace component
