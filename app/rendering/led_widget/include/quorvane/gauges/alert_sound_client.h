#pragma once

#include <functional>

namespace gauges {

// The part of the app's alert client that the LED gauge uses: one short beep,
// throttled process-wide. The app plugs its client in; tests give a fake.
class AlertSoundClient
{
public:
    virtual ~AlertSoundClient() = default;

    // Asks for one short beep. Calls `onResult` exactly once on the UI thread,
    // now or later: true when the beep was handed to the sound plug-in, false when
    // the throttle dropped it or the plug-in call failed.
    virtual void playShortBeep(std::function<void(bool played)> onResult) = 0;
};

} // namespace gauges
