/*
 * Checks that the theme is announced to the platform side once, and not before the window has been
 * painted. A handler on the theme channel records the calls that arrive through the messenger.
 */
#include "quorvane/platform/app_identifier.h"
#include "quorvane/platform/binary_messenger.h"
#include "quorvane/platform/method_channel.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/shell/theme_announcer.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(ThemeAnnouncer, SendsDarkModeOnceAfterTheFirstFrame)
{
    platform::BinaryMessenger messenger;
    std::vector<platform::MethodCall> calls;
    platform::MethodChannel(&messenger, platform::kThemeChannel)
        .setMethodCallHandler([&](const platform::MethodCall& call, auto result) {
            calls.push_back(call);
            result->success();
        });

    QWidget window;
    shell::announceThemeAfterFirstFrame(window, messenger);
    QCoreApplication::processEvents();
    // Nothing has been painted yet, so running the event loop alone must not send the call.
    EXPECT_TRUE(calls.empty());

    // The grab paints the window for the first time; the five rounds after it must add no second
    // call.
    testing_support::grabWidget(window, 200, 100);
    for (int i = 0; i < 5; ++i) {
        window.repaint();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "setTheme");
    EXPECT_EQ(calls[0].arguments, platform::EncodableValue(platform::EncodableMap{
                                      {platform::EncodableValue("isDarkMode"), true}}));
}

} // namespace
