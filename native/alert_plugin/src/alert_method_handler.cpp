#include "alert_method_handler.h"

namespace quorvane_alert {

void answerAlertCall(ShortBeep& beep, const platform::MethodCall& call,
                     platform::MethodResult& result)
{
    if (call.method != "playShortBeep") {
        result.notImplemented();
        return;
    }
    // A throttled call is a success too: the caller only learns whether the
    // sound could be played at all.
    if (beep.play() == ShortBeep::Outcome::failed)
        result.error("SOUND_PLAY_ERROR", "Could not play the embedded alert.wav");
    else
        result.success();
}

} // namespace quorvane_alert
