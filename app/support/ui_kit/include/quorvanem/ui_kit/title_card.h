#pragma once

// A card with a title row on a dark band over an optional body. Without a
// body all four corners of the band are curved.

#include <QWidget>

namespace ui_kit {

class TitleCard : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of `title` and `body` (the body may be null).
    explicit TitleCard(QWidget* title, QWidget* body = nullptr, QWidget* parent = nullptr);

    QWidget* title() const { return m_title; }
    QWidget* body() const { return m_body; }

    static constexpr int kRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_title;
    QWidget* m_body;
};

} // namespace ui_kit
