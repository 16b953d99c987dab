#pragma once

// A list row that answers a tap and, when asked to, a long press. Both are delivered later on
// the receiver (the page), which outlives the rows it rebuilds: a list rebuilt between the
// release and the delivery must not lose the tap with the row it landed on.

#include <QTimer>
#include <QWidget>
#include <functional>

namespace signals_page::detail {

class PressTile : public QWidget
{
public:
    static constexpr int kLongPressMs = 500;

    PressTile(QObject& receiver, std::function<void()> onTap, std::function<void()> onLongPress,
              QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QObject* m_receiver;
    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    QTimer m_longPress;
    bool m_pressed = false;
    bool m_longPressed = false;
};

} // namespace signals_page::detail
