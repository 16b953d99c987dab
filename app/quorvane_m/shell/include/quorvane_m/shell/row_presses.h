#pragma once

// Tells a tap from a long press on the rows of a list, on a clock that tests
// can drive: a row is known by its "blockId" property; a press held for the
// long-press time, or a context-menu request, is a long press, and a release
// on the row before that a tap. The list's widget holds it as a member, so it
// stops before the widget's rows are torn down.

#include "quorvanem/common/clock.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace shell {

class RowPresses : public QObject
{
public:
    struct Actions
    {
        // While it holds, the rows take no presses.
        std::function<bool()> inert;
        std::function<void(const QString& id)> tap;
        std::function<void(const QString& id)> longPress;
    };

    RowPresses(common::Clock& clock, std::chrono::milliseconds longPress, Actions actions);

    // Watches `row`, named by its "blockId" property.
    void watch(QWidget* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    common::Clock& m_clock;
    std::chrono::milliseconds m_longPress;
    Actions m_actions;
    // The pressed row and its long-press timer.
    QString m_pressed;
    bool m_longPressFired = false;
    std::unique_ptr<common::ClockTimer> m_pressTimer;
};

} // namespace shell
