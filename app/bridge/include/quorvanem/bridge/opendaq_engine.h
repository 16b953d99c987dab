#pragma once

// The engine over the plug-in library, for the worker's nativeLibPath request:
// OpenDAQFlutter(OpenDAQFlutter::dispatcherSpawner(openDAQEngineFactory())).

#include "quorvanem/bridge/engine.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <mutex>

namespace bridge {

EngineFactory openDAQEngineFactory();

// Tells tests whether the engine has run all that its core events set off: the debounced
// refreshes on its own clock and the mirror's work. Its answer comes from the worker thread.
class EngineRestProbe
{
public:
    // False while no engine runs. Not on the worker thread: it waits for the worker's answer.
    bool engineRests() const;

private:
    friend EngineFactory openDAQEngineFactory(std::shared_ptr<EngineRestProbe> probe);

    mutable std::mutex m_mutex;
    QPointer<QObject> m_engine;
};

// The same engine, handed to `probe` once it runs.
EngineFactory openDAQEngineFactory(std::shared_ptr<EngineRestProbe> probe);

} // namespace bridge
