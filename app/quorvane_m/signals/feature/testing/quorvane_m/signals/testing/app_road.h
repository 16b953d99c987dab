#pragma once

// The running app's connection and signals layers over the real bridge,
// plug-in and simulated bench on its manual clock (or its real-time one), for
// the road tests of the signals layer and of the features above it: the
// layers as main installs them, on a bench and in folders of the road's own.
// The bench is read once per process, so a test process keeps one road.

#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/wait_for.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/signals/signals_feature.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>

namespace signals_feature::testing {

inline const QString kQuenby = QStringLiteral("daq.nd://127.0.0.1:7420");

// The bench of one device, QV-1001 ("Quenby Q8" on port 7420), with these
// channels (JSON objects) and, when given, more members of the device (JSON
// members: its blocks, say).
inline std::string quenbyBench(std::string_view channels, std::string_view more = {})
{
    std::string json = R"({"devices": [{
    "serialNumber": "QV-1001", "name": "Quenby Q8", "model": "Quenby", "manufacturer": "Quorvane",
    "port": 7420,
    "channels": [)";
    json.append(channels).append("]");
    if (!more.empty())
        json.append(", ").append(more);
    return json.append("}]}");
}

// AI0, a 5 Hz sine of 2.5, and AI1, a 3 Hz sine of 2, both at 1 kS/s.
inline constexpr std::string_view kTwoSines =
    R"({"id": "AI0", "kind": "AI", "waveform": "Sine", "sampleRate": 1000, "frequency": 5,
         "amplitude": 2.5},
        {"id": "AI1", "kind": "AI", "waveform": "Sine", "sampleRate": 1000, "frequency": 3,
         "amplitude": 2})";

// The bridge reads `json` as its bench (empty: its default bench), the
// bench's own folder inside `folder`, on the manual clock unless `realTime`.
inline void useBench(const QTemporaryDir& folder, const std::string& json, bool realTime = false)
{
    if (json.empty()) {
        ::unsetenv("QUORVANEM_BENCH");
    } else {
        QFile bench(folder.filePath("bench.json"));
        if (bench.open(QIODevice::WriteOnly))
            bench.write(json.data(), qint64(json.size()));
        bench.close();
        ::setenv("QUORVANEM_BENCH", bench.fileName().toUtf8(), 1);
    }
    ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath("bench").toUtf8(), 1);
    if (realTime)
        ::unsetenv("QUORVANEM_BENCH_CLOCK");
    else
        ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
}

// HOME and XDG_CONFIG_HOME inside `folder`: the documents folder, its
// "Documents", is the test's own. Returns it.
inline QString useOwnHome(const QTemporaryDir& folder)
{
    ::setenv("HOME", folder.path().toUtf8(), 1);
    ::setenv("XDG_CONFIG_HOME", folder.filePath("config").toUtf8(), 1);
    QDir(folder.path()).mkpath("Documents");
    return folder.filePath("Documents");
}

struct AppRoadOptions
{
    // The bench's JSON; empty: the bridge's default bench.
    std::string bench;
    // HOME inside the road's folder (useOwnHome); otherwise the documents
    // folder is the folder's "documents".
    bool ownHome = false;
    QStringList arguments;
    // The bench's devices sample in real time on their own thread.
    bool realTimeBench = false;
};

struct AppRoad
{
    QTemporaryDir folder;
    std::unique_ptr<shell::QuorvaneMApp> app;
    std::unique_ptr<connection::ConnectionFeature> connection;
    std::unique_ptr<SignalsFeature> signalsLayer;

    explicit AppRoad(const AppRoadOptions& options = {})
    {
        useBench(folder, options.bench, options.realTimeBench);
        QString documents = folder.filePath("documents");
        if (options.ownHome)
            documents = useOwnHome(folder);
        else
            QDir(folder.path()).mkpath("documents");
        QDir(folder.path()).mkpath("support");
        app = shell::buildQuorvaneMApp(options.arguments, {documents, folder.filePath("support")});
        connection = connection::ConnectionFeature::install(*app);
        signalsLayer = SignalsFeature::install(*app, *connection);
    }
    ~AppRoad()
    {
        signalsLayer.reset();
        connection.reset();
        app.reset();
    }
    AppRoad(const AppRoad&) = delete;
    AppRoad& operator=(const AppRoad&) = delete;

    connection::OpenDAQRepository& daq() { return connection->repository(); }
    SignalsRepository& catalogue() { return connection->signalsRepository(); }
    SignalDataRepository& hub() { return signalsLayer->signalData(); }

    // True when the connect ended connected.
    bool connect(const QString& connectionString = kQuenby)
    {
        connection::ConnectToDeviceEvent event;
        event.connectionString = connectionString;
        return testing_support::runToEnd(connection->connectBloc().add(event)) &&
               connection->connectBloc().isConnected();
    }
    // The catalogue id that ends with `suffix`; empty when none does.
    std::string signalEndingWith(std::string_view suffix)
    {
        for (const auto& info : catalogue().signalList())
            if (info.id.ends_with(suffix))
                return info.id;
        return {};
    }
    // The catalogue entry whose id ends with `suffix`; a failure when none does.
    common::SignalInfo signal(std::string_view suffix)
    {
        for (const auto& info : catalogue().signalList())
            if (info.id.ends_with(suffix))
                return info;
        ADD_FAILURE() << "no signal " << suffix;
        return {};
    }
    // Moves the bench's clock on and runs one fetch of the live poller.
    void step(std::chrono::milliseconds by = std::chrono::milliseconds(250))
    {
        ASSERT_TRUE(bridge_test::advanceBenchClock(by));
        QSignalSpy fetched(&daq().facade(), &bridge::OpenDAQFlutter::fetchDataStream);
        signalsLayer->pollMerger().request(PollMerger::kLiveDataPoller, catalogue().signalList(),
                                           hub().polledSignals());
        // A poll while one is out is answered with nothing; the next step asks again.
        static_cast<void>(QTest::qWaitFor([&] { return fetched.count() > 0; }, 5000));
        QTest::qWait(20);
    }
};

} // namespace signals_feature::testing
