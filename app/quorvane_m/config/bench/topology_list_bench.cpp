// The topology list of a device holding 1,000 channels in 10 sub-devices,
// over the real bridge, plug-in and bench: a drawing from the unchanged
// structure (what every lock or connection-status event causes) against the
// first drawing of the channels card, in the same run. Counters: first_ms,
// rebuild_ms and their ratio (target: at most 0.25).

#include "config_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <quorvane_m/config/channels_card.h>
#include <quorvane_m/config/topology_list.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/theme.h>

namespace {

constexpr int kSubDevices = 10;
constexpr int kChannelsEach = 100;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "config_topology_bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's own globals are gone by the time statics end.
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        ui_kit::applyDarkTheme(*made);
        return made;
    }();
    return *app;
}

// A parent with one channel of its own (a channels card needs a channel map)
// and ten sub-devices of 100 analog channels each.
QString writeBenchFile(const QString& folder)
{
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    nlohmann::ordered_json parent{
        {"serialNumber", "QV-BIG"},
        {"name", "Rack"},
        {"model", "GatewayDevice"},
        {"manufacturer", "Quorvane"},
        {"ipv4", "127.0.0.1"},
        {"port", 7420},
        {"channels", {{{"id", "AI0"}, {"kind", "AI"}, {"sampleRate", 10}}}},
        {"subDevices", nlohmann::ordered_json::array()}};
    for (int sub = 0; sub < kSubDevices; ++sub) {
        const std::string serial = "QV-M" + std::to_string(sub);
        parent["subDevices"].push_back(serial);
        nlohmann::ordered_json channels = nlohmann::ordered_json::array();
        for (int i = 0; i < kChannelsEach; ++i)
            channels.push_back(
                {{"id", "AI" + std::to_string(i)}, {"kind", "AI"}, {"sampleRate", 10}});
        devices.push_back({{"serialNumber", serial},
                           {"name", "Module " + std::to_string(sub)},
                           {"model", "Granvelt"},
                           {"manufacturer", "Quorvane"},
                           {"ipv4", "127.0.0.2"},
                           {"port", 7440 + sub},
                           {"discoverable", false},
                           {"channels", channels}});
    }
    devices.insert(devices.begin(), parent);
    const QString path = folder + "/thousand_channels_bench.json";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QByteArray::fromStdString(nlohmann::ordered_json{{"devices", devices}}.dump()));
    return path;
}

struct TopologyWorld
{
    QTemporaryDir folder;
    std::unique_ptr<config::testing::ConfigBench> bench;
    std::unique_ptr<ui_kit::NavigationStack> root;
    config::ConfigPage* page = nullptr;
    bool ready = false;

    TopologyWorld()
    {
        ::setenv("QUORVANEM_BENCH", writeBenchFile(folder.path()).toUtf8().constData(), 1);
        bench = std::make_unique<config::testing::ConfigBench>();
        if (!bench->started)
            return;
        bench->appSettings.walkthrough.enabled = false;
        // A thousand channels take a while to connect in a sanitized build.
        connection::ConnectToDeviceEvent event;
        event.connectionString = config::testing::kQuenby;
        QElapsedTimer connecting;
        connecting.start();
        testing_support::runToEnd(bench->connectBloc.add(event), std::chrono::minutes(5));
        if (!bench->connectBloc.isConnected())
            return;
        std::fprintf(stderr, "connected in %lld ms\n", connecting.elapsed());
        root = std::make_unique<ui_kit::NavigationStack>();
        page = new config::ConfigPage(bench->withCards(), {});
        root->replaceAll(page);
        root->resize(799, 900);
        root->show();
        if (!bench->waitForStructure())
            return;
        ready = QTest::qWaitFor(
            [this] {
                auto* card = channelsCard();
                return card && card->rowTexts().size() > kSubDevices * kChannelsEach;
            },
            120000);
    }

    ~TopologyWorld()
    {
        root.reset();
        bench.reset();
    }

    config::ChannelsCard* channelsCard() const
    {
        return qobject_cast<config::ChannelsCard*>(
            page->topologyList()->slotContent(config::TopologyList::kChannelsSlot));
    }

    // One drawing from the structure on screen, laid out.
    double drawMs()
    {
        QElapsedTimer timer;
        timer.start();
        page->redrawList();
        QCoreApplication::sendPostedEvents();
        return timer.nsecsElapsed() / 1e6;
    }
};

void rebuildAgainstFirstBuild(benchmark::State& state)
{
    application();
    auto owned = std::make_unique<TopologyWorld>();
    TopologyWorld& world = *owned;
    if (!world.ready) {
        state.SkipWithError("the bench device did not load");
        return;
    }
    double first = 0;
    double rebuild = 0;
    for (auto _ : state) {
        // The first drawing: the card and its rows are made.
        delete world.channelsCard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double firstMs = world.drawMs();
        const double rebuildMs = world.drawMs();
        first += firstMs;
        rebuild += rebuildMs;
        state.SetIterationTime(rebuildMs / 1e3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double n = double(state.iterations());
    state.counters["first_ms"] = first / n;
    state.counters["rebuild_ms"] = rebuild / n;
    state.counters["ratio"] = first > 0 ? rebuild / first : 0;
    state.counters["rows"] = world.channelsCard() ? world.channelsCard()->rowTexts().size() : 0;
    owned.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

BENCHMARK(rebuildAgainstFirstBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
