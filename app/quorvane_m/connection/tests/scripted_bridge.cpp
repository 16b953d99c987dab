/*
 * Stands in for the engine behind a bridge facade, with answers taken from per-command functions.
 * makeFacade() wires a worker to a handler, which asks answerFor() about each request and replies
 * at once or waits on a gate that release() opens. The mutex guards the scripts, counts and
 * default answer. The bridge must outlive its facades, since the handler refers back to it.
 */
#include "scripted_bridge.h"

#include "quorvane/testing/run_to_end.h"
#include "quorvanem/bridge/detail/completion.h"
#include "quorvanem/bridge/detail/request.h"
#include "quorvanem/bridge/detail/worker_loop.h"
#include "quorvanem/bridge/worker.h"

#include <QObject>
#include <utility>

namespace connection_test {

class ScriptedHandler : public QObject, public bridge::detail::RequestHandler
{
public:
    explicit ScriptedHandler(ScriptedBridge& bridge) : m_bridge(bridge) {}

    QCoro::Task<> handle(bridge::detail::Request& request) override
    {
        const ScriptedAnswer answer = m_bridge.answerFor(request.command(), request.arguments());
        if (answer.held) {
            // Keeps a share of the gate across the wait, because release() swaps m_gate while this
            // request is still suspended on the old one.
            const auto gate = m_gate;
            co_await gate->wait();
        }
        request.reply(answer.result);
    }

    // On the worker thread.
    void release()
    {
        // The new gate is in place before the old one completes, so a request held from then on
        // waits for the next release().
        std::exchange(m_gate, std::make_shared<bridge::detail::Completion<bool>>())->complete(true);
    }

private:
    ScriptedBridge& m_bridge;
    std::shared_ptr<bridge::detail::Completion<bool>> m_gate =
        std::make_shared<bridge::detail::Completion<bool>>();
};

bridge::OpenDAQResult success(QVariant value)
{
    return bridge::OpenDAQResult::success(std::move(value));
}

ScriptedBridge::ScriptedBridge()
{
    // Scripted up front, so this command succeeds whatever answerAll() sets; a later script()
    // replaces it.
    script(bridge::IsolateCommand::nativeLibPath,
           [](const QVariantList&) { return ScriptedAnswer{success(true)}; });
}

ScriptedBridge::~ScriptedBridge() = default;

void ScriptedBridge::script(bridge::IsolateCommand command, Script answer)
{
    std::lock_guard lock(m_mutex);
    m_scripts[command] = std::move(answer);
}

void ScriptedBridge::answerAll(bridge::OpenDAQResult result)
{
    std::lock_guard lock(m_mutex);
    m_default = std::move(result);
}

int ScriptedBridge::received(bridge::IsolateCommand command) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_received.find(command);
    return found == m_received.end() ? 0 : found->second;
}

ScriptedAnswer ScriptedBridge::answerFor(bridge::IsolateCommand command,
                                         const QVariantList& arguments)
{
    Script script;
    {
        std::lock_guard lock(m_mutex);
        ++m_received[command];
        const auto found = m_scripts.find(command);
        if (found == m_scripts.end())
            return ScriptedAnswer{m_default};
        // Copied so that it runs after the lock is dropped; a script calling received() or
        // script() would otherwise deadlock on the non-recursive mutex.
        script = found->second;
    }
    return script(arguments);
}

void ScriptedBridge::release()
{
    ScriptedHandler* handler = m_handler.load();
    // Before a worker has built its handler there is nothing to release, and the call does
    // nothing.
    if (handler)
        QMetaObject::invokeMethod(
            handler, [handler] { handler->release(); }, Qt::QueuedConnection);
}

std::unique_ptr<bridge::OpenDAQFlutter> ScriptedBridge::makeFacade()
{
    return std::make_unique<bridge::OpenDAQFlutter>([this] {
        return bridge::Worker::spawn([this](bridge::detail::WorkerLoop&) {
            auto handler = std::make_unique<ScriptedHandler>(*this);
            m_handler = handler.get();
            return handler;
        });
    });
}

} // namespace connection_test
