#pragma once

// A widget whose own sideways drags do something (a paused chart pans through
// its history, a map moved off its track pans) carries this mark while they do:
// a parent that turns pages by sideways drags leaves the drags that begin on it,
// or inside it, to it.

#include <QVariant>
#include <QWidget>

namespace ui_kit {

inline constexpr char kKeepsSidewaysDrags[] = "keepsSidewaysDrags";

inline void setKeepsSidewaysDrags(QWidget& widget, bool keeps)
{
    widget.setProperty(kKeepsSidewaysDrags, keeps ? QVariant(true) : QVariant());
}

inline bool keepsSidewaysDrags(const QWidget& widget)
{
    return widget.property(kKeepsSidewaysDrags).toBool();
}

} // namespace ui_kit
