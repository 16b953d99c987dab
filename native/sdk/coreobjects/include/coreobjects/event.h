/*
 * Lets objects announce something to handlers registered at run time, through reference-counted
 * interfaces and thin C++ wrappers over them. A subscriber wraps a function with EventHandler and
 * adds it to an event; a trigger then hands the sender and one argument object to the handlers.
 * The interfaces report through an ErrCode and out parameters, while the wrappers pass that code
 * to checkErrorInfo, which throws on failure, and return the result directly.
 */
#pragma once

#include <coretypes/coretypes.h>
#include <functional>

namespace daq {

struct IEventArgs : IBaseObject
{
    DAQ_INTERFACE(IEventArgs, IBaseObject)
    virtual ErrCode getEventId(Int* id) = 0;
    virtual ErrCode getEventName(IString** name) = 0;
};

struct IEventHandler : IBaseObject
{
    DAQ_INTERFACE(IEventHandler, IBaseObject)
    virtual ErrCode handleEvent(IBaseObject* sender, IEventArgs* eventArgs) = 0;
};

// Handlers run on the triggering thread, in the order they were added; adding and removing is
// thread-safe and a handler may remove itself while it runs.
struct IEvent : IBaseObject
{
    DAQ_INTERFACE(IEvent, IBaseObject)
    virtual ErrCode addHandler(IEventHandler* handler) = 0;
    virtual ErrCode removeHandler(IEventHandler* handler) = 0;
    virtual ErrCode trigger(IBaseObject* sender, IEventArgs* args) = 0;
    virtual ErrCode getSubscriberCount(SizeT* count) = 0;
    virtual ErrCode clear() = 0;
    // The handlers in the order they were added.
    virtual ErrCode getSubscribers(IList** subscribers) = 0;
};

class EventArgsPtr : public ObjectPtr<IEventArgs>
{
public:
    using ObjectPtr<IEventArgs>::ObjectPtr;
    EventArgsPtr(const ObjectPtr<IEventArgs>& other) : ObjectPtr<IEventArgs>(other) {}
    EventArgsPtr(ObjectPtr<IEventArgs>&& other) noexcept : ObjectPtr<IEventArgs>(std::move(other))
    {}
    // Takes over a reference the caller already owns. Getters here hand out an owned reference, so
    // wrapping their result in the ordinary way would count it twice and leak the object.
    static EventArgsPtr adopt(IEventArgs* obj)
    {
        return EventArgsPtr(ObjectPtr<IEventArgs>::adopt(obj));
    }
    Int getEventId() const
    {
        Int id = 0;
        checkErrorInfo(object()->getEventId(&id));
        return id;
    }
    StringPtr getEventName() const
    {
        IString* name = nullptr;
        checkErrorInfo(object()->getEventName(&name));
        return StringPtr::adopt(name);
    }
};

// Names EventArgsPtr as the wrapper for templates that look one up by interface type.
template <>
struct InterfaceToSmartPtr<IEventArgs>
{
    using SmartPtr = EventArgsPtr;
};

using EventHandlerPtr = ObjectPtr<IEventHandler>;

class EventPtr : public ObjectPtr<IEvent>
{
public:
    using ObjectPtr<IEvent>::ObjectPtr;
    EventPtr(const ObjectPtr<IEvent>& other) : ObjectPtr<IEvent>(other) {}
    EventPtr(ObjectPtr<IEvent>&& other) noexcept : ObjectPtr<IEvent>(std::move(other)) {}
    static EventPtr adopt(IEvent* obj) { return EventPtr(ObjectPtr<IEvent>::adopt(obj)); }

    void addHandler(const EventHandlerPtr& handler) const
    {
        checkErrorInfo(object()->addHandler(handler));
    }
    void removeHandler(const EventHandlerPtr& handler) const
    {
        checkErrorInfo(object()->removeHandler(handler));
    }
    // Const because it changes the event and not this pointer, so it also works on a temporary, as
    // in object.getOnPropertyValueWrite(name) += handler. The result refers to the left operand,
    // so do not keep it when that is a temporary.
    const EventPtr& operator+=(const EventHandlerPtr& handler) const
    {
        addHandler(handler);
        return *this;
    }
    // Takes the handler object, not the function inside it, so a subscriber that means to
    // unsubscribe has to keep its EventHandlerPtr.
    const EventPtr& operator-=(const EventHandlerPtr& handler) const
    {
        removeHandler(handler);
        return *this;
    }
    // An error code left by a handler is thrown again here, in the code that raised the event.
    void trigger(const BaseObjectPtr& sender, const EventArgsPtr& args) const
    {
        checkErrorInfo(object()->trigger(sender, args));
    }
    SizeT getSubscriberCount() const
    {
        SizeT count = 0;
        checkErrorInfo(object()->getSubscriberCount(&count));
        return count;
    }
    ListPtr<IEventHandler> getSubscribers() const
    {
        IList* subscribers = nullptr;
        checkErrorInfo(object()->getSubscribers(&subscribers));
        return ListPtr<IEventHandler>::adopt(subscribers);
    }
};

template <>
struct InterfaceToSmartPtr<IEvent>
{
    using SmartPtr = EventPtr;
};

using EventHandlerFunction = std::function<void(const BaseObjectPtr&, const EventArgsPtr&)>;

ErrCode createEvent(IEvent** obj);
EventPtr Event();
// A handler over a function; its exceptions become the trigger's error code.
EventHandlerPtr EventHandler(EventHandlerFunction handler);
EventArgsPtr EventArgs(Int id, std::string_view name);

} // namespace daq
