#pragma once

#include "quorvane/platform/method_call.h"
#include "quorvane/platform/method_channel.h"
#include "short_beep.h"

namespace quorvane_alert {

inline constexpr const char* channelName = "quorvane_alert";

// Answers one call on the channel, exactly once and before it returns.
void answerAlertCall(ShortBeep& beep, const platform::MethodCall& call,
                     platform::MethodResult& result);

} // namespace quorvane_alert
