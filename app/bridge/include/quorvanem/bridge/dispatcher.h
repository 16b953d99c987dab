#pragma once

// The worker's command dispatcher: creates the engine on nativeLibPath, reads
// each request's arguments by position and exact type, calls the engine and
// replies with its result; keeps the counted property-write subscriptions.

#include "quorvanem/bridge/detail/worker_loop.h"
#include "quorvanem/bridge/engine.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace bridge {

namespace detail {

struct PropertyWriteForwarder
{
    PropertyWriteListener listener;
    std::int64_t count = 1;
    // Kept so that the listener can be registered once the engine exists.
    QString globalId;
    QString propertyPath;
};

} // namespace detail

class Dispatcher final : public detail::RequestHandler
{
public:
    Dispatcher(detail::WorkerLoop& loop, EngineFactory makeEngine);
    ~Dispatcher() override;

    QCoro::Task<> handle(detail::Request& request) override;

    // The handler factory of a worker running this dispatcher.
    static detail::WorkerLoop::HandlerFactory factory(EngineFactory makeEngine);

private:
    void createEngine(detail::Request& request);
    void shutdown();
    void subscribePropertyWrite(detail::Request& request);
    void unsubscribePropertyWrite(detail::Request& request);
    void registerStoredForwarders();
    PropertyWriteListener makeForward(const QString& globalId, const QString& propertyPath);

    detail::WorkerLoop& m_loop;
    EngineFactory m_makeEngine;
    std::unique_ptr<Engine> m_engine;
    std::map<QString, detail::PropertyWriteForwarder> m_forwarders;
};

} // namespace bridge
