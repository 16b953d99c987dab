#pragma once

// Follows the width of the window a widget stands in, for layouts that change
// with it: calls back when the widget lands in a window (first show, a new
// parent) and whenever that window is resized. Lives as long as the widget.

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace ui_kit {

class WindowWidthWatcher : public QObject
{
    Q_OBJECT

public:
    WindowWidthWatcher(QWidget* widget, std::function<void(int windowWidth)> onWidth);

    // The width of the widget's window now.
    int windowWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();

    QWidget* m_widget;
    std::function<void(int)> m_onWidth;
    QPointer<QWidget> m_window;
};

} // namespace ui_kit
