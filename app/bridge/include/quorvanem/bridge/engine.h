#pragma once

// What the dispatcher needs of the worker's engine beyond its command rows:
// the event slots it fills, the debounce timer it stops and the property-write
// listeners it registers. The engine lives on the worker thread.

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace bridge {

namespace detail {
class WorkerLoop;
}

// One per subscribed key; the engine calls it with each written value.
using PropertyWriteListener = std::shared_ptr<const std::function<void(const QVariant& value)>>;

class Engine
{
public:
    virtual ~Engine() = default;

    virtual void stopTimer() = 0;
    virtual void addPropertyWriteListener(const QString& globalId, const QString& propertyPath,
                                          const PropertyWriteListener& listener) = 0;
    virtual void removePropertyWriteListener(const QString& globalId, const QString& propertyPath,
                                             const PropertyWriteListener& listener) = 0;

    // Set by the dispatcher when it stores the engine.
    std::function<void(const QString& globalId, const QString& propertyPath)>
        onPropertyWriteRemoved;
    std::function<void(const QString& globalId)> onCoreComponentRemoved;

protected:
    Engine() = default;
};

// Starts the engine for the nativeLibPath request, on the worker thread; the
// engine posts its native events to `loop`. A failure throws.
using EngineFactory =
    std::function<std::unique_ptr<Engine>(detail::WorkerLoop& loop, const QString& libraryPath,
                                          const QString& documentsPath, const QString& uniqueId)>;

} // namespace bridge
