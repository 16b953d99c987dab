#pragma once

// openDAQ's events on the worker: the context's core event and the value-write event of one
// property. openDAQ calls the native callback on whatever thread raised the event; the callback
// only posts the pair (sender, arguments) to the thread that subscribed, where it is decoded,
// handed to the handler and released. That thread must run a Qt event loop.

#include "quorvanem/opendaq/values.h"
#include "quorvanem/opendaq/wrappers.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace opendaq {

// In declaration order, which the engine dispatches on; each value's SDK id beside it.
enum class CoreEventType
{
    propertyValueChanged,       // 0
    propertyObjectUpdateEnd,    // 10
    propertyAdded,              // 20
    propertyRemoved,            // 30
    componentAdded,             // 40
    componentRemoved,           // 50
    signalConnected,            // 60
    signalDisconnected,         // 70
    dataDescriptorChanged,      // 80
    componentUpdateEnd,         // 90
    attributeChanged,           // 100
    tagsChanged,                // 110
    statusChanged,              // 120
    typeAdded,                  // 130
    typeRemoved,                // 140
    deviceDomainChanged,        // 150
    deviceLockStateChanged,     // 160
    connectionStatusChanged,    // 170
    deviceOperationModeChanged, // 180
    propertyOrderChanged,       // 190
};

// The SDK's event id of a value.
std::int64_t sdkId(CoreEventType type);
// std::invalid_argument "Unknown value for CoreEventType: <n>" for an id outside the table.
CoreEventType coreEventTypeFromValue(std::int64_t id);
// "CoreEventType.componentAdded"
std::string toString(CoreEventType type);

enum class PropertyEventType : std::uint32_t
{
    update = 0,
    clear = 1,
    read = 2,
};

// std::invalid_argument "Unknown value for PropertyEventType: <n>" outside the table.
PropertyEventType propertyEventTypeFromValue(std::int64_t value);
// "PropertyEventType.update"
std::string toString(PropertyEventType type);

// One decoded core event. It owns the wrappers inside its parameters (the added component of
// componentAdded, for one); its handler disposes it when done.
struct CoreEvent
{
    CoreEventType type = CoreEventType::propertyValueChanged;
    // "" when openDAQ gives no name; for log texts only.
    QString eventName;
    // Null without a sender or when the sender's id cannot be read.
    std::optional<QString> senderGlobalId;
    // Empty when openDAQ gives no parameters.
    PlainMap parameters;

    // The entry "AttributeName": a text or null; any other value is a TypeError.
    std::optional<QString> attributeName() const;
    // The entry named by attributeName(); null without a name or without that entry.
    PlainValue attributeValue() const;
    // Disposes every wrapper in the parameters, at any depth of lists and maps.
    void dispose();
    // "CoreEvent(ComponentAdded, sender=/root, params=[Component])"
    std::string toString() const;
};

// One decoded property value event; its handler disposes it.
struct PropertyValueEventArgs
{
    PropertyEventType type = PropertyEventType::update;
    std::optional<QString> propertyName;
    PlainValue value;
    PlainValue oldValue;
    bool isUpdating = false;

    // Disposes the wrappers in the value, then in the old value.
    void dispose();
    // "PropertyValueEventArgs(PropertyEventType.update, property=Gain, value=3)"
    std::string toString() const;
};

// Decoders over the references openDAQ handed to the callback; neither takes them.
// A failing id or name read, a missing event-args interface or an id outside the table fail
// the decode; problems with the parameters give none, with the sender's id a null sender.
CoreEvent decodeCoreEvent(void* arguments, void* sender, const OpenDaqPtr& runtime);
PropertyValueEventArgs decodePropertyValueEventArgs(void* arguments, const OpenDaqPtr& runtime);

namespace detail {
class EventCallback;
}

// One live subscription. It holds its own references to the event and the handler object, so
// disposing the context or property object it came from does not end it; destroying it cancels.
// Cancel and destroy it on the thread that subscribed.
class DaqEventSubscription
{
public:
    DaqEventSubscription(std::shared_ptr<GenericDaqObject> event,
                         std::shared_ptr<GenericDaqObject> handler,
                         std::unique_ptr<detail::EventCallback> callback);
    ~DaqEventSubscription();
    DaqEventSubscription(const DaqEventSubscription&) = delete;
    DaqEventSubscription& operator=(const DaqEventSubscription&) = delete;

    // Removes the handler (its result is not tested) and gives back both references; never
    // fails, a second call does nothing. Pairs still queued are released undispatched. The
    // callback itself is freed once openDAQ holds the handler no longer: a trigger that took
    // its handler list before may still call it.
    void cancel() noexcept;
    bool cancelled() const { return m_cancelled; }

    const std::shared_ptr<GenericDaqObject>& event() const { return m_event; }
    const std::shared_ptr<GenericDaqObject>& handler() const { return m_handler; }

private:
    std::shared_ptr<GenericDaqObject> m_event;
    std::shared_ptr<GenericDaqObject> m_handler;
    std::unique_ptr<detail::EventCallback> m_callback;
    bool m_cancelled = false;
};

using DaqEventSubscriptionPtr = std::unique_ptr<DaqEventSubscription>;
using CoreEventHandler = std::function<void(CoreEvent event)>;
using PropertyValueEventHandler = std::function<void(PropertyValueEventArgs event)>;

// The context's core event; the handler runs on the calling thread. A failing call throws
// OpenDaqException naming its C function and leaves nothing subscribed.
DaqEventSubscriptionPtr subscribeCoreEvent(const Context& context, CoreEventHandler handler);
// Writes of one property's value. A property without a write event fails with 0x80100001 in
// daqPropertyObject_getOnPropertyValueWrite.
DaqEventSubscriptionPtr subscribeOnPropertyValueWrite(const PropertyObject& object,
                                                      const QString& propertyName,
                                                      PropertyValueEventHandler handler);

// What escapes a dispatch (a failed decode, a handler's error) is caught there, after the
// release, and its text given to the reporter, so later events are still delivered. The default
// writes one debug line beginning "Error ". Set it on the subscribing thread; null restores the
// default.
using EventErrorReporter = std::function<void(const std::string& message)>;
void setEventErrorReporter(EventErrorReporter reporter);

namespace detail {
// Native callbacks of this thread's subscriptions not yet freed, cancelled ones included.
std::size_t liveEventCallbackCount();
// Frees the callbacks of cancelled subscriptions that openDAQ no longer holds; subscribing and
// cancelling do this too. Answers how many are left.
std::size_t reapEventCallbacks();
} // namespace detail

} // namespace opendaq
