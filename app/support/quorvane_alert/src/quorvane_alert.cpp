#include "quorvane_alert/quorvane_alert.h"

#include "quorvane/platform/method_channel.h"
#include "quorvanem/common/clock.h"

#include <QObject>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <variant>

namespace quorvane_alert {

namespace {

std::unique_ptr<QuorvaneAlertPlatform>& platformSlot()
{
    static std::unique_ptr<QuorvaneAlertPlatform> slot;
    return slot;
}

// The drop window: the one-shot timer of the last accepted request. A fired
// timer stays in the slot, closed, until the next request replaces it, so it
// is never destroyed inside its own callback.
struct DropWindow
{
    std::unique_ptr<common::ClockTimer> timer;
    bool open = false;
};

DropWindow& windowSlot()
{
    static DropWindow slot;
    return slot;
}

common::Clock*& windowClock()
{
    static common::Clock* clock = nullptr;
    return clock;
}

// Wakes the awaiting coroutine when the channel's reply arrives.
class ReplyWaiter : public QObject
{
    Q_OBJECT

public:
    std::optional<platform::MethodResponse> response;

    void answer(const platform::MethodResponse& reply)
    {
        response = reply;
        Q_EMIT answered();
    }

Q_SIGNALS:
    void answered();
};

} // namespace

AlertChannelError::AlertChannelError(std::string code, const std::string& message)
    : std::runtime_error(code + ": " + message), m_code(std::move(code))
{}

QuorvaneAlertPlatform& QuorvaneAlertPlatform::instance()
{
    auto& slot = platformSlot();
    if (!slot)
        slot = std::make_unique<MethodChannelQuorvaneAlert>(nullptr);
    return *slot;
}

void QuorvaneAlertPlatform::setInstance(std::unique_ptr<QuorvaneAlertPlatform> platform)
{
    platformSlot() = std::move(platform);
}

MethodChannelQuorvaneAlert::MethodChannelQuorvaneAlert(platform::BinaryMessenger* messenger)
    : m_messenger(messenger)
{}

QCoro::Task<> MethodChannelQuorvaneAlert::playShortBeep()
{
    if (!m_messenger)
        throw AlertChannelError("MissingPluginException",
                                std::string("No implementation found for method ") + kMethod +
                                    " on channel " + kChannelName);
    auto waiter = std::make_shared<ReplyWaiter>();
    platform::MethodChannel(m_messenger, kChannelName)
        .invokeMethod(kMethod, {}, [waiter](const platform::MethodResponse& response) {
            waiter->answer(response);
        });
    if (!waiter->response)
        co_await qCoro(waiter.get(), &ReplyWaiter::answered);
    const auto& response = *waiter->response;
    if (const auto* error = std::get_if<platform::MethodError>(&response))
        throw AlertChannelError(error->code, error->message);
    if (std::holds_alternative<platform::MethodNotImplemented>(response))
        throw AlertChannelError("MissingPluginException",
                                std::string("No implementation found for method ") + kMethod +
                                    " on channel " + kChannelName);
}

QCoro::Task<bool> QuorvaneAlert::playShortBeep()
{
    auto& window = windowSlot();
    if (window.open)
        co_return false;
    common::Clock* clock = windowClock() ? windowClock() : &common::SystemClock::instance();
    window.open = true;
    window.timer = clock->startTimer(kDropWindow, [] { windowSlot().open = false; });
    co_await QuorvaneAlertPlatform::instance().playShortBeep();
    co_return true;
}

void QuorvaneAlert::setClock(common::Clock* clock)
{
    windowClock() = clock;
}

void QuorvaneAlert::closeWindow()
{
    windowSlot().open = false;
    windowSlot().timer.reset();
}

bool QuorvaneAlert::windowOpen()
{
    return windowSlot().open;
}

} // namespace quorvane_alert

#include "quorvane_alert.moc"
