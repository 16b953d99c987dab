#pragma once

// What the app does when it quits: features add their steps by stage, and the
// stages run in order (pollers stopped, the current device disconnected, the
// preferences and error log written out, the worker ended). Runs once; a step
// that fails is logged and the rest still run.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace shell {

enum class ShutDownStage
{
    stopPolling,
    disconnect,
    flush,
    endWorker,
};

class ShutDownSequence
{
public:
    using Step = std::function<QCoro::Task<>()>;

    // The step is skipped once `owner` is gone, so a feature torn down
    // before the quit leaves nothing behind.
    void add(ShutDownStage stage, QObject* owner, Step step);

    // The stages in order, each step awaited; a second call does nothing.
    QCoro::Task<> run();
    bool hasRun() const { return m_started; }

    // Runs the sequence on a local event loop, for the moment the main loop
    // has ended; gives up after `limit`. True when it ran to its end.
    bool runBlocking(std::chrono::milliseconds limit);

private:
    struct Entry
    {
        ShutDownStage stage;
        QPointer<QObject> owner;
        Step step;
    };

    std::vector<Entry> m_steps;
    bool m_started = false;
};

} // namespace shell
