// The engine over the plug-in's own objects linked with `start` left out of the
// version script: binding by name on first use lets the engine start and work as
// on the full library, and only a call of `start` fails, at its lookup, each time.

#include "engine/opendaq.h"
#include "outcome.h"
#include "quorvanem/bridge/opendaq_flutter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace bridge;
using namespace bridge_test;

namespace {

constexpr const char* kLibraryWithoutStart = "libmossbrine_plugin_without_start.so";

// One started facade for the whole executable, ended after the last test.
struct NoStartRun
{
    QTemporaryDir folder;
    QString documents = folder.filePath(QStringLiteral("documents"));
    std::unique_ptr<OpenDAQFlutter> facade;
    Outcome<Done> started;

    NoStartRun()
    {
        std::filesystem::create_directories(documents.toStdString());
        ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath(QStringLiteral("bench")).toUtf8(), 1);
        ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
        EngineOptions options;
        options.libraryName = kLibraryWithoutStart;
        facade = std::make_unique<OpenDAQFlutter>(
            OpenDAQFlutter::dispatcherSpawner(openDAQEngineFactory(options)));
        started =
            await(facade->addNativeLibPath(QCoreApplication::applicationDirPath(), documents));
    }
};

TEST(PluginWithoutStart, TheEngineStartsAndStartAloneFailsAtItsLookupEveryTime)
{
    NoStartRun& run = ProcessWide<NoStartRun>::get();
    ASSERT_TRUE(run.started.ok()) << run.started.kind << ": " << run.started.text;

    // The instance answers plug-in-road requests: the bench's devices are found.
    const auto found = await(run.facade->discovery(false));
    ASSERT_TRUE(found.ok()) << found.text;
    bool benchDevice = false;
    for (const auto& device : *found.value)
        benchDevice = benchDevice || device->deviceSerialNumber == QStringLiteral("QV-1001");
    EXPECT_TRUE(benchDevice) << found.value->size() << " devices found";

    native::NativeOpenDAQSupportAppBindings bindings(
        native::openPlatformLibrary(kLibraryWithoutStart));
    AppContext context{};
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            bindings.start(&context, "/quorvanem");
            FAIL() << "the library has no start";
        } catch (const native::SymbolLookupError& error) {
            const std::string text = error.what();
            EXPECT_EQ(text.rfind("Failed to look up the native function start: ", 0), 0u) << text;
            EXPECT_NE(text.find("undefined symbol: start"), std::string::npos) << text;
        }
    }
    // Its neighbours in the export list are still there.
    EXPECT_FALSE(bindings.is_assigned(nullptr));
}

} // namespace
