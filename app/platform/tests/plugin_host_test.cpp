#include <gtest/gtest.h>

#include <QTest>
#include <optional>

#include "quorvane/platform/method_channel.h"
#include "quorvane/platform/plugin_host.h"

using namespace platform;

namespace {

TEST(PluginHost, RegistersAPluginLibraryFromBesideTheExecutable)
{
    BinaryMessenger messenger;
    PluginHost host(&messenger);
    ASSERT_TRUE(host.loadPlugin("libplatform_test_plugin.so",
                                "PlatformTestPluginCApiRegisterWithRegistrar"));

    std::optional<MethodResponse> response;
    MethodChannel(&messenger, "platform_test/echo")
        .invokeMethod("echo", "hello", [&](const MethodResponse& r) { response = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return response.has_value(); }, 20000));
    EXPECT_EQ(std::get<MethodSuccess>(*response).value, EncodableValue("hello"));
}

TEST(PluginHost, AMissingLibraryOrExportIsNotFatal)
{
    BinaryMessenger messenger;
    PluginHost host(&messenger);
    EXPECT_FALSE(host.loadPlugin("libno_such_plugin.so", "NoSuchRegisterWithRegistrar"));
    EXPECT_FALSE(host.loadPlugin("libplatform_test_plugin.so", "NoSuchRegisterWithRegistrar"));
}

} // namespace
