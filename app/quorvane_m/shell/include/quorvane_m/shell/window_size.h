#pragma once

// The size the app's window opens with: its usual size, cut down to the part
// of the screen that windows may use, so that a small screen shows the whole
// window (its layouts then switch to their narrow forms).

#include <QRect>
#include <QSize>

namespace shell {

inline constexpr QSize kPreferredWindowSize{1280, 800};

// `available` is the screen's available geometry; an empty one leaves the
// preferred size as it is.
QSize startWindowSize(QRect available, QSize preferred = kPreferredWindowSize);

} // namespace shell
