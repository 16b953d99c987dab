#pragma once

// Runs an action once a burst of triggers has been quiet for its delay. A
// trigger while the action runs gives exactly one more run after it ends,
// which waits its own delay; an error of the action goes to logError.

#include "quorvanem/common/clock.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace connection {

class DebouncedRefresher : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<QCoro::Task<>()>;
    static constexpr std::chrono::milliseconds kDefaultDelay{500};

    DebouncedRefresher(Action action, std::chrono::milliseconds delay = kDefaultDelay,
                       common::Clock& clock = common::SystemClock::instance(),
                       QObject* parent = nullptr);
    ~DebouncedRefresher() override;

    void trigger();
    // Cancels the delay; later triggers do nothing.
    void dispose();

    bool isRunning() const { return m_running; }
    bool isPending() const { return m_timer != nullptr; }

Q_SIGNALS:
    // After each run, failed or not.
    void ran();

private:
    QCoro::Task<> run();

    Action m_action;
    std::chrono::milliseconds m_delay;
    common::Clock& m_clock;
    std::unique_ptr<common::ClockTimer> m_timer;
    bool m_running = false;
    bool m_again = false;
    bool m_disposed = false;
};

} // namespace connection
