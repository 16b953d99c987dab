// The math and storing views end to end: the real bridge, plug-in and
// simulated bench on its manual clock, the component page with the views as
// its body and the types it offers from the function block store. A new
// "QNStatistics" takes AI0 and AI1 as two children and gives up AI1's; a new
// "QNStoringVrk" records three signals, then swaps one for two. A statistics
// block's outputs draw on the bench's real-time clock too, in a process and
// on a bench of their own.

#include "views_bench.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/component/component_page.h>
#include <quorvane_m/component_views/component_views_feature.h>
#include <quorvane_m/component_views/processing_views_feature.h>
#include <quorvane_m/function_blocks/function_block_repository.h>
#include <quorvanem/bridge/fetch_data.h>
#include <quorvanem/bridge/testing/sim_module.h>
#include <quorvanem/common/async.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/theme.h>

namespace component_views {
namespace {

using namespace std::chrono_literals;
using testing::bench;

const auto* const g_processingRoadEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::ViewsBenchEnvironment);

void failOnRoadError(const std::exception_ptr& error)
{
    ADD_FAILURE() << common::describeException(error);
}

class ProcessingViewsRoadTest : public testing::ViewsRoadTest
{
protected:
    void SetUp() override
    {
        ViewsRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        // Other suites of the process may have emptied the catalogue.
        if (bench().signalStore.signalList().empty())
            ASSERT_TRUE(bench().run([]() -> QCoro::Task<> {
                co_await bench().repository.getSignals({});
            }()));
        ASSERT_FALSE(bench().signalStore.signalList().empty());
        m_generic = std::make_unique<ComponentViewsFeature>(bench().deps());
        ProcessingViewDeps deps{bench().deps()};
        deps.clock = &bench().clock;
        m_processing = std::make_unique<ProcessingViewsFeature>(std::move(deps));
        m_root = std::make_unique<ui_kit::NavigationStack>(new QLabel("base"));
        m_root->resize(1000, 760);
        m_root->show();
        ASSERT_TRUE(bench().run([](QString& device) -> QCoro::Task<> {
            const auto structure =
                co_await bench().repository.getDeviceChannelsAndFunctionBlocks({});
            device = structure.device.begin()->first;
        }(m_device)));
    }

    void TearDown() override
    {
        m_root.reset();
        m_processing.reset();
        m_generic.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& block : m_added)
            bench().run([](QString device, QString block) -> QCoro::Task<> {
                co_await bench().repository.removeFunctionBlock(device, block);
            }(m_device, block));
    }

    QString addBlock(const QString& type)
    {
        QString block;
        EXPECT_TRUE(bench().run([](QString device, QString type, QString& block) -> QCoro::Task<> {
            block = co_await bench().repository.addFunctionBlock(device, type);
        }(m_device, type, block)));
        if (!block.isEmpty())
            m_added << block;
        return block;
    }

    component::ComponentPage* open(const QString& id)
    {
        auto& b = bench();
        component::ComponentPageDeps deps{b.repository, b.devices, b.connectBloc, b.discoveryBloc,
                                          b.status,     b.locks,   b.clock};
        deps.services.makeBody = [this](const component::ComponentBodyInputs& inputs,
                                        QWidget* parent) -> QWidget* {
            if (QWidget* body = m_processing->makeBody(inputs, parent))
                return body;
            return m_generic->makeBody(inputs, parent);
        };
        deps.services.fetchFunctionBlockTypes = [this](QString componentId) {
            return m_types.fetchDeviceFunctionBlock(std::move(componentId));
        };
        deps.services.heldFunctionBlockTypes =
            [this](const QString& componentId) -> std::optional<bridge::DaqFunctionBlockTypeList> {
            if (const auto* held = m_types.typesOf(componentId))
                return *held;
            return std::nullopt;
        };
        auto* page = new component::ComponentPage(deps, {id, false, {}, {}});
        m_root->replaceAll(page);
        EXPECT_TRUE(
            QTest::qWaitFor([page] { return page->cubit().component().has_value(); }, 20000));
        return page;
    }

    static bridge::TreeNode read(const QString& id)
    {
        bridge::TreeNode node;
        EXPECT_TRUE(bench().run([](QString id, bridge::TreeNode& node) -> QCoro::Task<> {
            node = co_await bench().repository.getComponent(id);
        }(id, node)));
        return node;
    }

    // The first regular, scalar analog signals of the catalogue, in order.
    static SignalInfos analogSignals(int count)
    {
        SignalInfos found;
        for (const auto& info : bench().signalStore.signalList())
            if (int(found.size()) < count && info.delta >= 1 && info.dimensionCount == 0 &&
                info.status == common::SignalInfoStatus::ok &&
                QString::fromStdString(info.id).contains(QLatin1String("/AI")))
                found.push_back(info);
        return found;
    }

    static QStringList signalsOnPorts(const bridge::TreeNode& node)
    {
        QStringList ids;
        for (const auto& port : node.inputPorts)
            ids << (port.children.empty()
                        ? QString()
                        : bridge::stripFirstPathSegment(port.children.front().globalId));
        return ids;
    }

    // Until the page's state holder has re-read the component.
    static bool followed(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(
            [&] {
                bench().clock.advance(500ms);
                return done();
            },
            20000);
    }

    // Moves the bench's samples on while a wait polls; the real-time bench
    // needs no help.
    virtual void moveSamplesOn() { bridge_test::advanceBenchClock(50ms); }

    // Nothing else reads the block's outputs: the view's own polling brings
    // each output signal's value and, once expanded, its trace.
    void statisticsOutputsShowValuesAndTraces(const char* png)
    {
        const QString block = addBlock("QNStatistics");
        ASSERT_FALSE(block.isEmpty());
        const SignalInfos analog = analogSignals(1);
        ASSERT_EQ(analog.size(), 1u);
        auto* page = open(block);
        ASSERT_TRUE(
            QTest::qWaitFor([page] { return !page->functionBlockTypes().isEmpty(); }, 20000));
        auto* view = page->findChild<QuorvaneMathComponentView*>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(bench().run(view->change(analog, {})));
        ASSERT_TRUE(followed([view] { return view->assignedIds().size() == 1; }));

        // The outputs come with the tree change; the catalogue follows on its own refresh.
        std::vector<OutputSignalScope*> scopes;
        const auto shownScopes = [&] {
            scopes.clear();
            for (auto* scope : view->findChildren<OutputSignalScope*>())
                if (scope->isVisibleTo(view) && scope->inputs().scopeable)
                    scopes.push_back(scope);
            return !scopes.empty();
        };
        ASSERT_TRUE(followed(shownScopes)) << "the block's output signals are listed and scopeable";
        for (auto* scope : scopes)
            if (!scope->isExpanded())
                scope->expandButton()->click();
        // A scope draws only while on screen: each is brought into view in turn.
        auto* scroll = view->findChild<QScrollArea*>("MathComponentViewScroll");
        ASSERT_NE(scroll, nullptr);
        // A trace is a line: its points (time, value pairs) span more than one time.
        const auto lined = [](OutputSignalScope* scope) {
            if (!scope->recorder() || !scope->recorder()->chartData)
                return false;
            const auto found = scope->recorder()->chartData->find(scope->inputs().signalId);
            if (found == scope->recorder()->chartData->end() || !found->second ||
                found->second->size() < 4)
                return false;
            const auto& points = *found->second;
            return points[0] != points[points.size() - 2];
        };
        for (auto* shown : scopes) {
            scroll->ensureWidgetVisible(shown->chartBlock(), 0, 0);
            const auto traced = [&] {
                moveSamplesOn();
                bench().clock.advance(100ms);
                return !shown->valueLabel()->text().isEmpty() && lined(shown);
            };
            ASSERT_TRUE(QTest::qWaitFor(traced, 30000))
                << shown->inputs().signalId.toStdString() << " shows a value and a trace";
        }
        const auto flowing = [&] {
            moveSamplesOn();
            bench().clock.advance(100ms);
            for (auto* scope : scopes) {
                if (scope->valueLabel()->text().isEmpty())
                    return false;
            }
            return true;
        };
        const auto described = [&] {
            QStringList lines;
            for (auto* scope : scopes) {
                qsizetype points = -1;
                if (scope->recorder() && scope->recorder()->chartData) {
                    const auto found = scope->recorder()->chartData->find(scope->inputs().signalId);
                    if (found != scope->recorder()->chartData->end() && found->second)
                        points = qsizetype(found->second->size());
                }
                lines << scope->inputs().signalId + " value=" + scope->valueLabel()->text() +
                             " running=" + QString::number(scope->isRunning()) +
                             " points=" + QString::number(points);
            }
            return lines.join("; ").toStdString();
        };
        ASSERT_TRUE(QTest::qWaitFor(flowing, 30000))
            << "every output shows its value, also off screen: " << described();
        // The picture shows the top of the page; the scopes on screen there
        // start again when scrolled back in and draw their line before the grab.
        scroll->verticalScrollBar()->setValue(0);
        const auto drawnOnScreen = [&] {
            moveSamplesOn();
            bench().clock.advance(100ms);
            for (auto* scope : scopes)
                if (scope->isRunning() && !lined(scope))
                    return false;
            return true;
        };
        ASSERT_TRUE(QTest::qWaitFor(drawnOnScreen, 30000))
            << "the scopes on screen draw a line: " << described();
        testing_support::grabWidgetToPng(*m_root, png);
    }

    std::unique_ptr<ComponentViewsFeature> m_generic;
    std::unique_ptr<ProcessingViewsFeature> m_processing;
    function_blocks::FunctionBlockRepository m_types{bench().repository};
    std::unique_ptr<ui_kit::NavigationStack> m_root;
    QString m_device;
    QStringList m_added;
};

// The roads on the bench's real-time clock, whose data thread delivers to the
// blocks while the plug-in builds its readers.
class ProcessingViewsRealTimeRoad : public testing::OnTheRealClock<ProcessingViewsRoadTest>
{
protected:
    void moveSamplesOn() override {}
};

TEST_F(ProcessingViewsRoadTest, AStatisticsBlockTakesEachSignalInAChildOfItsOwn)
{
    const QString block = addBlock("QNStatistics");
    ASSERT_FALSE(block.isEmpty());
    const SignalInfos analog = analogSignals(2);
    ASSERT_EQ(analog.size(), 2u);
    auto* page = open(block);
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->functionBlockTypes().isEmpty(); }, 20000));
    auto* view = page->findChild<QuorvaneMathComponentView*>();
    ASSERT_NE(view, nullptr);

    struct Progress
    {
        QStringList states;
        QObject context;
    } progress;
    view->loading().listen(&progress.context, [&progress](const shell::LoadingState& state) {
        if (const auto* step = std::get_if<shell::LoadingStepState>(&state))
            progress.states << QStringLiteral("%1/%2").arg(step->step).arg(step->total);
        else if (std::holds_alternative<shell::LoadingEndState>(state))
            progress.states << "end";
    });
    ASSERT_TRUE(bench().run(view->change(analog, {})));
    EXPECT_EQ(progress.states, QStringList({"1/2", "2/2", "end"}));
    const auto added = read(block);
    ASSERT_EQ(added.functionBlocks.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(signalsOnPorts(added.functionBlocks[i]).value(0),
                  QString::fromStdString(analog[i].id))
            << "port 0 of child " << i;

    // The page follows the tree; dropping AI1 removes only its child.
    ASSERT_TRUE(followed([view] { return view->assignedIds().size() == 2; }));
    ASSERT_TRUE(bench().run(view->change({}, {analog[1]})));
    const auto left = read(block);
    ASSERT_EQ(left.functionBlocks.size(), 1u);
    EXPECT_EQ(signalsOnPorts(left.functionBlocks.front()).value(0),
              QString::fromStdString(analog[0].id));
    ASSERT_TRUE(followed([view] { return view->assignedIds().size() == 1; }));
    testing_support::grabWidgetToPng(*m_root, "component_views_math_road");
}

TEST_F(ProcessingViewsRoadTest, AStatisticsBlocksOutputsShowValuesAndTracesWithNoOtherReader)
{
    statisticsOutputsShowValuesAndTraces("component_views_math_values");
}

TEST_F(ProcessingViewsRealTimeRoad, AStatisticsBlocksOutputsShowValuesAndTraces)
{
    statisticsOutputsShowValuesAndTraces("component_views_math_values_real_time");
}

TEST_F(ProcessingViewsRoadTest, AStoringBlockTakesNewSignalsOnItsFreePorts)
{
    const QString block = addBlock("QNStoringVrk");
    ASSERT_FALSE(block.isEmpty());
    const SignalInfos analog = analogSignals(4);
    ASSERT_EQ(analog.size(), 4u);
    auto* page = open(block);
    auto* view = page->findChild<QuorvaneStoringComponentView*>();
    ASSERT_NE(view, nullptr);
    const auto apply = [view](SignalInfos added, SignalInfos removed) {
        bool ended = false;
        common::runDetached(
            [](QuorvaneStoringComponentView* view, SignalInfos added, SignalInfos removed,
               bool& ended) -> QCoro::Task<> {
                co_await view->apply(std::move(added), std::move(removed));
                ended = true;
            }(view, std::move(added), std::move(removed), ended),
            failOnRoadError);
        // The calls answer on the worker; the cover then stays a second.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                bench().clock.advance(100ms);
                return ended;
            },
            20000));
    };

    apply({analog[0], analog[1], analog[2]}, {});
    const QString a0 = QString::fromStdString(analog[0].id);
    const QString a1 = QString::fromStdString(analog[1].id);
    const QString a2 = QString::fromStdString(analog[2].id);
    const QString a3 = QString::fromStdString(analog[3].id);
    EXPECT_EQ(signalsOnPorts(read(block)), QStringList({a0, a1, a2, QString()}));
    ASSERT_TRUE(followed([view] { return view->connectedSignalIds().size() == 3; }));

    // One out, two in: the new ones land on ports 2 and 3.
    apply({analog[3], analog[1]}, {analog[1]});
    EXPECT_EQ(signalsOnPorts(read(block)), QStringList({a0, a2, a3, a1, QString()}));
}

TEST_F(ProcessingViewsRoadTest, StoringValuesComeByTheOutputsFullIds)
{
    // A storing body over a hand-made block whose output is AI0's signal.
    const SignalInfos analog = analogSignals(1);
    ASSERT_EQ(analog.size(), 1u);
    const QString signalId = QStringLiteral("/quorvanem/") + QString::fromStdString(analog[0].id);
    const auto real = read(signalId);
    ASSERT_FALSE(real.domainSignalId.isEmpty());
    bridge::TreeNode block(QStringLiteral("/quorvanem/Dev/QV-1001/FB/QNStoringVrk_hand"));
    block.localId = "QNStoringVrk_hand";
    block.interfaceType = "IFunctionBlock";
    block.name = "Hand";
    block.outputSignals = {real};
    component::ComponentCubit cubit(
        [block](QString) -> QCoro::Task<bridge::TreeNode> {
            bridge::TreeNode copy = block;
            co_return copy;
        },
        bench().repository.facade(), block.globalId, bench().clock);
    ASSERT_TRUE(bench().run(cubit.get()));
    const bridge::DaqFunctionBlockTypeList types;
    const component::ComponentBodyInputs inputs{
        component::FunctionBlockType::storing, cubit, false, false, block.globalId, types, nullptr};
    auto* view =
        static_cast<QuorvaneStoringComponentView*>(m_processing->makeBody(inputs, nullptr));
    m_root->replaceAll(view);
    EXPECT_EQ(view->polledIds(), QStringList({signalId}));
    auto* field = view->outputRow(signalId)->findChild<StoringValueField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->toolTip().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bridge_test::advanceBenchClock(100ms);
            bench().clock.advance(250ms);
            return !field->toolTip().isEmpty();
        },
        20000));
    EXPECT_GE(field->toolTip().indexOf(QLatin1Char('.')), 0) << field->toolTip().toStdString();
    m_root->replaceAll(new QLabel("gone"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    cubit.close();
}

} // namespace
} // namespace component_views
