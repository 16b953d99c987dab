#include "bridge_test_support.h"

#include "quorvane/testing/wait_for.h"
#include "quorvanem/bridge/message_types.h"
#include "quorvanem/bridge/opendaq_result.h"

#include <QMetaObject>
#include <stdexcept>
#include <utility>

namespace bridge_test {

namespace {
std::mutex linesMutex;
QStringList collected;
} // namespace

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return testing_support::waitFor(done, limit);
}

DebugLines::DebugLines()
{
    std::lock_guard lock(linesMutex);
    collected.clear();
    m_previous = qInstallMessageHandler(&DebugLines::handler);
}

DebugLines::~DebugLines()
{
    qInstallMessageHandler(m_previous);
}

void DebugLines::handler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard lock(linesMutex);
    collected.append(text);
}

QStringList DebugLines::lines() const
{
    std::lock_guard lock(linesMutex);
    return collected;
}

bool DebugLines::contains(const QString& line) const
{
    return lines().contains(line);
}

bool DebugLines::anyStartsWith(const QString& prefix) const
{
    for (const auto& line : lines()) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

RecordingEngine::RecordingEngine(std::shared_ptr<EngineRecord> record) : m_record(std::move(record))
{}

void RecordingEngine::stopTimer()
{
    log(QStringLiteral("stopTimer"));
}

void RecordingEngine::addPropertyWriteListener(const QString& globalId, const QString& propertyPath,
                                               const bridge::PropertyWriteListener&)
{
    const auto key = globalId + "::" + propertyPath;
    bool fails = false;
    {
        std::lock_guard lock(m_record->mutex);
        fails = m_record->failingKeys.contains(key);
    }
    if (fails)
        throw std::runtime_error("no such property");
    log("add " + key);
}

void RecordingEngine::removePropertyWriteListener(const QString& globalId,
                                                  const QString& propertyPath,
                                                  const bridge::PropertyWriteListener&)
{
    log("remove " + globalId + "::" + propertyPath);
}

void RecordingEngine::log(const QString& call)
{
    std::lock_guard lock(m_record->mutex);
    m_record->calls.append(call);
}

bridge::EngineFactory recordingEngineFactory(std::shared_ptr<EngineRecord> record)
{
    return [record](bridge::detail::WorkerLoop&, const QString&, const QString&,
                    const QString& uniqueId) {
        {
            std::lock_guard lock(record->mutex);
            record->uniqueId = uniqueId;
        }
        auto engine = std::make_unique<RecordingEngine>(record);
        record->engine = engine.get();
        return engine;
    };
}

void runOn(QObject* object, std::function<void()> work)
{
    QMetaObject::invokeMethod(object, std::move(work), Qt::BlockingQueuedConnection);
}

ScriptedHandler::ScriptedHandler(bridge::detail::WorkerLoop& loop)
    : m_loop(loop), m_gate(std::make_shared<bridge::detail::Completion<bool>>())
{}

void ScriptedHandler::release()
{
    // Resumes the held requests at once, on this thread.
    std::exchange(m_gate, std::make_shared<bridge::detail::Completion<bool>>())->complete(true);
}

QCoro::Task<> ScriptedHandler::handle(bridge::detail::Request& request)
{
    using bridge::IsolateCommand;
    const auto& arguments = request.arguments();
    const bool held = request.command() == IsolateCommand::fetchData ||
                      request.command() == IsolateCommand::setAttribute;
    const auto gate = m_gate;
    if (held)
        co_await gate->wait();
    switch (request.command()) {
    case IsolateCommand::stop:
        m_loop.die(arguments.value(0).toString(), QStringLiteral("stack"));
        // The held requests end too; their late replies find nobody waiting.
        release();
        co_return;
    case IsolateCommand::start:
        m_loop.postReply({bridge::detail::ReplyKey(qint64(999)), std::nullopt});
        break;
    case IsolateCommand::runFunction:
        m_loop.deliver("handling a core event", [] { throw std::runtime_error("bad event"); });
        break;
    case IsolateCommand::setProperty:
        m_loop.postAttributeChanged("/dev/ch", "Name", "renamed");
        break;
    case IsolateCommand::shutdown:
        m_loop.closeInbox();
        co_return;
    default:
        break;
    }
    if (!arguments.isEmpty() && bridge::holds<bridge::OpenDAQResult>(arguments.at(0)))
        request.reply(arguments.at(0).value<bridge::OpenDAQResult>());
    else
        request.reply(std::nullopt);
}

bridge::detail::WorkerLoop::HandlerFactory ScriptedWorker::factory()
{
    return [this](bridge::detail::WorkerLoop& loop) {
        auto handler = std::make_unique<ScriptedHandler>(loop);
        this->handler = handler.get();
        return handler;
    };
}

void ScriptedWorker::release()
{
    QMetaObject::invokeMethod(handler.load(), &ScriptedHandler::release, Qt::QueuedConnection);
}

QCoro::Task<std::unique_ptr<bridge::Worker>> spawnScripted(ScriptedWorker& scripted)
{
    return bridge::Worker::spawn(scripted.factory());
}

} // namespace bridge_test
