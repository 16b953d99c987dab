#pragma once

// The configuration page over the real bridge, plug-in and simulated bench on
// the bench's manual clock: the page's dependencies with a device structure
// holder of the test's own and a grid over the real calls.

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <quorvane/testing/run_to_end.h>
#include <quorvane_m/component/device_components_bloc.h>
#include <quorvane_m/component_grid/component_grid.h>
#include <quorvane_m/component_grid/grid_services.h>
#include <quorvane_m/config/channels_card.h>
#include <quorvane_m/config/config_feature.h>
#include <quorvane_m/config/config_page.h>
#include <quorvane_m/config/sub_devices_section.h>
#include <quorvane_m/config/topology_list.h>
#include <quorvane_m/connection/testing/connection_bench.h>
#include <quorvane_m/shell/user_repository.h>
#include <quorvane_m/signals/monotonic_clock.h>
#include <quorvane_m/signals/poll_merger.h>
#include <quorvane_m/signals/signals_bloc.h>
#include <quorvane_m/signals/signals_feature.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/theme.h>

namespace config::testing {

inline const QString kQuenby = QStringLiteral("daq.nd://127.0.0.1:7420");
inline const QString kGateway = QStringLiteral("daq.nd://127.0.0.5:7422");

struct ConfigBench : connection::testing::ConnectionBench
{
    shell::UserRepository users;
    component::DeviceComponentsBloc components{repository, clock};
    signals_feature::PollMerger merger{[this](const std::vector<common::SignalInfo>& catalogue,
                                              const std::vector<std::string>& ids) {
        signals_feature::requestFetch(repository.facade(), catalogue, ids);
    }};
    std::unique_ptr<component_grid::GridDeviceCalls> gridCalls =
        component_grid::repositoryGridCalls(repository, merger);
    signals_feature::SignalsBloc signalsBloc{
        [this]() { return signals_feature::loadCatalogue(repository); }, signalStore};
    ConfigGridEditors editors{repository, signalsBloc};
    signals_feature::ManualMonotonicClock monotonic{clock};
    // "L", "S", "F" or "I" per state of the structure holder.
    QStringList componentStates;
    QObject listener;

    ConfigBench()
    {
        components.listen(&listener, [this](const component::DeviceComponentsState& state) {
            static const char* const names[] = {"I", "L", "S", "F"};
            componentStates << names[state.index()];
        });
    }

    ConfigPageDeps deps()
    {
        ConfigPageDeps made{repository, devices,     discovery, connectBloc, status, locks,
                            components, appSettings, storage,   users,       clock};
        made.makeGrid = [this](QWidget* parent, const QString& id, bool disconnected,
                               bool viewOnly) {
            component_grid::ComponentGridDeps gridDeps{
                *gridCalls,
                storage,
                devices,
                [this]() -> const std::vector<common::SignalInfo>& {
                    return signalStore.signalList(); },
                editors,
                clock};
            return new component_grid::ComponentGrid(std::move(gridDeps), id, disconnected,
                                                     viewOnly, parent);
        };
        return made;
    }

    // With the channels card, the sub-devices section and the group actions,
    // and the warnings' five-second rule on the manual clock.
    ConfigPageDeps withCards()
    {
        ConfigPageDeps made = deps();
        made.cards.channels = [](const TopologyContext& context, QWidget*) {
            return ChannelsCard::build(context);
        };
        made.cards.subDevices = &SubDevicesSection::build;
        made.cards.groupActions = &SubDevicesSection::addGroupActions;
        made.inactiveClock = &monotonic;
        return made;
    }

    void run(QCoro::Task<> task)
    {
        EXPECT_TRUE(testing_support::runToEnd(std::move(task), std::chrono::seconds(30)));
    }

    void connectTo(const QString& connectionString, bool grouped = false)
    {
        connection::ConnectToDeviceEvent event;
        event.connectionString = connectionString;
        event.grouped = grouped;
        run(connectBloc.add(event));
    }

    void disconnect() { run(connectBloc.add(connection::DisconnectEvent{})); }

    // Makes a group of those members, finds it and connects to it.
    void connectToNewGroup(const QString& group, const QStringList& members)
    {
        run([](ConfigBench& b, QString group, QStringList members) -> QCoro::Task<> {
            auto createMultideviceTask = b.repository.createMultidevice(group, members);
            co_await std::move(createMultideviceTask);
            auto addTask = b.discoveryBloc.add(connection::DiscoveryStartEvent{});
            co_await std::move(addTask);
        }(*this, group, members));
        connectTo(group, true);
    }

    // Leaves the group and deletes it.
    void deleteGroup(const QString& group)
    {
        disconnect();
        run([](ConfigBench& b, QString group) -> QCoro::Task<> {
            co_await b.repository.deleteMultidevice(group);
        }(*this, group));
    }

    // Waits until the structure holder rests on a success (or a failure).
    bool waitForStructure()
    {
        return QTest::qWaitFor(
            [this] {
                return components.holds<component::DeviceComponentsSuccessState>() &&
                       !components.isInFlight(components.currentDeviceId());
            },
            20000);
    }
};

// The process's one bench (the bench is read once per process), ended by
// ConfigBenchEnvironment before the application object.
inline ConfigBench*& benchSlot()
{
    static ConfigBench* bench = nullptr;
    return bench;
}

struct ConfigBenchEnvironment : ::testing::Environment
{
    void TearDown() override
    {
        delete benchSlot();
        benchSlot() = nullptr;
    }
};

inline ConfigBench& bench()
{
    if (!benchSlot())
        benchSlot() = new ConfigBench();
    return *benchSlot();
}

// A test of the page over the bench without its walkthrough, the Quenby
// connected unless a device is.
class ConnectedConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConfigBench& b = bench();
        ASSERT_TRUE(b.started);
        b.appSettings.walkthrough.enabled = false;
        if (!b.connectBloc.isConnected()) {
            b.connectTo(kQuenby);
            // A fresh connect's structure announcement comes on the worker's own debounce and
            // reloads the structure; it lands here, so that the first test of a process counts
            // what later ones do.
            ASSERT_TRUE(b.waitForWorkerRest());
            b.clock.advance(std::chrono::milliseconds(1500));
            ASSERT_TRUE(b.waitForStructure());
        }
        ASSERT_TRUE(b.connectBloc.isConnected());
    }
};

// A road test of the page in the dark theme, without its walkthrough, the
// page on a root stack of the test's own.
class ConfigRoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    void SetUp() override
    {
        ASSERT_TRUE(bench().started);
        bench().appSettings.walkthrough.enabled = false;
    }

    // The page in a window of that size, on a new root stack.
    ConfigPage* showPage(ConfigPageDeps deps, int width, int height)
    {
        m_root = std::make_unique<ui_kit::NavigationStack>();
        auto* page = new ConfigPage(std::move(deps), {});
        m_root->replaceAll(page);
        m_root->resize(width, height);
        m_root->show();
        QApplication::processEvents();
        return page;
    }

    // The same once the structure holder rests.
    ConfigPage* showLoadedPage(ConfigPageDeps deps, int width)
    {
        ConfigPage* page = showPage(std::move(deps), width, 900);
        EXPECT_TRUE(bench().waitForStructure());
        QApplication::processEvents();
        return page;
    }

    static ChannelsCard* channelsCard(ConfigPage* page)
    {
        return qobject_cast<ChannelsCard*>(
            page->topologyList()->slotContent(TopologyList::kChannelsSlot));
    }

    // Waits for the channels card's tree to arrive and the card to show rows.
    static ChannelsCard* waitForChannelsCard(ConfigPage* page)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [page] { return channelsCard(page) && !channelsCard(page)->rowTexts().isEmpty(); },
            20000));
        return channelsCard(page);
    }

    std::unique_ptr<ui_kit::NavigationStack> m_root;
};

} // namespace config::testing
