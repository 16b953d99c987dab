#pragma once

// The app's side of the alert sound plug-in. Every user makes its own
// QuorvaneAlert; all of them share one drop window, so several LEDs in alarm
// at once give one beep per 250 ms.

#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string>

namespace common {
class Clock;
class ClockTimer;
} // namespace common

namespace platform {
class BinaryMessenger;
}

namespace quorvane_alert {

// The channel's error reply, or a channel no plug-in answers.
class AlertChannelError : public std::runtime_error
{
public:
    AlertChannelError(std::string code, const std::string& message);

    const std::string& code() const { return m_code; }

private:
    std::string m_code;
};

// Where a beep is played; one implementation for the whole process.
class QuorvaneAlertPlatform
{
public:
    virtual ~QuorvaneAlertPlatform() = default;

    // Completes when the plug-in answered success; AlertChannelError otherwise.
    virtual QCoro::Task<> playShortBeep() = 0;

    // The process-wide implementation, made on first use (a channel without a
    // messenger, which nothing answers, until the app installs its own).
    static QuorvaneAlertPlatform& instance();
    static void setInstance(std::unique_ptr<QuorvaneAlertPlatform> platform);
};

// "playShortBeep" on the channel "quorvane_alert".
class MethodChannelQuorvaneAlert final : public QuorvaneAlertPlatform
{
public:
    static constexpr const char* kChannelName = "quorvane_alert";
    static constexpr const char* kMethod = "playShortBeep";

    explicit MethodChannelQuorvaneAlert(platform::BinaryMessenger* messenger);

    QCoro::Task<> playShortBeep() override;

private:
    platform::BinaryMessenger* m_messenger;
};

class QuorvaneAlert
{
public:
    static constexpr std::chrono::milliseconds kDropWindow{250};

    // False at once while the window is open; otherwise opens it (before the
    // plug-in is asked, kept after a failure) and is true once the plug-in
    // answered success. The channel's error propagates.
    QCoro::Task<bool> playShortBeep();

    // The clock of the window's timer; null restores the system clock.
    static void setClock(common::Clock* clock);
    // Empties the window, for tests that start from a closed one.
    static void closeWindow();
    static bool windowOpen();
};

} // namespace quorvane_alert
