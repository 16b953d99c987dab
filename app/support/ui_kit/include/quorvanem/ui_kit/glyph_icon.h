#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace ui_kit {

// A glyph of the icon font, `size` pixels, as an icon; drawn at twice the
// size so that it stays sharp on dense screens.
QIcon glyphIcon(const QString& glyph, const QColor& color, int size);

} // namespace ui_kit
