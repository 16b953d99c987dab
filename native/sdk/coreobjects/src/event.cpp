/*
 * Implements an event: a list of handlers that trigger calls in the order they were added,
 * together with the handler and argument objects involved. One mutex guards the list wherever it
 * is touched, but it is not held while handlers run, since trigger works on a copy. A handler
 * wraps a callable and reports through an ErrCode, which lets trigger go on to the next handler
 * after a failure.
 */
#include <algorithm>
#include <coreobjects/event.h>
#include <mutex>
#include <vector>

namespace daq {

namespace {

class EventImpl final : public ImplementationOf<IEvent>
{
public:
    ErrCode addHandler(IEventHandler* handler) override
    {
        OPENDAQ_PARAM_NOT_NULL(handler);
        return daqTry([&] {
            std::lock_guard lock(m_mutex);
            // The same handler can be added more than once; it is then called once per entry and
            // needs one removeHandler call per entry.
            m_handlers.emplace_back(handler);
        });
    }
    ErrCode removeHandler(IEventHandler* handler) override
    {
        OPENDAQ_PARAM_NOT_NULL(handler);
        std::lock_guard lock(m_mutex);
        // Matches by object identity, so another handler object wrapping the same function is not
        // found.
        const auto it = std::find_if(m_handlers.begin(), m_handlers.end(),
                                     [handler](const auto& h) { return h.getObject() == handler; });
        // Removing a handler that is not subscribed leaves the event as wanted: no failure.
        if (it != m_handlers.end())
            m_handlers.erase(it);
        return OPENDAQ_SUCCESS;
    }
    // Runs every handler on a snapshot; the first failure is reported after all have run.
    ErrCode trigger(IBaseObject* sender, IEventArgs* args) override
    {
        // Copied under the lock and run without it, so a handler may add or remove handlers
        // without blocking on the non-recursive mutex. One removed during the run is still called
        // this time.
        std::vector<EventHandlerPtr> handlers;
        {
            std::lock_guard lock(m_mutex);
            handlers = m_handlers;
        }
        ErrCode first = OPENDAQ_SUCCESS;
        std::string message;
        for (const auto& handler : handlers) {
            const ErrCode code = handler->handleEvent(sender, args);
            if (OPENDAQ_FAILED(code) && OPENDAQ_SUCCEEDED(first)) {
                first = code;
                // Fetched at once, before the next handler runs. If the second and third of three
                // handlers fail, all three run and the caller gets the second's code and message.
                message = takeErrorInfoMessage().value_or(defaultErrorMessage(code));
            }
        }
        if (OPENDAQ_FAILED(first))
            return makeErrorInfo(first, message);
        return OPENDAQ_SUCCESS;
    }
    ErrCode getSubscriberCount(SizeT* count) override
    {
        OPENDAQ_PARAM_NOT_NULL(count);
        std::lock_guard lock(m_mutex);
        *count = m_handlers.size();
        return OPENDAQ_SUCCESS;
    }
    ErrCode clear() override
    {
        std::lock_guard lock(m_mutex);
        m_handlers.clear();
        return OPENDAQ_SUCCESS;
    }
    ErrCode getSubscribers(IList** subscribers) override
    {
        OPENDAQ_PARAM_NOT_NULL(subscribers);
        return daqTry([&] {
            auto list = List<IEventHandler>();
            std::lock_guard lock(m_mutex);
            // Fills a new list, so later changes to the event do not alter what the caller holds.
            for (const auto& handler : m_handlers)
                list.pushBack(handler);
            *subscribers = list.detach();
        });
    }

protected:
    void internalDispose() override
    {
        std::lock_guard lock(m_mutex);
        m_handlers.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<EventHandlerPtr> m_handlers;
};

class EventHandlerImpl final : public ImplementationOf<IEventHandler>
{
public:
    explicit EventHandlerImpl(EventHandlerFunction handler) : m_handler(std::move(handler)) {}

    ErrCode handleEvent(IBaseObject* sender, IEventArgs* eventArgs) override
    {
        // The lambda returns nothing, so the ErrCode that trigger inspects comes from daqTry.
        return daqTry([&] { m_handler(BaseObjectPtr(sender), EventArgsPtr(eventArgs)); });
    }

private:
    EventHandlerFunction m_handler;
};

class EventArgsImpl final : public ImplementationOf<IEventArgs>
{
public:
    EventArgsImpl(Int id, StringPtr name) : m_id(id), m_name(std::move(name)) {}

    ErrCode getEventId(Int* id) override { return writeOut(id, m_id); }
    ErrCode getEventName(IString** name) override
    {
        return writeOut(name, m_name.addRefAndReturn());
    }

private:
    Int m_id;
    StringPtr m_name;
};

} // namespace

ErrCode createEvent(IEvent** obj)
{
    return createObjectChecked<IEvent, EventImpl>(obj);
}

EventPtr Event()
{
    return EventPtr::adopt(createObject<IEvent, EventImpl>());
}

EventHandlerPtr EventHandler(EventHandlerFunction handler)
{
    return EventHandlerPtr::adopt(
        createObject<IEventHandler, EventHandlerImpl>(std::move(handler)));
}

EventArgsPtr EventArgs(Int id, std::string_view name)
{
    return EventArgsPtr::adopt(createObject<IEventArgs, EventArgsImpl>(id, String(name)));
}

} // namespace daq
