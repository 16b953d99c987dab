#pragma once

// What the map benchmarks share: an application object for the event loop, a
// watch of the longest time the loop went without a turn and one of memory.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTimer>
#include <algorithm>
#include <unistd.h>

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

// The resident memory of this process, in MiB (Linux).
inline double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The resident memory at its start, the highest seen every 50 ms while it
// lives, and now.
class MemoryWatch
{
public:
    MemoryWatch() : m_start(residentMiB()), m_peak(m_start)
    {
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_peak = std::max(m_peak, residentMiB()); });
        m_timer.start(50);
    }
    double startMiB() const { return m_start; }
    double peakMiB() const { return std::max(m_peak, residentMiB()); }

private:
    QTimer m_timer;
    double m_start;
    double m_peak;
};

} // namespace map_bench
