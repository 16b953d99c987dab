#pragma once

// A small badge with curved ends: a text, an optional icon before it, an
// optional one-line border.

#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;

namespace ui_kit {

struct TextPillStyle
{
    QColor background;
    QColor textColor; // also the icon's
    std::optional<QColor> border;
    int fontSize = 12;
};

class TextPill : public QWidget
{
    Q_OBJECT

public:
    // `icon` is a glyph name of the icon font, empty for none; `text` may be empty.
    TextPill(const QString& text, const TextPillStyle& style, const QString& icon = {},
             QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    QLabel* iconLabel() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextPillStyle m_style;
    QLabel* m_text = nullptr;
    QLabel* m_icon = nullptr;
};

} // namespace ui_kit
