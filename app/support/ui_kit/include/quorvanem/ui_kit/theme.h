#pragma once

// The app's one dark theme: named colours, the fonts, the icon font and the
// size of touch targets.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace ui_kit {

// The smallest side of anything the operator taps.
inline constexpr int kTouchTarget = 48;

namespace colors {
// The standard palette's named colours, as stored ARGB values.
inline const QColor red = QColor::fromRgba(0xFFF44336);
inline const QColor blue = QColor::fromRgba(0xFF2196F3);
inline const QColor green = QColor::fromRgba(0xFF4CAF50);
inline const QColor orange = QColor::fromRgba(0xFFFF9800);
inline const QColor grey = QColor::fromRgba(0xFF9E9E9E);
inline const QColor white = QColor::fromRgba(0xFFFFFFFF);
inline const QColor black = QColor::fromRgba(0xFF000000);
inline const QColor transparent = QColor::fromRgba(0x00000000);

// The theme's roles.
inline const QColor primary = blue;
inline const QColor error = red;
inline const QColor background = QColor::fromRgba(0xFF121212);
inline const QColor surface = QColor::fromRgba(0xFF1E1E1E);
inline const QColor card = QColor::fromRgba(0xFF2A2A2A);
inline const QColor bar = QColor::fromRgba(0xFF1A1A1A);
inline const QColor hint = QColor::fromRgba(0x99FFFFFF);
inline const QColor divider = QColor::fromRgba(0x1FFFFFFF);
// What a control that takes no input is drawn with.
inline const QColor disabledFill = QColor::fromRgba(0xFF3A3A3A);
inline const QColor disabledText = QColor::fromRgba(0xFF8A8A8A);
} // namespace colors

// The family of the text font and of the icon font (icons are named glyphs:
// "menu", "settings", "link").
QString textFontFamily();
QString iconFontFamily();

// A font of the icon family at the given pixel size.
QFont iconFont(int pixelSize);

// Sets the palette, the text font and the base style sheet on the application.
void applyDarkTheme(QApplication& application);

} // namespace ui_kit
