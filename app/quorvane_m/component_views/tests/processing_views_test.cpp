// The math and storing views over hand-made blocks and scripted device calls:
// finding a signal's child block or port by equal ids (ai1 is not ai10), the
// change action's children and progress, the empty type list, an action that
// fails midway, a refused port removal, the value texts, the 1 s poll while
// visible only, the port rows' rules, and the body kept across a refetch.

#include "views_bench.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/component/component_cubit.h>
#include <quorvane_m/component_views/math_component_view.h>
#include <quorvane_m/component_views/processing_views_feature.h>
#include <quorvane_m/component_views/storing_component_view.h>
#include <quorvane_m/signals_page/signals_page.h>
#include <quorvanem/common/async.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/theme.h>
#include <stdexcept>

namespace component_views {
namespace {

using namespace std::chrono_literals;
using testing::bench;

const auto* const g_processingEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::ViewsBenchEnvironment);

const QString kRoot = QStringLiteral("/quorvanem/Dev/QV");

void failOnError(const std::exception_ptr& error)
{
    ADD_FAILURE() << common::describeException(error);
}

bridge::TreeNode handNode(QString globalId, QString interfaceType, QString name = {})
{
    bridge::TreeNode result(std::move(globalId));
    result.interfaceType = std::move(interfaceType);
    result.name = name.isEmpty() ? result.globalId.section(QLatin1Char('/'), -1) : name;
    result.localId = result.globalId.section(QLatin1Char('/'), -1);
    return result;
}

// A port of `owner` with the catalogue signal `signalId` connected, or none.
bridge::TreeNode portWith(const QString& owner, const QString& name, const QString& signalId = {})
{
    auto result = handNode(owner + "/IP/" + name, "IInputPort");
    if (!signalId.isEmpty())
        result.children = {
            handNode("/quorvanem/" + signalId, "ISignal", signalId.section('/', -1))};
    return result;
}

QString aiSignal(int n)
{
    return QStringLiteral("Dev/QV/IO/AI/AI%1/Sig/ai%1").arg(n);
}

common::SignalInfo signalOf(const QString& id)
{
    common::SignalInfo signal;
    signal.id = id.toStdString();
    signal.name = id.section('/', -1).toStdString();
    signal.delta = 1;
    return signal;
}

std::shared_ptr<const bridge::DaqDictionary> entries(const QString& key, bridge::DaqTypePtr value)
{
    bridge::DaqDictionary::Entries all;
    all.emplace(common::Json(key.toStdString()), std::move(value));
    return std::make_shared<bridge::DaqDictionary>(std::move(all));
}

void markStatus(bridge::TreeNode& target, const QString& status, const QString& message)
{
    target.statuses =
        entries("ComponentStatus",
                std::make_shared<bridge::DaqEnumeration>(bridge::DaqEnumeration::Enumerators{},
                                                         status, "ComponentStatusType"));
    target.statusMessages =
        entries("ComponentStatus", std::make_shared<bridge::DaqString>(message));
}

// A statistics block whose children each take one signal on port 0.
bridge::TreeNode mathBlock(const QStringList& childSignals)
{
    const QString id = kRoot + "/FB/QNStatistics_1";
    auto block = handNode(id, "IFunctionBlock", "Statistics");
    block.localId = "QNStatistics_1";
    int n = 0;
    for (const auto& signal : childSignals) {
        auto child = handNode(id + "/FB/Channel" + QString::number(++n), "IFunctionBlock");
        child.inputPorts = {portWith(child.globalId, "Input", signal)};
        child.outputSignals = {handNode(child.globalId + "/Sig/Avg", "ISignal", "Avg")};
        block.functionBlocks.push_back(child);
    }
    return block;
}

// A storing block with the signals on its ports and one free port at the end.
bridge::TreeNode storingBlock(const QStringList& wired)
{
    const QString id = kRoot + "/FB/QNStoringVrk_1";
    auto block = handNode(id, "IFunctionBlock", "Storing");
    block.localId = "QNStoringVrk_1";
    int n = 0;
    for (const auto& signal : wired)
        block.inputPorts.push_back(portWith(id, "Input" + QString::number(n++), signal));
    block.inputPorts.push_back(portWith(id, "Input" + QString::number(n)));
    return block;
}

// The device calls the views make, recorded; each may be told to refuse or fail.
struct ScriptedCalls
{
    QStringList log;
    QSet<QString> refuse;
    QString failOn;
    int added = 0;
    std::optional<bridge::LatestSignalValueMap> values;
    std::vector<QStringList> valueRequests;

    ProcessingCalls calls()
    {
        ProcessingCalls made;
        made.addFunctionBlock = [this](QString parent, QString type) -> QCoro::Task<QString> {
            record("add " + parent.section('/', -1) + " " + type);
            QString id = kRoot + "/FB/QNStatistics_1/FB/New" + QString::number(++added);
            co_return id;
        };
        made.removeFunctionBlock = [this](QString parent, QString block) -> QCoro::Task<bool> {
            record("removeBlock " + parent.section('/', -1) + " " + block);
            co_return !refuse.contains(block);
        };
        made.assignInputPort = [this](qint64 index, QString block,
                                      QString signal) -> QCoro::Task<bool> {
            record(QStringLiteral("assign %1 %2 %3")
                       .arg(index)
                       .arg(block.section('/', -1), signal.section('/', -1)));
            co_return true;
        };
        made.removeInputPort = [this](qint64 index, QString block) -> QCoro::Task<bool> {
            const QString entry =
                QStringLiteral("removePort %1 %2").arg(index).arg(block.section('/', -1));
            record(entry);
            co_return !refuse.contains(QString::number(index));
        };
        made.latestValues =
            [this](QStringList ids) -> QCoro::Task<std::optional<bridge::LatestSignalValueMap>> {
            valueRequests.push_back(ids);
            std::optional<bridge::LatestSignalValueMap> copy = values;
            co_return copy;
        };
        return made;
    }

    void record(const QString& entry)
    {
        log << entry;
        if (!failOn.isEmpty() && entry.startsWith(failOn))
            throw std::runtime_error("Worker is not initialized or failed to add function block.");
    }
};

// A view over a state holder that reads `shown` each time.
template <typename View>
struct HandBody
{
    std::shared_ptr<bridge::TreeNode> shown;
    component::ComponentCubit cubit;
    bridge::DaqFunctionBlockTypeList types;
    ScriptedCalls scripted;
    QStringList notices;
    // The signal list's picker; empty: the bench's.
    std::function<QCoro::Task<std::optional<SignalInfos>>(QWidget*,
                                                          const signals_page::SignalsPageOptions&)>
        picker;
    std::unique_ptr<View> view;

    explicit HandBody(bridge::TreeNode component)
        : shown(std::make_shared<bridge::TreeNode>(std::move(component))),
          cubit(
              [shown = shown](QString) -> QCoro::Task<bridge::TreeNode> {
                  // A copy: the shown component stays for the next read.
                  bridge::TreeNode copy = *shown;
                  co_return copy;
              },
              bench().repository.facade(), shown->globalId, bench().clock)
    {
        EXPECT_TRUE(bench().run(cubit.get()));
    }
    ~HandBody()
    {
        view.reset();
        cubit.close();
    }

    ProcessingViewDeps deps()
    {
        ProcessingViewDeps made{bench().deps(), scripted.calls(), &bench().clock};
        made.showError = [this](QWidget*, const QString& text) {
            notices << text;
        };
        if (picker)
            made.views.pickSignals = picker;
        return made;
    }

    View& draw(bool disconnected = false, bool locked = false)
    {
        const component::ComponentBodyInputs inputs{component::FunctionBlockType::generic,
                                                    cubit,
                                                    disconnected,
                                                    locked,
                                                    shown->globalId,
                                                    types,
                                                    nullptr};
        if (!view) {
            view = std::make_unique<View>(deps(), inputs);
            view->resize(800, 700);
            view->show();
        } else {
            view->setInputs(inputs);
        }
        return *view;
    }
    void reread(bridge::TreeNode component)
    {
        *shown = std::move(component);
        EXPECT_TRUE(bench().run(cubit.getComponent()));
    }
};

// "start", "step 1/2", "end" per state of the view's progress.
struct ProgressLog
{
    QStringList states;
    QObject context;

    explicit ProgressLog(shell::LoadingCubit& loading)
    {
        loading.listen(&context, [this](const shell::LoadingState& state) {
            if (std::holds_alternative<shell::LoadingStartState>(state))
                states << "start";
            else if (const auto* step = std::get_if<shell::LoadingStepState>(&state))
                states << QStringLiteral("step %1/%2").arg(step->step).arg(step->total);
            else if (std::holds_alternative<shell::LoadingEndState>(state))
                states << "end";
        });
    }
};

class ProcessingViewsTest : public testing::ViewsTest
{};

TEST(ProcessingRulesTest, ASignalIsFoundByItsWholeId)
{
    // ".../ai1" is contained in ".../ai10": only equal ids match.
    const auto math = mathBlock({aiSignal(1), aiSignal(10), aiSignal(1)});
    const auto storing = storingBlock({aiSignal(10), aiSignal(1)});
    struct Case
    {
        QString signal;
        QString child;
        int port;
    };
    const std::vector<Case> cases{{aiSignal(1), "Channel3", 1},
                                  {aiSignal(10), "Channel2", 0},
                                  {"Dev/QV/IO/AI/AI1/Sig/ai", "", -1},
                                  {"", "", -1}};
    for (const auto& c : cases) {
        const auto child = detail::childBlockOfSignal(math, c.signal);
        EXPECT_EQ(child ? child->localId : QString(), c.child) << c.signal.toStdString();
        EXPECT_EQ(detail::portOfSignal(storing.inputPorts, c.signal), c.port)
            << c.signal.toStdString();
    }
    EXPECT_EQ(detail::withoutRootSegments("/quorvanem/Dev/A1/Sig/ai1"), "Dev/A1/Sig/ai1");
    EXPECT_EQ(detail::withoutRootSegments("/quorvanem"), "");
}

TEST(ProcessingRulesTest, StoringValuesAsTheirText)
{
    const std::vector<std::pair<bridge::LatestSignalValue, QString>> cases{
        {{QStringLiteral("V"), QVariant(1.5), bridge::LatestSignalValueType::floating},
         "1.50000 V"},
        {{QString(), QVariant(qint64(3)), bridge::LatestSignalValueType::integer}, "3"},
        {{std::nullopt, QVariant(-0.25), bridge::LatestSignalValueType::floating}, "-0.25000"},
        {{QStringLiteral("V"), QVariant(QStringLiteral("Used by a Reader")),
          bridge::LatestSignalValueType::string},
         "Used by a Reader"},
        {{QStringLiteral("s"), QVariant(true), bridge::LatestSignalValueType::boolean}, "true s"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(detail::storingValueText(value), text) << text.toStdString();
}

TEST_F(ProcessingViewsTest, TheMathViewMarksFaultyChildrenAndAssignsSignals)
{
    auto block = mathBlock({aiSignal(0), aiSignal(1)});
    markStatus(block.functionBlocks[1], "Warning", "Sample rate too high");
    block.inputPorts = {portWith(block.globalId, "Trigger")};
    block.properties = {bridge::NodeProperty("BlockSize", "100", "int", false, {}, std::nullopt)};
    HandBody<QuorvaneMathComponentView> hand(block);
    auto& view = hand.draw();
    EXPECT_EQ(view.assignedIds(), QStringList({aiSignal(0), aiSignal(1)}));
    ASSERT_EQ(view.faults().size(), 1);
    EXPECT_EQ(view.faults().value("/quorvanem/" + aiSignal(1)),
              QStringList({"Sample rate too high"}));
    EXPECT_EQ(view.headerTitles(), QStringList({"PROPERTIES", "INPUT PORTS", "OUTPUT SIGNALS"}));
    ASSERT_NE(view.signalList(), nullptr);
    EXPECT_EQ(view.signalList()->rows().size(), 2u);
    // The children's outputs each get a scope.
    EXPECT_NE(view.scope(block.functionBlocks[0].globalId.mid(11) + "/Sig/Avg"), nullptr);
    EXPECT_NE(view.scope(block.functionBlocks[1].globalId.mid(11) + "/Sig/Avg"), nullptr);
}

TEST_F(ProcessingViewsTest, TheMathPortsStayUsableWhileLockedNotWhileDisconnected)
{
    auto block = mathBlock({});
    block.inputPorts = {portWith(block.globalId, "Trigger")};
    HandBody<QuorvaneMathComponentView> hand(block);
    struct Case
    {
        const char* what;
        bool disconnected;
        bool locked;
        bool portIcon;
        bool listEditable;
    };
    for (const Case& c :
         {Case{"editable", false, false, true, true}, Case{"locked", false, true, true, false},
          Case{"disconnected", true, false, false, false}}) {
        auto& view = hand.draw(c.disconnected, c.locked);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(view.inputPortRow(0)->findChild<QWidget*>("InputPortIcon") != nullptr, c.portIcon)
            << c.what;
        EXPECT_EQ(view.signalList()->addButton() != nullptr, c.listEditable) << c.what;
    }

    // Locked, the empty port still takes a signal.
    bench().pickerAnswer = SignalInfos{signalOf(aiSignal(3))};
    hand.draw(false, true);
    EXPECT_TRUE(bench().run(hand.view->tapInputPort(0)));
    EXPECT_EQ(hand.scripted.log, QStringList({"assign 0 QNStatistics_1 ai3"}));
    bench().pickerAnswer.reset();
}

TEST_F(ProcessingViewsTest, TheChangeAddsAChildPerNewSignalAndRemovesTheDroppedOnes)
{
    HandBody<QuorvaneMathComponentView> hand(mathBlock({aiSignal(1), aiSignal(10)}));
    hand.types = {std::make_shared<bridge::DaqFunctionBlockType>("QNStatisticsChannel", "A", ""),
                  std::make_shared<bridge::DaqFunctionBlockType>("Other", "B", ""),
                  std::make_shared<bridge::DaqFunctionBlockType>("Third", "C", "")};
    auto& view = hand.draw();

    ProgressLog progress(view.loading());
    const int refreshes = view.signalRefreshes();
    // ai10 is already assigned; ai1 goes.
    EXPECT_TRUE(bench().run(
        view.change({signalOf(aiSignal(2)), signalOf(aiSignal(10)), signalOf(aiSignal(3))},
                    {signalOf(aiSignal(1))})));
    EXPECT_EQ(hand.scripted.log,
              QStringList({"add QNStatistics_1 QNStatisticsChannel", "assign 0 New1 ai2",
                           "add QNStatistics_1 QNStatisticsChannel", "assign 0 New2 ai3",
                           "removeBlock QNStatistics_1 Channel1"}));
    EXPECT_EQ(progress.states, QStringList({"start", "step 1/4", "step 2/4", "step 3/4", "end"}));
    EXPECT_FALSE(view.cover()->isCovering());
    EXPECT_EQ(view.signalRefreshes(), refreshes + 1);
    EXPECT_TRUE(hand.notices.isEmpty());
}

TEST_F(ProcessingViewsTest, AChoiceMadeWhileTheViewRedrawsIsKept)
{
    HandBody<QuorvaneMathComponentView> hand(mathBlock({}));
    hand.types = {std::make_shared<bridge::DaqFunctionBlockType>("T", "T", "")};
    common::ManualClock gate;
    hand.picker = [&gate](QWidget*, const signals_page::SignalsPageOptions&)
        -> QCoro::Task<std::optional<SignalInfos>> {
        co_await gate.sleep(1s);
        std::optional<SignalInfos> chosen = SignalInfos{signalOf(aiSignal(4))};
        co_return chosen;
    };
    auto& view = hand.draw();
    common::runDetached(view.signalList()->addSignals(), failOnError);
    // The tree changes while the operator picks: the view draws again.
    hand.reread(mathBlock({}));
    hand.draw();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gate.advance(1s);
    testing_support::drainEvents();
    EXPECT_EQ(hand.scripted.log, QStringList({"add QNStatistics_1 T", "assign 0 New1 ai4"}));
}

TEST_F(ProcessingViewsTest, WithoutOfferedTypesNothingIsAddedAndTheRemovalsStillRun)
{
    HandBody<QuorvaneMathComponentView> hand(mathBlock({aiSignal(1)}));
    auto& view = hand.draw();
    EXPECT_TRUE(bench().run(
        view.change({signalOf(aiSignal(2)), signalOf(aiSignal(3))}, {signalOf(aiSignal(1))})));
    EXPECT_EQ(hand.scripted.log, QStringList({"removeBlock QNStatistics_1 Channel1"}));
    EXPECT_EQ(hand.notices, QStringList({"Failed to create function block!"}));
    EXPECT_FALSE(view.cover()->isCovering());
}

TEST_F(ProcessingViewsTest, AnActionThatFailsMidwayStopsClosesTheCoverAndSaysWhy)
{
    {
        HandBody<QuorvaneMathComponentView> hand(mathBlock({aiSignal(1)}));
        hand.types = {std::make_shared<bridge::DaqFunctionBlockType>("T", "T", "")};
        hand.scripted.failOn = "assign 0 New2";
        auto& view = hand.draw();
        ProgressLog progress(view.loading());
        const int refreshes = view.signalRefreshes();
        EXPECT_TRUE(bench().run(
            view.change({signalOf(aiSignal(2)), signalOf(aiSignal(3))}, {signalOf(aiSignal(1))})));
        EXPECT_EQ(hand.scripted.log.size(), 4) << hand.scripted.log.join(", ").toStdString();
        EXPECT_EQ(progress.states, QStringList({"start", "step 1/3", "end"}));
        EXPECT_FALSE(view.cover()->isCovering());
        EXPECT_EQ(view.signalRefreshes(), refreshes + 1);
        EXPECT_EQ(hand.notices,
                  QStringList({"Worker is not initialized or failed to add function block."}));
    }
    {
        HandBody<QuorvaneStoringComponentView> hand(storingBlock({aiSignal(1), aiSignal(2)}));
        hand.scripted.failOn = "removePort 0";
        auto& view = hand.draw();
        ProgressLog progress(view.loading());
        bool ended = false;
        common::runDetached(
            [](QuorvaneStoringComponentView& view, bool& ended) -> QCoro::Task<> {
                auto applyTask = view.apply({signalOf(aiSignal(5))},
                                            {signalOf(aiSignal(1)), signalOf(aiSignal(2))});
                co_await std::move(applyTask);
                ended = true;
            }(view, ended),
            failOnError);
        // No pause after a failure: the cover is gone at once.
        EXPECT_TRUE(ended);
        EXPECT_EQ(hand.scripted.log, QStringList({"removePort 0 QNStoringVrk_1"}));
        EXPECT_EQ(progress.states, QStringList({"start", "end"}));
        EXPECT_EQ(hand.notices.size(), 1);
    }
}

TEST_F(ProcessingViewsTest, AppliedSignalsLandOnFreePortsAfterTheRemovalsTheDeviceMade)
{
    struct Case
    {
        const char* what;
        QSet<QString> refused;
        QStringList log;
    };
    const std::vector<Case> cases{
        {"both removed",
         {},
         {"removePort 0 QNStoringVrk_1", "removePort 0 QNStoringVrk_1",
          "assign 1 QNStoringVrk_1 ai5", "assign 2 QNStoringVrk_1 ai6"}},
        // The refused port stays, so the next signal's port keeps its index.
        {"first refused",
         {"0"},
         {"removePort 0 QNStoringVrk_1", "removePort 1 QNStoringVrk_1",
          "assign 2 QNStoringVrk_1 ai5", "assign 3 QNStoringVrk_1 ai6"}}};
    for (const auto& c : cases) {
        HandBody<QuorvaneStoringComponentView> hand(
            storingBlock({aiSignal(1), aiSignal(10), aiSignal(3)}));
        hand.scripted.refuse = c.refused;
        auto& view = hand.draw();
        EXPECT_EQ(view.connectedSignalIds(), QStringList({aiSignal(1), aiSignal(10), aiSignal(3)}));
        ProgressLog progress(view.loading());
        bool ended = false;
        common::runDetached(
            [](QuorvaneStoringComponentView& view, bool& ended) -> QCoro::Task<> {
                auto applyTask = view.apply({signalOf(aiSignal(5)), signalOf(aiSignal(6))},
                                            {signalOf(aiSignal(1)), signalOf(aiSignal(10))});
                co_await std::move(applyTask);
                ended = true;
            }(view, ended),
            failOnError);
        EXPECT_EQ(hand.scripted.log, c.log) << c.what;
        EXPECT_TRUE(view.cover()->isCovering()) << c.what;
        // The cover stays a second after the last call.
        bench().clock.advance(999ms);
        EXPECT_FALSE(ended) << c.what;
        bench().clock.advance(1ms);
        EXPECT_TRUE(ended) << c.what;
        EXPECT_FALSE(view.cover()->isCovering()) << c.what;
        EXPECT_EQ(progress.states, QStringList({"start", "end"})) << c.what;
    }
}

TEST_F(ProcessingViewsTest, RemovingASignalNoPortCarriesRemovesNothing)
{
    HandBody<QuorvaneStoringComponentView> hand(storingBlock({aiSignal(10)}));
    auto& view = hand.draw();
    bool ended = false;
    common::runDetached(
        [](QuorvaneStoringComponentView& view, bool& ended) -> QCoro::Task<> {
            co_await view.removeSignal(signalOf(aiSignal(1)));
            ended = true;
        }(view, ended),
        {});
    EXPECT_TRUE(hand.scripted.log.isEmpty());
    EXPECT_TRUE(view.cover()->isCovering());
    bench().clock.advance(1s);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(view.cover()->isCovering());
}

TEST_F(ProcessingViewsTest, TheStoringViewPollsItsOutputsOnlyWhileVisible)
{
    // A tick asks nothing without a current device.
    if (!bench().connectBloc.isConnected())
        bench().connectQuenby();
    ASSERT_TRUE(bench().devices.device());
    auto block = storingBlock({});
    auto out = handNode(block.globalId + "/Sig/Out", "ISignal", "Out");
    out.domainSignalId = block.globalId + "/Sig/Time";
    auto domain = handNode(block.globalId + "/Sig/Time", "ISignal", "Time");
    block.outputSignals = {out, domain};
    auto nested = handNode(block.globalId + "/FB/StoringTrigger", "IFunctionBlock", "Trigger");
    block.functionBlocks = {nested};
    HandBody<QuorvaneStoringComponentView> hand(block);
    hand.scripted.values = bridge::LatestSignalValueMap{
        {out.globalId,
         {QStringLiteral("V"), QVariant(1.5), bridge::LatestSignalValueType::floating}}};
    auto& view = hand.draw();
    EXPECT_EQ(view.polledIds(), QStringList({out.globalId})) << "a domain signal is not polled";
    EXPECT_EQ(view.headerTitles(), QStringList({"FUNCTION BLOCKS", "OUTPUT SIGNALS"}));
    ASSERT_TRUE(view.isPolling());
    bench().clock.advance(1s);
    testing_support::drainEvents();
    ASSERT_EQ(hand.scripted.valueRequests.size(), 1u);
    EXPECT_EQ(hand.scripted.valueRequests.front(), QStringList({out.globalId}));
    auto* field = view.outputRow(out.globalId)->findChild<StoringValueField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toolTip(), "1.50000 V");

    view.onVisibilityChanged(0.0);
    EXPECT_FALSE(view.isPolling());
    bench().clock.advance(3s);
    EXPECT_EQ(hand.scripted.valueRequests.size(), 1u);
    view.onVisibilityChanged(1.0);
    bench().clock.advance(999ms);
    EXPECT_EQ(hand.scripted.valueRequests.size(), 1u);
    bench().clock.advance(1ms);
    EXPECT_EQ(hand.scripted.valueRequests.size(), 2u);
}

TEST_F(ProcessingViewsTest, NestedBlocksOpenOnATapAndGoByTheirLocalId)
{
    auto block = storingBlock({});
    block.functionBlocks = {
        handNode(block.globalId + "/FB/StoringTrigger", "IFunctionBlock", "Trigger")};
    HandBody<QuorvaneStoringComponentView> hand(block);
    hand.types = {std::make_shared<bridge::DaqFunctionBlockType>("A", "A", "")};
    auto& view = hand.draw();
    const QString nested = block.functionBlocks.front().globalId;
    ASSERT_NE(view.nestedRow(nested), nullptr);
    EXPECT_NE(view.addButton(), nullptr);
    bench().openedPages.clear();
    view.tapNested(nested);
    ASSERT_EQ(bench().openedPages.size(), 1u);
    EXPECT_EQ(bench().openedPages.front(), std::make_pair(nested, QStringLiteral("Storing")));

    auto* dialog = view.openDeleteQuestion(nested);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("StoringDeleteDialogTitle")->text(), "Delete Trigger?");
    dialog->findChild<QPushButton*>("StoringDeleteOk")->click();
    testing_support::drainEvents();
    EXPECT_EQ(hand.scripted.log, QStringList({"removeBlock QNStoringVrk_1 StoringTrigger"}));

    // Locked: no add button and no deletion; disconnected: the add button stays.
    auto& locked = hand.draw(false, true);
    EXPECT_EQ(locked.addButton(), nullptr);
    EXPECT_EQ(locked.openDeleteQuestion(nested), nullptr);
    auto& disconnected = hand.draw(true, false);
    EXPECT_NE(disconnected.addButton(), nullptr);
}

TEST_F(ProcessingViewsTest, TheBodyFollowsTheHeldComponentThroughARefetch)
{
    HandBody<QuorvaneMathComponentView> hand(mathBlock({}));
    ProcessingViewsFeature feature(hand.deps());
    QWidget parent;
    const bridge::DaqFunctionBlockTypeList types;
    // The page draws a refetch as generic; the held component is still the block.
    const component::ComponentBodyInputs refetching{component::FunctionBlockType::generic,
                                                    hand.cubit,
                                                    false,
                                                    false,
                                                    hand.shown->globalId,
                                                    types,
                                                    nullptr};
    auto* first = feature.makeBody(refetching, &parent);
    ASSERT_NE(qobject_cast<QuorvaneMathComponentView*>(first), nullptr);
    EXPECT_EQ(feature.makeBody(refetching, &parent), first);

    HandBody<QuorvaneMathComponentView> channel(handNode(kRoot + "/IO/AI/AI0", "IChannel"));
    const component::ComponentBodyInputs other{component::FunctionBlockType::generic,
                                               channel.cubit,
                                               false,
                                               false,
                                               channel.shown->globalId,
                                               types,
                                               nullptr};
    EXPECT_EQ(feature.makeBody(other, &parent), nullptr);
}

} // namespace
} // namespace component_views
