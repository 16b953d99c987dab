// Subscriptions to openDAQ events through native callbacks made at run time. openDAQ's handler
// creator takes a bare function pointer without user data, and the UI watches any number of
// properties, so each subscription gets a libffi closure of its own over one shared call
// interface.
#include "quorvanem/opendaq/events.h"
#include "reference.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <ffi.h>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace opendaq {

using detail::obtain;
using detail::Reference;

namespace {

std::atomic<std::size_t> liveCallbacks{0};

EventErrorReporter& errorReporter()
{
    static EventErrorReporter reporter;
    return reporter;
}

void reportDispatchError(const std::string& message)
{
    if (const auto& reporter = errorReporter()) {
        try {
            reporter(message);
            return;
        } catch (...) {
        }
    }
    qDebug().noquote() << QString::fromStdString("Error dispatching openDAQ event: " + message);
}

// void(void* sender, void* arguments), for every closure; never freed.
ffi_cif& callbackInterface()
{
    static ffi_type* arguments[2] = {&ffi_type_pointer, &ffi_type_pointer};
    static ffi_cif cif;
    static const bool prepared =
        ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 2, &ffi_type_void, arguments) == FFI_OK;
    if (!prepared)
        throw std::runtime_error("libffi cannot describe the event callback");
    return cif;
}

// The references one callback was handed; given back wherever the pair ends, dispatched or
// dropped with its queued job.
class QueuedPair
{
public:
    QueuedPair(OpenDaqPtr runtime, void* sender, void* arguments)
        : m_runtime(std::move(runtime)), m_sender(sender), m_arguments(arguments)
    {}
    QueuedPair(QueuedPair&& other) noexcept
        : m_runtime(std::move(other.m_runtime)), m_sender(std::exchange(other.m_sender, nullptr)),
          m_arguments(std::exchange(other.m_arguments, nullptr))
    {}
    QueuedPair(const QueuedPair&) = delete;
    QueuedPair& operator=(const QueuedPair&) = delete;
    QueuedPair& operator=(QueuedPair&&) = delete;
    ~QueuedPair() { release(); }

    void* sender() const { return m_sender; }
    void* arguments() const { return m_arguments; }
    void release() noexcept
    {
        if (m_sender != nullptr)
            m_runtime->release(std::exchange(m_sender, nullptr));
        if (m_arguments != nullptr)
            m_runtime->release(std::exchange(m_arguments, nullptr));
    }

private:
    OpenDaqPtr m_runtime;
    void* m_sender;
    void* m_arguments;
};

} // namespace

namespace detail {

using Dispatch = std::function<void(void* sender, void* arguments)>;

// The native callback of one subscription and the receiver its calls are posted to, which
// lives in the subscribing thread.
class EventCallback
{
public:
    EventCallback(OpenDaqPtr runtime, Dispatch dispatch)
        : m_runtime(std::move(runtime)), m_dispatch(std::move(dispatch)),
          m_receiver(std::make_unique<QObject>())
    {
        ffi_cif& cif = callbackInterface();
        m_closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &m_code));
        if (m_closure == nullptr)
            throw std::bad_alloc();
        if (ffi_prep_closure_loc(m_closure, &cif, &EventCallback::call, this, m_code) != FFI_OK) {
            ffi_closure_free(m_closure);
            throw std::runtime_error("libffi cannot make the event callback");
        }
        ++liveCallbacks;
    }
    EventCallback(const EventCallback&) = delete;
    EventCallback& operator=(const EventCallback&) = delete;
    ~EventCallback()
    {
        // Jobs still queued go with the receiver, releasing their pairs.
        m_receiver.reset();
        if (m_handler != nullptr)
            m_runtime->release(m_handler);
        ffi_closure_free(m_closure);
        --liveCallbacks;
    }

    daqEventCall function() const { return reinterpret_cast<daqEventCall>(m_code); }

    // The callback's own reference to the handler object, which tells when openDAQ has let go.
    void holdHandler(void* handler)
    {
        m_runtime->bindings().daqBaseObject_addRef(handler);
        m_handler = handler;
    }

    // Later pairs are released undispatched.
    void close() { m_open = false; }

    // True once nothing can call the closure: openDAQ holds the handler no longer (the count
    // answers ours alone) and no dispatch is running. Gives the callback's reference back then.
    bool freeable()
    {
        if (m_dispatching > 0)
            return false;
        if (m_handler == nullptr)
            return true;
        auto& bindings = m_runtime->bindings();
        const int held = bindings.daqBaseObject_addRef(m_handler) - 1;
        bindings.daqBaseObject_releaseRef(m_handler);
        if (held > 1)
            return false;
        m_runtime->release(std::exchange(m_handler, nullptr));
        return true;
    }

private:
    // On openDAQ's thread: post the pair and return.
    static void call(ffi_cif*, void*, void** arguments, void* self)
    {
        auto* callback = static_cast<EventCallback*>(self);
        QueuedPair pair(callback->m_runtime, *static_cast<void**>(arguments[0]),
                        *static_cast<void**>(arguments[1]));
        QMetaObject::invokeMethod(
            callback->m_receiver.get(),
            [callback, pair = std::move(pair)]() mutable { callback->deliver(pair); },
            Qt::QueuedConnection);
    }

    // On the subscribing thread.
    void deliver(QueuedPair& pair)
    {
        if (!m_open)
            return;
        ++m_dispatching;
        try {
            m_dispatch(pair.sender(), pair.arguments());
            pair.release();
        } catch (const std::exception& error) {
            pair.release();
            reportDispatchError(error.what());
        } catch (...) {
            pair.release();
            reportDispatchError("unknown error");
        }
        --m_dispatching;
    }

    OpenDaqPtr m_runtime;
    Dispatch m_dispatch;
    std::unique_ptr<QObject> m_receiver;
    ffi_closure* m_closure = nullptr;
    void* m_code = nullptr;
    void* m_handler = nullptr;
    bool m_open = true;
    int m_dispatching = 0;
};

namespace {

// Callbacks of cancelled subscriptions, waiting until openDAQ lets go of their handlers.
struct RetiredCallbacks
{
    std::vector<std::unique_ptr<EventCallback>> callbacks;

    ~RetiredCallbacks()
    {
        reap();
        if (callbacks.empty())
            return;
        // The thread ends while openDAQ may still call these: keep them for the process.
        static std::mutex mutex;
        static std::vector<std::unique_ptr<EventCallback>> kept;
        const std::lock_guard lock(mutex);
        for (auto& callback : callbacks)
            kept.push_back(std::move(callback));
    }

    std::size_t reap()
    {
        std::erase_if(callbacks, [](const auto& callback) { return callback->freeable(); });
        return callbacks.size();
    }
};

thread_local RetiredCallbacks retired;

} // namespace

std::size_t liveEventCallbackCount()
{
    return liveCallbacks;
}

std::size_t reapEventCallbacks()
{
    return retired.reap();
}

namespace {

DaqEventSubscriptionPtr subscribeWithListener(std::shared_ptr<GenericDaqObject> event,
                                              const OpenDaqPtr& runtime, Dispatch dispatch)
{
    reapEventCallbacks();
    auto& bindings = runtime->bindings();
    try {
        auto callback = std::make_unique<EventCallback>(runtime, std::move(dispatch));
        Reference created = obtain<daqEventHandler>(
            *runtime, "daqEventHandler_createEventHandler", [&](daqEventHandler** cell) {
                return bindings.daqEventHandler_createEventHandler(cell, callback->function());
            });
        auto handler = fromHandle<GenericDaqObject>(created.take(), runtime);
        callback->holdHandler(handler->handle());
        check(bindings.daqEvent_addHandler(event->as<daqEvent>(), handler->as<daqEventHandler>()),
              "daqEvent_addHandler");
        return std::make_unique<DaqEventSubscription>(std::move(event), std::move(handler),
                                                      std::move(callback));
    } catch (...) {
        event->dispose();
        throw;
    }
}

} // namespace
} // namespace detail

// ---- Subscriptions -------------------------------------------------------------------------

DaqEventSubscription::DaqEventSubscription(std::shared_ptr<GenericDaqObject> event,
                                           std::shared_ptr<GenericDaqObject> handler,
                                           std::unique_ptr<detail::EventCallback> callback)
    : m_event(std::move(event)), m_handler(std::move(handler)), m_callback(std::move(callback))
{}

DaqEventSubscription::~DaqEventSubscription()
{
    cancel();
}

void DaqEventSubscription::cancel() noexcept
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (!m_event->disposed() && !m_handler->disposed()) {
        try {
            m_event->runtime()->bindings().daqEvent_removeHandler(m_event->as<daqEvent>(),
                                                                  m_handler->as<daqEventHandler>());
        } catch (...) {
            // A missing symbol: the handler stays, its callback closed below.
        }
    }
    m_handler->dispose();
    m_callback->close();
    m_event->dispose();
    detail::retired.callbacks.push_back(std::move(m_callback));
    detail::reapEventCallbacks();
}

DaqEventSubscriptionPtr subscribeCoreEvent(const Context& context, CoreEventHandler handler)
{
    context.checkAlive();
    const OpenDaqPtr& runtime = context.runtime();
    auto& bindings = runtime->bindings();
    Reference event = obtain<daqEvent>(*runtime, "daqContext_getOnCoreEvent", [&](daqEvent** cell) {
        return bindings.daqContext_getOnCoreEvent(context.as<daqContext>(), cell);
    });
    auto wrapper = fromHandle<GenericDaqObject>(event.take(), runtime);
    return detail::subscribeWithListener(
        std::move(wrapper), runtime,
        [runtime, handler = std::move(handler)](void* sender, void* arguments) {
            if (arguments != nullptr)
                handler(decodeCoreEvent(arguments, sender, runtime));
        });
}

DaqEventSubscriptionPtr subscribeOnPropertyValueWrite(const PropertyObject& object,
                                                      const QString& propertyName,
                                                      PropertyValueEventHandler handler)
{
    object.checkAlive();
    const OpenDaqPtr& runtime = object.runtime();
    auto& bindings = runtime->bindings();
    const Reference name(*runtime, toDaq(propertyName, runtime));
    Reference event = obtain<daqEvent>(
        *runtime, "daqPropertyObject_getOnPropertyValueWrite", [&](daqEvent** cell) {
            return bindings.daqPropertyObject_getOnPropertyValueWrite(
                object.as<daqPropertyObject>(), name.as<daqString>(), cell);
        });
    auto wrapper = fromHandle<GenericDaqObject>(event.take(), runtime);
    return detail::subscribeWithListener(
        std::move(wrapper), runtime,
        [runtime, handler = std::move(handler)](void*, void* arguments) {
            if (arguments != nullptr)
                handler(decodePropertyValueEventArgs(arguments, runtime));
        });
}

void setEventErrorReporter(EventErrorReporter reporter)
{
    errorReporter() = std::move(reporter);
}

} // namespace opendaq
