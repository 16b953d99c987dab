#pragma once

// The component views over the real bridge, plug-in and simulated bench on
// its manual clock (or, for a suite in a process of its own, its real-time
// one): the connection layer, the catalogue holder, the poll merger and the
// live data hub as the app wires them, and the views' dependencies with a
// picker and a confirmation the test answers.

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <quorvane/testing/run_to_end.h>
#include <quorvane_m/component_views/generic_component_view.h>
#include <quorvane_m/connection/testing/connection_bench.h>
#include <quorvane_m/signals/poll_merger.h>
#include <quorvane_m/signals/signal_data_repository.h>
#include <quorvane_m/signals/signals_bloc.h>
#include <quorvane_m/signals/signals_feature.h>
#include <quorvane_m/signals_page/signals_page.h>
#include <quorvanem/bridge/opendaq_flutter.h>
#include <quorvanem/bridge/testing/sim_module.h>
#include <quorvanem/ui_kit/theme.h>

namespace component_views::testing {

inline const QString kQuenby = QStringLiteral("daq.nd://127.0.0.1:7420");

struct ViewsBench : connection::testing::ConnectionBench
{
    signals_feature::PollMerger merger{[this](const std::vector<common::SignalInfo>& catalogue,
                                              const std::vector<std::string>& ids) {
        requests.push_back(ids);
        signals_feature::requestFetch(repository.facade(), catalogue, ids);
    }};
    signals_feature::SignalsBloc signalsBloc{
        [this]() { return signals_feature::loadCatalogue(repository); }, signalStore};
    signals_feature::SignalDataRepository hub{
        merger, signalStore, [this] { return devices.device().has_value(); }, signalsBloc};
    // What the merger was asked for, in order.
    std::vector<std::vector<std::string>> requests;
    // The next answer of the picker; none: it goes without one.
    std::optional<SignalInfos> pickerAnswer;
    std::vector<signals_page::SignalsPageOptions> pickerCalls;
    bool confirmAnswer = true;
    // Pages the views opened: (global id, parent name).
    std::vector<std::pair<QString, QString>> openedPages;

    explicit ViewsBench(connection::testing::BenchClock benchClock)
        : ConnectionBench(false, benchClock)
    {
        hub.listenTo(repository.facade());
    }

    GenericComponentViewDeps deps()
    {
        GenericComponentViewDeps made{repository, devices, signalStore, signalsBloc, merger, hub};
        made.openComponentPage = [this](QWidget*, const QString& id, const QString& parent) {
            openedPages.emplace_back(id, parent);
        };
        made.pickSignals = [this](QWidget*, const signals_page::SignalsPageOptions& options)
            -> QCoro::Task<std::optional<SignalInfos>> {
            pickerCalls.push_back(options);
            co_return pickerAnswer;
        };
        made.confirm = [this](QWidget*, QString) -> QCoro::Task<bool> {
            co_return confirmAnswer;
        };
        return made;
    }

    bool run(QCoro::Task<> task)
    {
        return testing_support::runToEnd(std::move(task), std::chrono::seconds(30));
    }

    void connectQuenby()
    {
        connection::ConnectToDeviceEvent event;
        event.connectionString = kQuenby;
        EXPECT_TRUE(run(connectBloc.add(event)));
    }
};

// The process's one bench, ended before the application object.
inline ViewsBench*& benchSlot()
{
    static ViewsBench* bench = nullptr;
    return bench;
}

struct ViewsBenchEnvironment : ::testing::Environment
{
    void TearDown() override
    {
        delete benchSlot();
        benchSlot() = nullptr;
    }
};

// The clock the process's bench is made with; a suite that wants the real one
// sets it before the first bench().
inline connection::testing::BenchClock& benchClock()
{
    static connection::testing::BenchClock clock = connection::testing::BenchClock::manual;
    return clock;
}

inline ViewsBench& bench()
{
    if (!benchSlot())
        benchSlot() = new ViewsBench(benchClock());
    return *benchSlot();
}

// A suite of `Road` whose bench runs on the real-time clock: its data thread
// delivers between the views' redraws and while the plug-in builds readers.
// The suite runs in a process of its own, on a fresh bench.
template <class Road>
class OnTheRealClock : public Road
{
protected:
    static void SetUpTestSuite()
    {
        benchClock() = connection::testing::BenchClock::realTime;
        Road::SetUpTestSuite();
    }

    void SetUp() override
    {
        Road::SetUp();
        if (this->HasFatalFailure())
            return;
        ASSERT_TRUE(bridge_test::benchRunsInRealTime())
            << "the process made its bench on the manual clock; the suite needs a process of "
               "its own, as ctest gives it";
    }
};

// A test of the views in the dark theme over the bench, its catalogue emptied.
class ViewsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    void SetUp() override
    {
        ASSERT_TRUE(bench().started);
        bench().signalStore.clearSignals();
    }
};

// A road test of the views in the dark theme, the Quenby connected unless a
// device is.
class ViewsRoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    void SetUp() override
    {
        ASSERT_TRUE(bench().started);
        if (!bench().connectBloc.isConnected())
            bench().connectQuenby();
        ASSERT_TRUE(bench().connectBloc.isConnected());
    }
};

} // namespace component_views::testing
