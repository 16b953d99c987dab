#pragma once

class QWidget;

namespace platform {
class BinaryMessenger;
}

namespace shell {

// Sends "setTheme" {"isDarkMode": true} on the host runner's theme channel
// once, right after the window's first frame.
void announceThemeAfterFirstFrame(QWidget& window, platform::BinaryMessenger& messenger);

} // namespace shell
