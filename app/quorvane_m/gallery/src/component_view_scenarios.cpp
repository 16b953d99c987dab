// The component views over the gallery's connection to the simulated
// QV-1001: a block drawn by the generic view with its banner, ports, blocks
// and live scopes (collapsed, "0.2s", "10s" and a text signal's "View"), the
// same block read-only, and the function block signal list with faults.

#include "gallery_bench.h"
#include "quorvane_m/component/component_cubit.h"
#include "quorvane_m/component_views/fb_signal_list.h"
#include "quorvane_m/component_views/generic_component_view.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/async.h"

#include <QVBoxLayout>

namespace gallery {

namespace {

// The live data hub the scopes subscribe to, for the gallery's process.
struct ViewsHub
{
    // Whether a device is connected is asked through a lambda, so the hub sees the state at the
    // time of the call, not the one at construction.
    signals_feature::SignalDataRepository hub{bench().merger, bench().signalStore,
                                              [] { return bench().devices.device().has_value(); },
                                              bench().signalsBloc};
    ViewsHub() { hub.listenTo(bench().repository.facade()); }
};

component_views::GenericComponentViewDeps viewDeps()
{
    GalleryBench& b = bench();
    return {b.repository,  b.devices, b.signalStore,
            b.signalsBloc, b.merger,  untilApplicationEnds<ViewsHub>().hub};
}

// The local id is the last part of the path and may differ from the name: a global id ending in
// /FB/Peak gives Peak, while the name passed for it is Peak hold.
bridge::TreeNode child(const QString& globalId, const QString& type, const QString& name)
{
    bridge::TreeNode node(globalId);
    node.interfaceType = type;
    node.name = name;
    node.localId = globalId.section(QLatin1Char('/'), -1);
    return node;
}

// Wraps a value in a dictionary with the single key ComponentStatus. Status and message both go
// through here, which keeps their keys the same.
std::shared_ptr<const bridge::DaqDictionary> statusEntry(const bridge::DaqTypePtr& value)
{
    bridge::DaqDictionary::Entries entries;
    entries.emplace(common::Json("ComponentStatus"), value);
    return std::make_shared<bridge::DaqDictionary>(std::move(entries));
}

// A statistics block with two ports (one wired), two nested blocks and three
// output signals: two of the device's analog inputs and a text signal.
bridge::TreeNode statisticsBlock(const QString& status, const QString& message)
{
    const QString id = QStringLiteral("/quorvanem/Dev/QV-1001/FB/Statistics_1");
    auto block = child(id, "IFunctionBlock", "Statistics");
    // These ids come without the /quorvanem/ prefix of the tree's global ids, so it is added
    // wherever one becomes a node.
    const QStringList signalIds = bench().sampledAnalogSignals(3);
    auto wired = child(id + "/IP/Input1", "IInputPort", "Input1");
    // Without an analog signal Input1 stays unwired, like Input2, and the block keeps Report as
    // its one output.
    if (!signalIds.isEmpty())
        wired.children = {child("/quorvanem/" + signalIds.front(), "ISignal",
                                signalIds.front().section('/', -1))};
    // The list copies wired, so its child has to be set before this line.
    block.inputPorts = {wired, child(id + "/IP/Input2", "IInputPort", "Input2")};
    block.children = {child(id + "/FB/Average", "IFunctionBlock", "Average"),
                      child(id + "/FB/Peak", "IFunctionBlock", "Peak hold")};
    for (const auto& signal : signalIds)
        block.outputSignals.push_back(
            child("/quorvanem/" + signal, "ISignal", signal.section('/', -1)));
    // Report comes after the analog signals; with three ids found the block has four outputs.
    block.outputSignals.push_back(child(id + "/Sig/Report", "ISignal", "Report"));
    // An empty status leaves both dictionaries unset, which is the read-only scenario's case.
    if (!status.isEmpty()) {
        block.statuses = statusEntry(std::make_shared<bridge::DaqEnumeration>(
            bridge::DaqEnumeration::Enumerators{}, status, "ComponentStatusType"));
        block.statusMessages = statusEntry(std::make_shared<bridge::DaqString>(message));
    }
    return block;
}

// Owns the state holder the view reads and the view itself.
class ViewScene : public QWidget
{
public:
    // Loads the node into the cubit first and builds the view afterwards. The loader hands back
    // the given node whatever id it is asked for, so the block itself is not read from the device.
    ViewScene(bridge::TreeNode node, bool readOnly)
        : m_cubit([node](QString) -> QCoro::Task<bridge::TreeNode> { co_return node; },
                  bench().repository.facade(), node.globalId)
    {
        setObjectName("GalleryPage");
        setStyleSheet("#GalleryPage { background: #121212; }");
        GalleryBench::settle(m_cubit.get());
        // The types are kept in a member and filled before inputs is made from them.
        m_types = {std::make_shared<bridge::DaqFunctionBlockType>("A", "Average", ""),
                   std::make_shared<bridge::DaqFunctionBlockType>("B", "Peak", "")};
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        const component::ComponentBodyInputs inputs{component::FunctionBlockType::generic,
                                                    m_cubit,
                                                    false,
                                                    readOnly,
                                                    node.globalId,
                                                    m_types,
                                                    nullptr};
        m_view = new component_views::GenericComponentView(viewDeps(), inputs, this);
        layout->addWidget(m_view);
    }
    ~ViewScene() override
    {
        // The view uses the cubit, so it goes first. Left to the QWidget destructor it would
        // outlive m_cubit, since members are destroyed before the base class deletes its children.
        delete m_view;
        m_cubit.close();
    }

    component_views::GenericComponentView* view() const { return m_view; }

private:
    component::ComponentCubit m_cubit;
    bridge::DaqFunctionBlockTypeList m_types;
    component_views::GenericComponentView* m_view = nullptr;
};

std::unique_ptr<QWidget> blockScene(const QString& status, const QString& message, bool readOnly)
{
    bench().ensureQuenby();
    auto scene = std::make_unique<ViewScene>(statisticsBlock(status, message), readOnly);
    auto* view = scene->view();
    // The same request as in statisticsBlock, so the ids match the block's analog outputs in the
    // same order.
    const QStringList signalIds = bench().sampledAnalogSignals(3);
    // The first scope at "10s", the second at its first "0.2s", the third
    // collapsed, the text one showing its struct value.
    if (!signalIds.isEmpty())
        if (auto* scope = view->scope(signalIds.front()))
            scope->chooseWindow("10s");
    // The third scope needs three ids; with fewer, at(2) would be out of range.
    if (signalIds.size() > 2)
        if (auto* scope = view->scope(signalIds.at(2)))
            scope->toggle();
    // Puts one value for Report straight into its slot. The key is the signal's global id without
    // /quorvanem/, the form the analog ids have, and the structure type marks the JSON text as a
    // struct value.
    view->liveValues()
        .slotFor("Dev/QV-1001/FB/Statistics_1/Sig/Report")
        ->add({std::nullopt, QVariant(QStringLiteral("{\"mean\": 0.12, \"peak\": 2.5}")),
               bridge::LatestSignalValueType::structure});
    return scene;
}

std::unique_ptr<QWidget> signalListScene()
{
    bench().ensureQuenby();
    auto frame = galleryFrame(800, 400);
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(16, 16, 16, 16);
    const QStringList known = bench().sampledAnalogSignals(2);
    component_views::FBSignalListInputs inputs;
    // Two fixed ids are appended to the sampled ones, so with two of those found the list has four
    // entries.
    inputs.assignedIds = known;
    inputs.assignedIds << "Dev/QV-1001/IO/AI/Ch7/Sig/ai7"
                       << "Dev/QV-1001/IO/AI/Ch8/Sig/ai8";
    // Faults are keyed by the global id with its /quorvanem/ prefix, while assignedIds holds the
    // short form. The first sampled signal gets both messages.
    if (!known.isEmpty())
        inputs.faults.insert("/quorvanem/" + known.front(),
                             {"Sample rate too high", "Input not connected"});
    // Both callbacks do nothing, so removing or changing a signal has no effect outside the list
    // widget.
    inputs.onRemove = [](const common::SignalInfo&) {
    };
    inputs.onChange = [](const component_views::SignalInfos&, const component_views::SignalInfos&) {
    };
    layout->addWidget(new component_views::FBSignalList({bench().signalStore, bench().signalsBloc},
                                                        std::move(inputs), frame.get()));
    layout->addStretch(1);
    return frame;
}

} // namespace

void registerComponentViewScenarios(ScenarioRegistry& registry)
{
    registry.add("component_view_block_warning",
                 [] { return blockScene("Warning", "Input2 has no signal connected", false); });
    registry.add("component_view_block_error",
                 [] { return blockScene("Error", "Sample rate mismatch on Input1", false); });
    registry.add("component_view_block_read_only", [] { return blockScene({}, {}, true); });
    registry.add("component_view_signal_list", [] { return signalListScene(); });
}

} // namespace gallery
