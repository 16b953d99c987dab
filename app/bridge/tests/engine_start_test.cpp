// Starting the engine when its library cannot be opened: no engine is made and
// the facade's start names the worker's message.

#include "engine/opendaq.h"
#include "outcome.h"
#include "quorvanem/bridge/opendaq_flutter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace bridge;
using namespace bridge_test;

namespace {

// The start and the later requests run on one facade, so the test shows both the error of the
// failed start and what a facade without an engine answers.
TEST(EngineStart, AMissingLibraryFailsTheStartWithTheWorkersMessage)
{
    EngineOptions options;
    options.libraryName = "libquorvanem_no_such_plugin.so";
    bool started = false;
    // The callback writes through a reference, so the flag is declared before the facade and
    // outlives it.
    options.onStarted = [&started](OpenDAQ&) {
        started = true;
    };
    OpenDAQFlutter facade(OpenDAQFlutter::dispatcherSpawner(openDAQEngineFactory(options)));
    QTemporaryDir documents;

    const auto outcome =
        await(facade.addNativeLibPath(QCoreApplication::applicationDirPath(), documents.path()));
    EXPECT_EQ(outcome.kind, "state");
    // Searching from position 0 and expecting 0 is a prefix test; the system's own reason after
    // the last colon is left open.
    EXPECT_EQ(
        outcome.text.rfind("Failed to create the native openDAQ instance: "
                           "OpenDAQGeneralException: IsolateCommand.nativeLibPath failed in "
                           "the worker isolate: Failed to open libquorvanem_no_such_plugin.so: ",
                           0),
        0u)
        << outcome.text;
    EXPECT_FALSE(started);

    // Without an engine every engine request stays unanswered.
    const auto locks = await(facade.getDevicesLocked());
    // The lock request succeeds with an empty optional, whereas the timeout request below turns
    // the missing answer into an error.
    ASSERT_TRUE(locks.ok()) << locks.text;
    EXPECT_FALSE(locks.value->has_value());
    const auto timeouts = await(facade.setConnectionTimeouts(5000, 10000));
    EXPECT_EQ(timeouts.kind, "generic");
    EXPECT_EQ(timeouts.text, "Worker is not initialized or failed to set connection timeouts.");
}

} // namespace
