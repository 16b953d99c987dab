#pragma once

// The body of a component page for every component that is neither a
// storing block nor one of the maker's math blocks: a status banner above a
// scrolling column of collapsible sections (input ports, configuration,
// properties, function blocks, output signals) and the page's details
// section. While on screen it keeps the newest value of each output signal
// flowing to the scopes, and asks for one reload of the signal catalogue per
// spell of missing or faulty output signals.
//
// The page builds its body anew at every drawing; the view lives on across
// them (the feature hands the same view back for the same state holder), so
// its values, scopes and sections are reconciled by key, not remade.

#include "quorvane_m/component/component_page.h"
#include "quorvane_m/component_views/component_view_base.h"
#include "quorvane_m/component_views/fb_signal_list.h"
#include "quorvane_m/component_views/live_signal_values.h"
#include "quorvane_m/component_views/output_signal_scope.h"
#include "quorvanem/bridge/daq_types.h"
#include "quorvanem/bridge/tree_node.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

namespace connection {
class OpenDAQDeviceRepository;
class OpenDAQRepository;
struct OpenDAQDevice;
} // namespace connection
namespace shell {
class AdsBloc;
}
namespace signals_feature {
class PollMerger;
class SignalDataRepository;
class SignalsBloc;
class SignalsRepository;
} // namespace signals_feature

namespace component_views {

// The section frame: a keyed collapsible section, expanded at first, its
// title in white bold capitals on the card colour, the children stacked at
// full width below; `titleTrailing` (may be null) at the header's right end.
using SectionBuilder = std::function<QWidget*(
    const QString& title, const std::vector<QWidget*>& children, QWidget* titleTrailing)>;

// What the configuration section is given.
struct ConfigurationSectionInputs
{
    QString componentId;
    QString title;
    bool readOnly = false;
    SectionBuilder sectionBuilder;
};

struct GenericComponentViewDeps
{
    connection::OpenDAQRepository& repository;
    connection::OpenDAQDeviceRepository& devices;
    signals_feature::SignalsRepository& catalogue;
    signals_feature::SignalsBloc& signalsBloc;
    signals_feature::PollMerger& merger;
    signals_feature::SignalDataRepository& signalData;
    shell::AdsBloc* ads = nullptr;
    // Pushes the full component page of `globalId` over `context`.
    std::function<void(QWidget* context, const QString& globalId, const QString& parentName)>
        openComponentPage = {};
    // The configuration section; empty: the section is left out.
    std::function<QWidget*(const ConfigurationSectionInputs& inputs, QWidget* parent)>
        makeConfigurationSection = {};
    // The pages that add a function block; each ends when its page is closed.
    std::function<QCoro::Task<>(QWidget* context, QString parentId, QString typeId)>
        openLoadingFunctionBlockPage = {};
    std::function<QCoro::Task<>(QWidget* context, QString parentId)> openSelectFunctionBlockPage =
        {};
    // The one-signal picker of the input ports; empty: the signals page.
    std::function<QCoro::Task<std::optional<SignalInfos>>(
        QWidget* context, const signals_page::SignalsPageOptions& options)>
        pickSignals = {};
    // Whether to ask before removing a connected port; empty: the question card.
    std::function<QCoro::Task<bool>(QWidget* context, QString title)> confirm = {};
};

// The component's properties: an accepted edit replaces its entry in the
// cubit's component, a refresh reads the component again.
QWidget* componentPropertyList(const bridge::TreeNode& node, const GenericComponentViewDeps& deps,
                               QPointer<component::ComponentCubit> cubit, bool readOnly,
                               QWidget* parent = nullptr);

namespace detail {

struct SectionPlan
{
    bool inputPorts = false;
    bool configuration = false;
    bool properties = false;
    bool functionBlocks = false;
    bool outputSignals = false;
    bool details = false;

    friend bool operator==(const SectionPlan&, const SectionPlan&) = default;
};

bool isLocalRoot(const bridge::TreeNode& node);
// Not the root, a current device of the maker (or a group), and an object
// property named "Configuration".
bool configurationTest(const bridge::TreeNode& node,
                       const std::optional<connection::OpenDAQDevice>& device);
SectionPlan planSections(const bridge::TreeNode& node, bool configuration, bool offeredTypes,
                         bool hasDetails);
// Function blocks among the children, folders walked in place.
std::vector<bridge::TreeNode> directFunctionBlocks(const bridge::TreeNode& node);
// The "ComponentStatus" value name, none without one.
std::optional<QString> componentStatus(const bridge::TreeNode& node);
QString componentStatusMessage(const bridge::TreeNode& node);
bool isScopeable(const common::SignalInfo* info);

} // namespace detail

class GenericComponentView : public ComponentViewBase
{
    Q_OBJECT

public:
    static constexpr int kBannerAnimationMs = 200;
    static constexpr int kRefreshSecondDelayMs = 600;

    GenericComponentView(GenericComponentViewDeps deps,
                         const component::ComponentBodyInputs& inputs, QWidget* parent = nullptr);
    ~GenericComponentView() override;

    // The section frame, also the configuration section's builder.
    QWidget* sectionTile(const QString& title, const std::vector<QWidget*>& children,
                         QWidget* titleTrailing = nullptr);

    // How often the catalogue reload was asked for.
    int signalRefreshes() const { return m_refreshes; }
    bool refreshLatch() const { return m_latch; }

    // The widgets, for tests.
    QWidget* banner() const { return m_banner; }
    QLabel* bannerText() const { return m_bannerText; }
    QStringList sectionTitles() const;
    OutputSignalScope* scope(const QString& signalId) const;
    QWidget* addFunctionBlockButton() const { return m_addButton; }

    // The operator's gestures, also for tests.
    QCoro::Task<> tapInputPort(int index);
    QCoro::Task<> removeFunctionBlock(bridge::TreeNode block);
    QCoro::Task<> addFunctionBlock();

private:
    void redraw() override;
    void refreshBanner(const bridge::TreeNode& node);
    void refreshSignals();
    void reorder(const std::vector<QWidget*>& order);
    QWidget* inputPortsSection(const bridge::TreeNode& node);
    QWidget* propertiesSection(const bridge::TreeNode& node);
    QWidget* functionBlocksSection(const bridge::TreeNode& node);
    void outputSignalsSection(const bridge::TreeNode& node, std::vector<QWidget*>& order);
    void openBlockDialog(const bridge::TreeNode& block);
    void fitToPage();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

    GenericComponentViewDeps m_deps;
    bool m_latch = false;
    int m_refreshes = 0;
    bool m_bannerShown = false;

    QWidget* m_banner = nullptr;
    QLabel* m_bannerIcon = nullptr;
    QLabel* m_bannerText = nullptr;
    QPropertyAnimation* m_bannerAnimation = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_sections = nullptr;
    // Rebuilt at every drawing.
    QPointer<QWidget> m_portsSection;
    QPointer<QWidget> m_propertiesSection;
    QPointer<QWidget> m_blocksSection;
    QPointer<QWidget> m_addButton;
    // Kept while shown.
    QPointer<QWidget> m_configurationSection;
    QPointer<QWidget> m_outputSection;
    QWidget* m_scopeBox = nullptr;
    std::map<QString, QPointer<OutputSignalScope>> m_scopes;
    QPointer<QWidget> m_fitTarget;
};

} // namespace component_views
