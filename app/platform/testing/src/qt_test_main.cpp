#include "quorvane/platform/host_application.h"
#include "quorvane/testing/per_test_leak_check.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The runner's application object, so that tests see what escapes a handler
    // the way the app does.
    platform::HostApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::installPerTestLeakCheck();
    return RUN_ALL_TESTS();
}
