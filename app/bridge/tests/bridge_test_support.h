#pragma once

// Running coroutines to their end in tests, capturing debug lines, and the
// stand-ins for what the real layers cannot do yet: an engine that records
// its calls and a scripted request handler.

#include "quorvane/testing/run_to_end.h"
#include "quorvanem/bridge/detail/completion.h"
#include "quorvanem/bridge/detail/worker_loop.h"
#include "quorvanem/bridge/engine.h"
#include "quorvanem/bridge/worker.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <qcoro/qcorotask.h>
#include <vector>

namespace bridge_test {

using testing_support::runToEnd;

// Runs the event loop until `done` answers true or `limit` passes.
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(30));

// Collects the debug lines written while it lives, from every thread.
class DebugLines
{
public:
    DebugLines();
    ~DebugLines();
    QStringList lines() const;
    bool contains(const QString& line) const;
    bool anyStartsWith(const QString& prefix) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);
    QtMessageHandler m_previous;
};

// The engine's calls as seen by the dispatcher, readable from the UI thread.
struct EngineRecord
{
    mutable std::mutex mutex;
    QStringList calls;
    QString uniqueId;
    // Subscriptions of these keys ("globalId::path") fail to register.
    QStringList failingKeys;
    std::atomic<QObject*> engine{nullptr};

    QStringList snapshot() const
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// Lives on the worker thread; the test reaches it by queued calls.
class RecordingEngine : public QObject, public bridge::Engine
{
    Q_OBJECT

public:
    explicit RecordingEngine(std::shared_ptr<EngineRecord> record);

    void stopTimer() override;
    void addPropertyWriteListener(const QString& globalId, const QString& propertyPath,
                                  const bridge::PropertyWriteListener& listener) override;
    void removePropertyWriteListener(const QString& globalId, const QString& propertyPath,
                                     const bridge::PropertyWriteListener& listener) override;

private:
    void log(const QString& call);
    std::shared_ptr<EngineRecord> m_record;
};

bridge::EngineFactory recordingEngineFactory(std::shared_ptr<EngineRecord> record);

// Runs `work` on the thread of `object` and waits for it there.
void runOn(QObject* object, std::function<void()> work);

// A request handler with fixed behaviours per command:
// - fetchData and setAttribute are held until release(), then answered;
// - stop: the worker dies with argument 0 (a text) as description, and
//   the held requests are let go;
// - start: a reply for id 999 goes out first (nothing waits for it);
// - runFunction: an event that raises is delivered first;
// - setProperty: an attribute event is posted first;
// - shutdown closes the inbox;
// - every other command answers argument 0 when it is an OpenDAQResult, else
//   nothing.
class ScriptedHandler : public QObject, public bridge::detail::RequestHandler
{
    Q_OBJECT

public:
    explicit ScriptedHandler(bridge::detail::WorkerLoop& loop);
    QCoro::Task<> handle(bridge::detail::Request& request) override;

public Q_SLOTS:
    void release();

private:
    bridge::detail::WorkerLoop& m_loop;
    std::shared_ptr<bridge::detail::Completion<bool>> m_gate;
};

struct ScriptedWorker
{
    std::atomic<ScriptedHandler*> handler{nullptr};

    bridge::detail::WorkerLoop::HandlerFactory factory();
    // Lets the held requests answer.
    void release();
};

QCoro::Task<std::unique_ptr<bridge::Worker>> spawnScripted(ScriptedWorker& scripted);

} // namespace bridge_test
