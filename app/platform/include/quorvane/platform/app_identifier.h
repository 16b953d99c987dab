#pragma once

namespace platform {

// The app's identifier: secrets are filed under it, and the host runner's
// theme channel is named after it.
inline constexpr const char* kAppIdentifier = "com.quorvane.quorvanem";
inline constexpr const char* kThemeChannel = "com.quorvane.quorvanem/theme";

} // namespace platform
