// The component views end to end: the real bridge, plug-in and simulated
// bench on its manual clock, the component page with the generic view as its
// body, and the live data hub feeding the scopes; a channel's scope once more
// on the bench's real-time clock, in a process and on a bench of its own.

#include "views_bench.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <quorvane/chart/chart_config.h>
#include <quorvane/chart/quorvane_chart.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/component/component_page.h>
#include <quorvane_m/component_views/component_views_feature.h>
#include <quorvane_m/config/config_page.h>
#include <quorvanem/bridge/fetch_data.h>
#include <quorvanem/bridge/testing/sim_module.h>
#include <quorvanem/common/async.h>
#include <quorvanem/ui_kit/collapsible_section.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/property_list_tile.h>
#include <quorvanem/ui_kit/theme.h>
#include <quorvanem/ui_kit/value_text.h>

namespace component_views {
namespace {

using namespace std::chrono_literals;
using testing::bench;

const auto* const g_roadEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::ViewsBenchEnvironment);

class ComponentViewsRoadTest : public testing::ViewsRoadTest
{
protected:
    void SetUp() override
    {
        ViewsRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(bench().signalStore.signalList().empty());
        m_feature = std::make_unique<ComponentViewsFeature>(bench().deps());
        m_root = std::make_unique<ui_kit::NavigationStack>(new QLabel("base"));
        m_root->resize(1000, 760);
        m_root->show();
    }

    void TearDown() override
    {
        m_root.reset();
        m_feature.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A page over the bench whose body is the feature's view.
    component::ComponentPage* makePage(const QString& id, bool embedded)
    {
        auto& b = bench();
        component::ComponentPageDeps deps{b.repository, b.devices, b.connectBloc, b.discoveryBloc,
                                          b.status,     b.locks,   b.clock};
        deps.services.makeBody = [this](const component::ComponentBodyInputs& inputs,
                                        QWidget* parent) {
            return m_feature->makeBody(inputs, parent);
        };
        return new component::ComponentPage(deps, {id, embedded, {}, {}});
    }

    component::ComponentPage* open(const QString& id)
    {
        auto* page = makePage(id, false);
        m_root->replaceAll(page);
        EXPECT_TRUE(
            QTest::qWaitFor([page] { return page->cubit().component().has_value(); }, 20000));
        return page;
    }

    static GenericComponentView* viewOf(component::ComponentPage* page)
    {
        return page->findChild<GenericComponentView*>();
    }

    // AI0's page opened, and the scope of its first output signal.
    struct ChannelScope
    {
        QString channel;
        component::ComponentPage* page = nullptr;
        GenericComponentView* view = nullptr;
        QString signalId;
        OutputSignalScope* scope = nullptr;
    };
    void openAI0sScope(ChannelScope& shown)
    {
        shown.channel = channelId("AI0");
        ASSERT_FALSE(shown.channel.isEmpty());
        shown.page = open(shown.channel);
        shown.view = viewOf(shown.page);
        ASSERT_NE(shown.view, nullptr);
        const auto& node = *shown.page->cubit().component();
        ASSERT_FALSE(node.outputSignals.empty());
        shown.signalId = bridge::stripFirstPathSegment(node.outputSignals.front().globalId);
        shown.scope = shown.view->scope(shown.signalId);
        ASSERT_NE(shown.scope, nullptr);
    }

    static QString channelId(const QString& name)
    {
        QString found;
        EXPECT_TRUE(bench().run([](QString name, QString& found) -> QCoro::Task<> {
            const auto structure =
                co_await bench().repository.getDeviceChannelsAndFunctionBlocks({});
            for (const auto& [id, channel] : structure.channels)
                if (channel == name)
                    found = id;
        }(name, found)));
        return found;
    }

    // Advances the bench while the loop runs, until `done`.
    static bool advanceUntil(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(
            [&done] {
                bridge_test::advanceBenchClock(50ms);
                bench().clock.advance(100ms);
                return done();
            },
            20000);
    }

    std::unique_ptr<ComponentViewsFeature> m_feature;
    std::unique_ptr<ui_kit::NavigationStack> m_root;
};

TEST_F(ComponentViewsRoadTest, AChannelsScopesFillAndStopOutOfSight)
{
    ChannelScope shown;
    ASSERT_NO_FATAL_FAILURE(openAI0sScope(shown));
    const QString& ai0 = shown.channel;
    auto* page = shown.page;
    auto* view = shown.view;
    const QString signalId = shown.signalId;
    OutputSignalScope* scope = shown.scope;
    const auto info = bench().signalStore.getSignalById(signalId.toStdString());
    ASSERT_TRUE(info);
    EXPECT_TRUE(view->sectionTitles().contains("OUTPUT SIGNALS"));
    EXPECT_EQ(scope->widgetId(), scopeWidgetId(ai0, signalId));

    ASSERT_TRUE(advanceUntil([scope] { return scope->isRunning() && scope->hasRedrawTimer(); }));
    EXPECT_TRUE(view->liveValues().isPolling());
    ASSERT_TRUE(advanceUntil([scope, signalId] {
        const auto* model = scope->recorder();
        return model && model->chartData && model->chartData->count(signalId) &&
               !scope->valueLabel()->text().isEmpty();
    }));
    // 5 decimals and the unit.
    const QString value = scope->valueLabel()->text();
    const QString unit = QString::fromStdString(info->unit);
    EXPECT_TRUE(unit.isEmpty() || value.endsWith(QLatin1Char(' ') + unit)) << value.toStdString();
    const QString number = unit.isEmpty() ? value : value.chopped(unit.size() + 1);
    ASSERT_GE(number.indexOf(QLatin1Char('.')), 0) << value.toStdString();
    EXPECT_EQ(number.size() - number.indexOf(QLatin1Char('.')) - 1, 5) << value.toStdString();
    EXPECT_FALSE(scope->chartBlock()->isHidden());
    EXPECT_EQ(scope->chartBlock()->height(), OutputSignalScope::kChartHeight);

    // "10s" widens the chart at once: -10.00s to 0.00s.
    scope->chooseWindow("10s");
    const auto config = scope->chartConfig();
    ASSERT_TRUE(config);
    const auto& time = config->xAxisProperties;
    EXPECT_EQ(time.divisions, 5);
    EXPECT_EQ(time.label(*time.min, 100), "-10.00s");
    EXPECT_EQ(time.label(*time.max, 100), "0.00s");
    EXPECT_EQ(config->chartType, chart::ChartType::singleAxis);
    testing_support::grabWidgetToPng(*page, "component_views_channel_road");

    // Collapsed: withdrawn from the hub; expanded again: subscribed anew.
    scope->toggle();
    EXPECT_FALSE(scope->isRunning());
    EXPECT_FALSE(scope->hasRedrawTimer());
    EXPECT_TRUE(scope->chartBlock()->isHidden());
    const auto polled = [&] {
        const auto ids = bench().hub.polledSignals();
        return std::find(ids.begin(), ids.end(), signalId.toStdString()) != ids.end();
    };
    EXPECT_FALSE(polled());
    scope->toggle();
    ASSERT_TRUE(advanceUntil([scope] { return scope->hasRedrawTimer(); }));
    EXPECT_TRUE(polled());
    EXPECT_EQ(scope->recorder()->displayWindow, 10000000) << "the window chosen";

    // Out of sight (another page on top): no requests; back: polling again.
    auto* cover = new QLabel("cover");
    common::runDetached(
        [](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
            co_await std::move(closing);
        }(m_root->push(cover)),
        [](const std::exception_ptr&) {});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !view->isViewVisible() && !scope->isRunning(); }, 20000));
    EXPECT_FALSE(view->liveValues().isPolling());
    EXPECT_FALSE(polled());
    bench().requests.clear();
    QTest::qWait(200);
    for (const auto& request : bench().requests)
        EXPECT_EQ(std::find(request.begin(), request.end(), signalId.toStdString()), request.end());
    m_root->pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->liveValues().isPolling(); }, 20000));
    ASSERT_TRUE(advanceUntil([scope] { return scope->hasRedrawTimer(); }));
}

// A switched property is written and the component read again; the sections drawn anew
// keep the list at the row just changed.
TEST_F(ComponentViewsRoadTest, AWriteKeepsTheScrollPositionAndTheFocus)
{
    const QString ai0 = channelId("AI0");
    ASSERT_FALSE(ai0.isEmpty());
    m_root->resize(1000, 420);
    auto* page = open(ai0);
    auto* view = viewOf(page);
    ASSERT_NE(view, nullptr);
    auto* scroll = view->findChild<QScrollArea*>("GenericComponentViewScroll");
    ASSERT_NE(scroll, nullptr);
    const auto invertSwitch = [view]() -> QAbstractButton* {
        for (auto* button : view->findChildren<QAbstractButton*>("propertySwitch"))
            if (button->isVisibleTo(view))
                return button;
        return nullptr;
    };
    ASSERT_TRUE(advanceUntil([&] { return invertSwitch() != nullptr; }));
    QApplication::processEvents();
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the view is taller than its place";
    scroll->ensureWidgetVisible(invertSwitch(), 0, 150);
    if (bar->value() == 0)
        bar->setValue(std::min(bar->maximum(), 40));
    const int kept = bar->value();
    QAbstractButton* button = invertSwitch();
    const bool before = button->isChecked();
    int reads = 0;
    QObject counter;
    view->cubit()->listen(&counter, [&reads](const auto&) { ++reads; });
    button->click();
    ASSERT_TRUE(advanceUntil([&] {
        QAbstractButton* now = invertSwitch();
        return reads > 0 && now && now->isChecked() != before;
    })) << "written, read again and drawn";
    QTest::qWait(50);
    EXPECT_EQ(bar->value(), kept);
    testing_support::grabWidgetToPng(*m_root, "component_views_write_keeps_scroll");

    // Back as it was.
    invertSwitch()->click();
    ASSERT_TRUE(advanceUntil([&] {
        QAbstractButton* now = invertSwitch();
        return now && now->isChecked() == before;
    }));
    QTest::qWait(50);
    EXPECT_EQ(bar->value(), kept);
}

// A tap gives the switch the focus, the row's busy layer takes it while the
// write runs and gives it back: nothing hands it on, so the pane does not
// scroll to wherever it would have gone.
TEST_F(ComponentViewsRoadTest, ATappedSwitchStaysWhereItWasThroughItsWrite)
{
    const QString ai3 = channelId("AI3");
    ASSERT_FALSE(ai3.isEmpty());
    m_root->resize(1000, 420);
    auto* page = open(ai3);
    m_root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_root.get()));
    auto* view = viewOf(page);
    ASSERT_NE(view, nullptr);
    auto* scroll = view->findChild<QScrollArea*>("GenericComponentViewScroll");
    ASSERT_NE(scroll, nullptr);
    const auto invertSwitch = [view]() -> QAbstractButton* {
        for (auto* row : view->findChildren<QWidget*>("propertySwitchRow")) {
            auto* name = row->findChild<QLabel*>("propertyName");
            if (row->isVisibleTo(view) && name && name->text() == "Invert")
                return row->findChild<QAbstractButton*>("propertySwitch");
        }
        return nullptr;
    };
    ASSERT_TRUE(advanceUntil([&] { return invertSwitch() != nullptr; }));
    QApplication::processEvents();
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the view is taller than its place";
    // Scrolled a little, so that a jump either way shows.
    bar->setValue(
        std::min(bar->maximum(), invertSwitch()->mapTo(scroll->widget(), QPoint()).y() - 60));
    QApplication::processEvents();
    ASSERT_GT(bar->value(), 0);
    const auto shownAt = [&] {
        return invertSwitch()->mapTo(scroll->viewport(), QPoint()).y();
    };
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        QAbstractButton* button = invertSwitch();
        const bool before = button->isChecked();
        const int at = shownAt();
        const int kept = bar->value();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(advanceUntil([&] {
            QAbstractButton* now = invertSwitch();
            return now && now != button && now->isChecked() != before;
        })) << "written, read again and drawn";
        QApplication::processEvents();
        EXPECT_EQ(bar->value(), kept);
        EXPECT_EQ(shownAt(), at) << "the switch where the operator tapped it";
        if (turn == 0)
            testing_support::grabWidgetToPng(*m_root, "component_views_switch_stays");
    }
}

// A device may carry a description of any length: cut to its cell, it leaves
// the Active switch and every value inside the configuration page's pane.
TEST_F(ComponentViewsRoadTest, ALongDescriptionLeavesTheRowsInsideThePane)
{
    const QString ai3 = channelId("AI3");
    ASSERT_FALSE(ai3.isEmpty());
    const QString path = ai3.section('/', 2);
    const QString description =
        QString("A description as long as a device may carry. ").repeated(12).left(500);
    ASSERT_EQ(description.size(), 500);
    const auto describe = [path](QString text) {
        return [](QString path, QString text) -> QCoro::Task<> {
            co_await bench().repository.setAttribute(path, "description", text);
        }(path, std::move(text));
    };
    QString original;
    ASSERT_TRUE(bench().run([](QString id, QString& out) -> QCoro::Task<> {
        const auto node = co_await bench().repository.getComponent(id);
        out = node.description;
    }(ai3, original)));
    ASSERT_TRUE(bench().run(describe(description)));
    for (const int width : {800, 1280}) {
        SCOPED_TRACE(width);
        auto* page = makePage(ai3, true);
        config::ConfigMasterDetail window(page);
        window.setMaster(new QLabel("master"));
        window.resize(width, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [page, &description] {
                return page->cubit().component() &&
                       page->cubit().component()->description == description;
            },
            20000));
        auto* details = page->findChild<ui_kit::CollapsibleSection*>("ComponentDetailsSection");
        ASSERT_NE(details, nullptr);
        details->setExpanded(true);
        QApplication::processEvents();
        QWidget& pane = window.pane();
        const auto inside = [&pane](const QWidget* shown) {
            const QPoint at = shown->mapTo(&pane, QPoint());
            return shown->isVisible() && at.x() >= 0 && at.x() + shown->width() <= pane.width();
        };
        const auto valueOf = [page](const char* row) -> ui_kit::ValueText* {
            auto* tile = page->findChild<ui_kit::PropertyListTile*>(QString("AttributeRow:") + row);
            return tile ? tile->findChild<ui_kit::ValueText*>("AttributeValue") : nullptr;
        };
        auto* active = page->findChild<QAbstractButton*>("AttributeActiveToggle");
        auto* name = valueOf("name");
        auto* said = valueOf("description");
        ASSERT_NE(active, nullptr);
        ASSERT_NE(name, nullptr);
        ASSERT_NE(said, nullptr);
        EXPECT_TRUE(inside(active)) << "the Active switch";
        EXPECT_TRUE(inside(name)) << "the name";
        EXPECT_TRUE(inside(said)) << "the description";
        EXPECT_EQ(name->fullText(), "AI3");
        EXPECT_TRUE(said->isCut());
        EXPECT_TRUE(said->text().endsWith(QChar(0x2026)));
        EXPECT_FALSE(said->toolTip().isEmpty()) << "the whole text as hover hint";
        for (auto* area : page->findChildren<QScrollArea*>())
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
                << area->objectName().toStdString();
        QStringList outside;
        for (auto* value : page->findChildren<ui_kit::ValueText*>())
            if (value->isVisible() && !inside(value))
                outside << value->fullText().left(40);
        EXPECT_EQ(outside, QStringList()) << "every value inside the pane";
        // The rows in sight for the picture; nothing is there to scroll sideways.
        for (QWidget* up = active->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(active, 0, 200);
                break;
            }
        QApplication::processEvents();
        testing_support::grabWidgetToPng(window,
                                         QString("component_page_long_description_%1").arg(width));
    }
    ASSERT_TRUE(bench().run(describe(original)));
}

TEST_F(ComponentViewsRoadTest, ABlocksPortTakesASignalAndItsScopeRenamesTheSignal)
{
    QString device;
    QString block;
    ASSERT_TRUE(bench().run([](QString& device, QString& block) -> QCoro::Task<> {
        const auto structure = co_await bench().repository.getDeviceChannelsAndFunctionBlocks({});
        device = structure.device.begin()->first;
        block = co_await bench().repository.addFunctionBlock(
            device, QStringLiteral("RefFBModuleStatistics"));
    }(device, block)));
    ASSERT_FALSE(block.isEmpty());
    const QString ai0 = channelId("AI0");
    std::optional<common::SignalInfo> analog;
    for (const auto& entry : bench().signalStore.signalList())
        if (QString::fromStdString(entry.id).startsWith(bridge::stripFirstPathSegment(ai0)) &&
            entry.delta >= 1)
            analog = entry;
    ASSERT_TRUE(analog);

    auto* page = open(block);
    auto* view = viewOf(page);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->sectionTitles().contains("INPUT PORTS"));
    bench().pickerAnswer = SignalInfos{*analog};
    ASSERT_TRUE(bench().run(view->tapInputPort(0)));
    ASSERT_EQ(bench().pickerCalls.back().maximum, 1);
    bridge::TreeNode read;
    ASSERT_TRUE(bench().run([](QString id, bridge::TreeNode& read) -> QCoro::Task<> {
        read = co_await bench().repository.getComponent(id);
    }(block, read)));
    ASSERT_FALSE(read.inputPorts.empty());
    ASSERT_FALSE(read.inputPorts.front().children.empty()) << "the bench's port holds AI0";
    EXPECT_EQ(read.inputPorts.front().children.front().globalId,
              QStringLiteral("/quorvanem/") + QString::fromStdString(analog->id));
    // The page follows the tree change and the row shows the signal.
    ASSERT_TRUE(advanceUntil([view] {
        auto* row = view->findChild<QWidget*>(QStringLiteral("InputPort:") +
                                              view->cubit()->component()->inputPorts.front().name);
        const auto* title = row ? row->findChild<QLabel*>("RowTitle") : nullptr;
        return title && title->text().contains(QStringLiteral("\u2190"));
    }));

    // A rename through a scope's edit icon reaches the device.
    const auto& node = *view->cubit()->component();
    ASSERT_FALSE(node.outputSignals.empty());
    const auto signal = node.outputSignals.front();
    auto* scope = view->scope(bridge::stripFirstPathSegment(signal.globalId));
    ASSERT_NE(scope, nullptr);
    scope->editButton()->click();
    QLineEdit* field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (field = m_root->window()->findChild<QLineEdit*>("AttributeDialogField")); },
        20000));
    field->setText("Renamed output");
    m_root->window()->findChild<QPushButton*>("AttributeDialogOk")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bridge::TreeNode again;
            bench().run([](QString id, bridge::TreeNode& again) -> QCoro::Task<> {
                again = co_await bench().repository.getComponent(id);
            }(signal.globalId, again));
            return again.name == "Renamed output";
        },
        20000));
    // The dialog closes after its settle time.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !m_root->window()->findChild<QLineEdit*>("AttributeDialogField"); }, 20000));

    ASSERT_TRUE(bench().run([](QString device, QString block) -> QCoro::Task<> {
        co_await bench().repository.removeFunctionBlock(device, block);
    }(device, block)));
}

// What a scope's chart would paint whenever the event loop falls idle, when
// a frame may be drawn: the chart's data on that data's own window, which
// ends at the newest point.
class ScopeFrames : public QObject
{
public:
    ScopeFrames(const OutputSignalScope& scope, QString signalId)
        : m_scope(scope), m_signalId(std::move(signalId))
    {
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { check(); });
    }

    // Runs the event loop (which falls idle between events, unlike a wait that
    // polls) until the chart was given `wanted` maps; false on the time-out.
    bool watch(int wanted, std::chrono::milliseconds limit)
    {
        m_wanted = wanted;
        QTimer::singleShot(limit, &m_loop, &QEventLoop::quit);
        if (maps < wanted)
            m_loop.exec();
        return maps >= wanted;
    }

    // The maps the chart was given while watched.
    int maps = 0;
    std::vector<std::string> wrong;

private:
    void check()
    {
        const auto* chart = m_scope.chart();
        const auto& data = chart->data();
        const auto& x = chart->config().xAxisProperties;
        if (!data || !x.max)
            return;
        const auto found = data->find(m_signalId);
        if (found == data->end() || !found->second || found->second->size() < 4)
            return;
        if (data.get() != m_last) {
            m_last = data.get();
            if (++maps >= m_wanted)
                m_loop.quit();
        }
        const auto& points = *found->second;
        const double newest = points[points.size() - 2];
        if (*x.max != newest)
            wrong.push_back("the axis ends at " + std::to_string(*x.max) +
                            ", the newest point is at " + std::to_string(newest));
    }

    const OutputSignalScope& m_scope;
    QString m_signalId;
    const chart::ChartDataMap* m_last = nullptr;
    int m_wanted = 0;
    QEventLoop m_loop;
};

// On the bench's real-time clock, deliveries come between the scope's redraws.
class ComponentViewsRealTimeRoad : public testing::OnTheRealClock<ComponentViewsRoadTest>
{};

// Every frame of a channel's 0.2 s scope draws the newest points on their own
// window, so that the window is drawn whole, from -0.20s to 0.00s.
TEST_F(ComponentViewsRealTimeRoad, AChannelsScopeDrawsItsWholeWindowInEveryFrame)
{
    ChannelScope shown;
    ASSERT_NO_FATAL_FAILURE(openAI0sScope(shown));
    const QString signalId = shown.signalId;
    OutputSignalScope* scope = shown.scope;
    ASSERT_EQ(scope->windowLabel(), "0.2s");
    const auto windowFull = [&] {
        const auto* model = scope->recorder();
        if (!model || !model->chartData || !model->chartData->count(signalId))
            return false;
        const auto& points = *model->chartData->at(signalId);
        return points.size() >= 4 &&
               points[points.size() - 2] - points.front() >= double(model->displayWindow);
    };
    ASSERT_TRUE(QTest::qWaitFor(windowFull, 20000)) << "the scope holds a whole window";

    ScopeFrames frames(*scope, signalId);
    ASSERT_TRUE(frames.watch(20, 30s)) << frames.maps << " maps drawn";
    EXPECT_TRUE(frames.wrong.empty()) << frames.wrong.size() << " idle moments in " << frames.maps
                                      << " maps, the first: " << frames.wrong.front();
    testing_support::grabWidgetToPng(*shown.page, "component_views_channel_scope_real_time");
}

} // namespace
} // namespace component_views
