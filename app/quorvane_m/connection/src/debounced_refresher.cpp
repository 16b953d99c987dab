/*
 * Gathers bursts of trigger() calls into few runs of an asynchronous action. A trigger starts a
 * delay, and run() performs the action when it ends. Triggers that arrive during a run are only
 * noted and lead to one more delayed run, so runs do not overlap.
 */
#include "quorvane_m/connection/debounced_refresher.h"

#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"

#include <QPointer>

namespace connection {

DebouncedRefresher::DebouncedRefresher(Action action, std::chrono::milliseconds delay,
                                       common::Clock& clock, QObject* parent)
    : QObject(parent), m_action(std::move(action)), m_delay(delay), m_clock(clock)
{}

DebouncedRefresher::~DebouncedRefresher() = default;

void DebouncedRefresher::trigger()
{
    if (m_disposed)
        return;
    if (m_running) {
        // One flag is enough: three triggers during a run still cause a single re-run.
        m_again = true;
        return;
    }
    // The new timer takes the place of a pending one, so the delay counts from the latest trigger.
    m_timer = m_clock.startTimer(m_delay, [this] {
        m_timer.reset();
        common::runDetached(run(), [](const std::exception_ptr& error) { shell::logError(error); });
    });
}

void DebouncedRefresher::dispose()
{
    // A run already under way finishes and still emits ran(), but can no longer schedule another.
    m_disposed = true;
    m_again = false;
    m_timer.reset();
}

QCoro::Task<> DebouncedRefresher::run()
{
    // The object may be destroyed while the action is awaited, so members are touched again only
    // after this pointer has been tested.
    QPointer<DebouncedRefresher> self(this);
    m_running = true;
    std::exception_ptr failure;
    try {
        co_await m_action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Has to be cleared before trigger(), which would otherwise only set m_again and start no
    // timer.
    m_running = false;
    const bool again = m_again;
    m_again = false;
    // The re-run is scheduled before the error is passed on.
    if (again)
        trigger();
    if (failure)
        shell::logError(failure);
    Q_EMIT ran();
}

} // namespace connection
