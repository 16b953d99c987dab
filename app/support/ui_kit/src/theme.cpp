#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace ui_kit {

QString textFontFamily()
{
    return QStringLiteral("DejaVu Sans");
}

QString iconFontFamily()
{
    return QStringLiteral("Material Icons");
}

QFont iconFont(int pixelSize)
{
    QFont font(iconFontFamily());
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void applyDarkTheme(QApplication& application)
{
    application.setStyle(QStyleFactory::create("Fusion"));
    QPalette palette;
    palette.setColor(QPalette::Window, colors::background);
    palette.setColor(QPalette::WindowText, colors::white);
    palette.setColor(QPalette::Base, colors::surface);
    palette.setColor(QPalette::AlternateBase, colors::card);
    palette.setColor(QPalette::Text, colors::white);
    palette.setColor(QPalette::PlaceholderText, colors::hint);
    palette.setColor(QPalette::Button, colors::card);
    palette.setColor(QPalette::ButtonText, colors::white);
    palette.setColor(QPalette::Highlight, colors::primary);
    palette.setColor(QPalette::HighlightedText, colors::white);
    palette.setColor(QPalette::ToolTipBase, colors::card);
    palette.setColor(QPalette::ToolTipText, colors::white);
    palette.setColor(QPalette::Link, colors::primary);
    palette.setColor(QPalette::Disabled, QPalette::Text, colors::grey);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colors::grey);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colors::grey);
    application.setPalette(palette);

    QFont font(textFontFamily());
    font.setPixelSize(16);
    application.setFont(font);
}

} // namespace ui_kit
