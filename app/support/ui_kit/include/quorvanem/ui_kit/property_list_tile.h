#pragma once

// The name/value row of property and attribute lists: side by side when the
// window is wider than 480 logical pixels, stacked otherwise. With an action
// the whole row is the tap target and shows tap feedback; without one it does
// not react.

#include <QWidget>
#include <functional>

class QGridLayout;

namespace ui_kit {

class PropertyListTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideAbove = 480;
    static bool isWideWindow(int windowWidth) { return windowWidth > kWideAbove; }

    // Takes ownership of `title` and `value`.
    PropertyListTile(QWidget* title, QWidget* value, std::function<void()> onTap = {},
                     QWidget* parent = nullptr);

    bool isWide() const { return m_wide; }
    bool isPressed() const { return m_pressed; }
    QWidget* title() const { return m_title; }
    QWidget* value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();

    QWidget* m_title;
    QWidget* m_value;
    std::function<void()> m_onTap;
    QGridLayout* m_grid;
    bool m_wide = false;
    bool m_laidOut = false;
    bool m_pressed = false;
};

} // namespace ui_kit
