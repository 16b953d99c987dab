#pragma once

// One facade started over the real plug-in and the simulated bench, for a
// whole test executable: the bench runs on its manual clock in a folder of its
// own, and the engine's debounce tick on a manual clock moved on the worker.

#include "engine/opendaq.h"
#include "outcome.h"
#include "quorvanem/bridge/opendaq_flutter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace bridge_test {

struct BenchRun
{
    QTemporaryDir folder;
    QString documents = folder.filePath(QStringLiteral("documents"));
    std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
    std::atomic<bridge::OpenDAQ*> engine{nullptr};
    std::unique_ptr<bridge::OpenDAQFlutter> facade;
    Outcome<Done> started;

    BenchRun()
    {
        std::filesystem::create_directories(documents.toStdString());
        ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath(QStringLiteral("bench")).toUtf8(), 1);
        ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
        bridge::EngineOptions options;
        options.clock = clock;
        options.onStarted = [this](bridge::OpenDAQ& started) {
            engine = &started;
        };
        facade = std::make_unique<bridge::OpenDAQFlutter>(
            bridge::OpenDAQFlutter::dispatcherSpawner(bridge::openDAQEngineFactory(options)));
        started =
            await(facade->addNativeLibPath(QCoreApplication::applicationDirPath(), documents));
    }

    // Moves the debounce clock on, on the worker thread.
    void advance(std::chrono::milliseconds by)
    {
        runOn(engine.load(), [this, by] { clock->advance(by); });
    }
};

} // namespace bridge_test
