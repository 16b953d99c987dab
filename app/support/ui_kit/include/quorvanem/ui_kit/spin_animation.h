#pragma once

// The turn of a progress mark.

class QVariantAnimation;
class QWidget;

namespace ui_kit {

// 0 to 360 degrees per `milliseconds`, forever, each step written to `angle`
// and repainting `owner`, which holds the animation; not started.
QVariantAnimation* makeSpin(QWidget* owner, int& angle, int milliseconds = 1000);

} // namespace ui_kit
