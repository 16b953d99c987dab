#pragma once

// What the map benchmarks share: an application object for the event loop and
// a watch of the longest time the loop went without a turn.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace map_bench {

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "map_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// The longest time between two turns of the event loop while it lives.
class LoopGap
{
public:
    LoopGap()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start(1);
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace map_bench
