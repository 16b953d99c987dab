/*
 * Brings an engine up and carries native events to it. A C callback wraps its two pointers in an
 * owning holder and posts them to the worker's loop, where the handler is called on whichever
 * engine is registered by then. The constructor registers that route, then creates the native
 * instance and copies the returned context into a block that outlives the engine. The factories
 * wrap construction, start the engine and run an optional hook, which the probe uses to learn
 * which engine to question. The route variables are shared between threads under routeMutex.
 */
#include "engine/opendaq.h"
#include "quorvanem/bridge/detail/worker_loop.h"

#include <QDebug>
#include <cstring>
#include <mutex>
#include <quorvanem/common/async.h>
#include <utility>
#include <vector>

namespace bridge {

namespace {

// The native callbacks carry no user data, so they find the engine here. One
// engine per process; it registers itself before create_instance, so events
// raised during that call are queued too.
std::mutex routeMutex;
detail::WorkerLoop* routeLoop = nullptr;
OpenDAQ* routeEngine = nullptr;
using ReleaseReferences = decltype(&::handle_core_event);
// Unlike the loop and engine pointers, this stays set when the route ends, so a holder made for a
// later event can still release its references.
ReleaseReferences routeRelease = nullptr;

// The lock covers the read alone. Were it held while a handler ran, a native event raised during
// that handler would block on the same mutex in postNativeEvent. The pointer does not keep the
// engine alive, so the engine must not be destroyed elsewhere while a handler uses it.
OpenDAQ* routedEngine()
{
    const std::lock_guard lock(routeMutex);
    return routeEngine;
}

using NativeHandler = void (OpenDAQ::*)(void* sender, void* arguments);

// The references the plug-in handed over with one event: given to the handler, or released
// when the event is never handled (the engine gone, or the loop closed before it ran).
struct NativeEventReferences
{
    void* sender = nullptr;
    void* arguments = nullptr;
    ReleaseReferences release = nullptr;

    NativeEventReferences(void* givenSender, void* givenArguments, ReleaseReferences releaser)
        : sender(givenSender), arguments(givenArguments), release(releaser)
    {}
    // A copy would release the same pair a second time, so the posted task shares one holder
    // through a shared_ptr.
    NativeEventReferences(const NativeEventReferences&) = delete;
    NativeEventReferences& operator=(const NativeEventReferences&) = delete;
    ~NativeEventReferences()
    {
        if (release != nullptr && (sender != nullptr || arguments != nullptr))
            release(nullptr, sender, arguments, nullptr);
    }
};

// Posts the pair to the worker's loop; never calls the plug-in there. The handler
// runs later on the worker, when the engine still exists.
void postNativeEvent(const char* what, void* sender, void* arguments, NativeHandler handler)
{
    try {
        // Held through deliver, so the route cannot be cleared between the null check and the
        // post. The task takes this mutex too, so deliver must queue it and not run it inline.
        const std::lock_guard lock(routeMutex);
        auto references = std::make_shared<NativeEventReferences>(sender, arguments, routeRelease);
        if (routeLoop == nullptr)
            return;
        routeLoop->deliver(what, [references, handler] {
            OpenDAQ* engine = routedEngine();
            if (engine == nullptr)
                return;
            // Emptying the holder before the call passes ownership to the handler: even if the
            // handler throws, the destructor finds two nulls and releases nothing.
            void* const givenSender = std::exchange(references->sender, nullptr);
            void* const givenArguments = std::exchange(references->arguments, nullptr);
            (engine->*handler)(givenSender, givenArguments);
        });
    } catch (...) {
        // Nothing may cross back into native code.
    }
}

extern "C" {

static void quorvanemCoreEvent(void* sender, void* arguments)
{
    postNativeEvent("handling a core event", sender, arguments, &OpenDAQ::_onCallback);
}

static void quorvanemDeviceEvent(void* sender, void* arguments)
{
    postNativeEvent("handling a device event", sender, arguments, &OpenDAQ::_onDeviceCallback);
}

} // extern "C"

std::shared_ptr<void> routeEventsTo(detail::WorkerLoop& loop, OpenDAQ& engine,
                                    ReleaseReferences release)
{
    {
        const std::lock_guard lock(routeMutex);
        routeLoop = &loop;
        routeEngine = &engine;
        routeRelease = release;
    }
    return std::shared_ptr<void>(&engine, [](void* registered) {
        const std::lock_guard lock(routeMutex);
        // An old token leaves a newer route alone: register A, then B, then drop A's token, and
        // routeEngine is B, so nothing is cleared.
        if (routeEngine == registered) {
            routeEngine = nullptr;
            routeLoop = nullptr;
        }
    });
}

// The context blocks stay reachable and are never released: the plug-in and
// the openDAQ instance use them for the whole run.
AppContext* newContextBlockForTheRun()
{
    static std::mutex mutex;
    // Allocated with new and not deleted, so no static destructor frees the blocks at exit. It
    // stores pointers, so growth leaves addresses already handed out unchanged.
    static auto* kept = new std::vector<std::unique_ptr<AppContext>>();
    const std::lock_guard lock(mutex);
    auto block = std::make_unique<AppContext>();
    // A zeroed block has a null instance, which instanceRule refuses until the constructor copies
    // the created context in.
    std::memset(static_cast<void*>(block.get()), 0, sizeof(AppContext));
    kept->push_back(std::move(block));
    return kept->back().get();
}

std::shared_ptr<common::Clock> systemClock()
{
    return std::shared_ptr<common::Clock>(&common::SystemClock::instance(), [](common::Clock*) {});
}

} // namespace

OpenDAQ::OpenDAQ(detail::WorkerLoop& loop, native::SymbolLookup library, const QString& libraryPath,
                 const QString& documentsPath, const QString& uniqueId,
                 std::shared_ptr<common::Clock> clock)
    : m_loop(loop), m_clock(clock ? std::move(clock) : systemClock())
{
    startTimer();
    try {
        m_bindings = std::make_unique<native::NativeOpenDAQSupportAppBindings>(std::move(library));
        m_libraryPath = libraryPath;
        m_appDocumentsPath = documentsPath;
        const native::NativeText libraryText(libraryPath);
        const native::NativeText documentsText(documentsPath);
        const native::NativeText uniqueIdText(uniqueId);
        m_context = newContextBlockForTheRun();
        ReleaseReferences release = nullptr;
        try {
            release = m_bindings->referenceReleaser();
        } catch (const native::SymbolLookupError&) {
            // A library without it: events left unhandled keep their references.
        }
        // If create_instance throws, the unwinding constructor destroys this member, and the route
        // is cleared with it.
        m_eventRoute = routeEventsTo(m_loop, *this, release);
        const AppContext created = m_bindings->create_instance(
            libraryText.get(), documentsText.get(), &quorvanemCoreEvent, uniqueIdText.get());
        std::memcpy(static_cast<void*>(m_context), &created, sizeof(AppContext));
    } catch (...) {
        qDebug().noquote() << "Error " + QString::fromStdString(
                                             common::describeException(std::current_exception()));
        throw;
    }
}

OpenDAQ::~OpenDAQ() = default;

native::SymbolLookup OpenDAQ::_openPlatformLibrary(const std::string& fileName)
{
    return native::openPlatformLibrary(fileName.c_str());
}

CoreEventCallback OpenDAQ::_deviceCoreEvents()
{
    return &quorvanemDeviceEvent;
}

// Guards the calls into the plug-in: nullopt means go on, a value is the failure to return as it
// stands. Null is ruled out before is_assigned is asked about the instance.
std::optional<OpenDAQResult> OpenDAQ::instanceRule()
{
    void* instance = m_context == nullptr ? nullptr : m_context->instance;
    if (instance == nullptr || !m_bindings->is_assigned(instance))
        return OpenDAQResult::failure(std::make_shared<OpenDAQInstanceNotAssignedException>());
    return std::nullopt;
}

QString OpenDAQ::text(const F_String& record)
{
    return native::fStringToString(*m_bindings, &record);
}

void OpenDAQ::startTimer()
{
    m_timerRunning = true;
    armTick();
}

void OpenDAQ::armTick()
{
    // Each tick arms its successor before doing its work, so a failing debounceTick does not end
    // the chain.
    m_debounceTimer = m_clock->startTimer(debounceInterval, [this] {
        if (!m_timerRunning)
            return;
        armTick();
        m_loop.runGuarded("in the debounce tick", [this] { debounceTick(); });
    });
}

void OpenDAQ::stopTimer()
{
    // Cleared before the handle is dropped, so a callback that still runs returns without arming
    // another tick.
    m_timerRunning = false;
    m_debounceTimer.reset();
}

OpenDAQResult OpenDAQ::setConnectionTimeouts(qint64 configTimeoutMs, qint64 inactivityTimeoutMs)
{
    if (auto refused = instanceRule())
        return *refused;
    m_bindings->set_connection_timeouts(m_context, configTimeoutMs, inactivityTimeoutMs);
    return OpenDAQResult::success(true);
}

EngineFactory openDAQEngineFactory(EngineOptions options)
{
    return [options = std::move(options)](detail::WorkerLoop& loop, const QString& libraryPath,
                                          const QString& documentsPath,
                                          const QString& uniqueId) -> std::unique_ptr<Engine> {
        auto library = OpenDAQ::_openPlatformLibrary(options.libraryName);
        auto engine = std::make_unique<OpenDAQ>(loop, std::move(library), libraryPath,
                                                documentsPath, uniqueId, options.clock);
        engine->setMirrorDelays(options.mirrorDelay, options.mirrorDelay);
        engine->startSdkRoad();
        if (options.onStarted)
            options.onStarted(*engine);
        return engine;
    };
}

EngineFactory openDAQEngineFactory()
{
    return openDAQEngineFactory(EngineOptions{});
}

EngineFactory openDAQEngineFactory(std::shared_ptr<EngineRestProbe> probe)
{
    EngineOptions options;
    options.onStarted = [probe = std::move(probe)](OpenDAQ& engine) {
        const std::lock_guard lock(probe->m_mutex);
        probe->m_engine = &engine;
    };
    return openDAQEngineFactory(std::move(options));
}

bool EngineRestProbe::engineRests() const
{
    // Not held across the blocking call: the worker takes the lock when an engine starts.
    QPointer<QObject> running;
    {
        const std::lock_guard lock(m_mutex);
        running = m_engine;
    }
    auto* engine = static_cast<OpenDAQ*>(running.data());
    if (engine == nullptr)
        return false;
    bool rests = false;
    // Waits for the engine's thread, so calling this from that same thread would deadlock.
    QMetaObject::invokeMethod(
        engine, [&] { rests = engine->restsAfterCoreEvents(); }, Qt::BlockingQueuedConnection);
    return rests;
}

} // namespace bridge
