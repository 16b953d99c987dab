/*
 * Answers the requests handed to the worker by calling the engine, and posts the engine's events
 * back through the loop. handle deals with engine creation, shutdown and property subscriptions
 * itself; the rest goes to the OpenDAQ engine, two component walks as awaited tasks and the others
 * through a table of plain calls. The engine exists only after a nativeLibPath request. Until then
 * table commands get an empty reply, while subscriptions are counted and stored, to be registered
 * once the engine is there. The callbacks given to the engine refer to the loop or the dispatcher
 * without owning them, so both must outlive the engine's use of them.
 */
#include "quorvanem/bridge/dispatcher.h"

#include "engine/opendaq.h"
#include "quorvanem/bridge/opendaq_result.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QStringList>
#include <stdexcept>
#include <utility>
#include <vector>

namespace bridge {

namespace {

// "/dev" and "Gain" give "/dev::Gain". Subscribing, unsubscribing and the engine's removal event
// must all build the key here, or they would miss each other's entries.
QString forwarderKey(const QString& globalId, const QString& propertyPath)
{
    return globalId + QStringLiteral("::") + propertyPath;
}

// The mirror's three own events, posted as they are.
void connectMirrorSlots(OpenDAQ& engine, detail::WorkerLoop& loop)
{
    // The three lambdas hold a reference to the loop, not to the dispatcher; the loop must live as
    // long as the engine may call them.
    engine.onCoreAttributeChanged = [&loop](const AttributeChangeEvent& event) {
        loop.postCoreAttributeChanged(event);
    };
    engine.onCorePropertyValueChanged = [&loop](const PropertyWriteEvent& event) {
        loop.postCorePropertyValueChanged(event);
    };
    engine.onCoreComponentStructureChanged = [&loop](const ComponentStructureChangeEvent& event) {
        loop.postCoreComponentStructureChanged(event);
    };
}

// Commands whose arguments are read and type-tested even without an engine.
struct ArgumentsRow
{
    IsolateCommand command;
    // Expected types by position; they must agree with what the command's row in engineRows reads.
    std::vector<QMetaType> types;
};

const std::vector<ArgumentsRow>& argumentsReadWithoutEngine()
{
    static const std::vector<ArgumentsRow> rows = {
        {IsolateCommand::discovery, {QMetaType::fromType<bool>()}},
        {IsolateCommand::disconnect, {QMetaType::fromType<QString>(), QMetaType::fromType<bool>()}},
        {IsolateCommand::connect,
         {QMetaType::fromType<QString>(), QMetaType::fromType<ClientType>(),
          QMetaType::fromType<bool>()}},
    };
    return rows;
}

// Does nothing for a command without a row. handle calls it before it tests for an engine, so the
// arguments of the listed commands are tested even where the reply will be empty.
void checkArgumentsWithoutEngine(const detail::Request& request)
{
    for (const auto& row : argumentsReadWithoutEngine()) {
        if (row.command == request.command())
            request.checkArguments(row.types);
    }
}

// One engine operation per command: its arguments by position and exact type.
struct EngineCall
{
    // The three references are borrowed for the length of one row call. A row that hands out a
    // callback must not capture the EngineCall itself.
    OpenDAQ& engine;
    const detail::Request& request;
    detail::WorkerLoop& loop;

    template <typename T>
    T at(qsizetype position) const
    {
        return request.argument<T>(position);
    }
};

using EngineRow = OpenDAQResult (*)(const EngineCall& call);

// The request carries the client type second and the flag third, while the engine takes them in
// the opposite order after its callbacks.
OpenDAQResult connectRow(const EngineCall& call)
{
    // A plain pointer to the loop is captured because `call` refers to a temporary made in handle;
    // a callback kept by the engine would otherwise outlive it.
    auto* loop = &call.loop;
    return call.engine.connect(
        call.at<QString>(0),
        [loop](const QString& componentId, const QString& attribute, const QString& value) {
            loop->postAttributeChanged(componentId, attribute, value);
        },
        [loop](const DeviceStructure& structure) { loop->postTreeChanged(structure); },
        [loop](const DeviceStatusEvent& event) {
            // Status events not marked valid end here and don't reach the UI side.
            if (event.valid)
                loop->postDeviceStatusChanged(event);
        },
        call.at<bool>(2), call.at<ClientType>(1));
}

// Built once, on the first call. The lambdas capture nothing, so they convert to plain function
// pointers. If a command were listed twice, the map would silently keep the first row.
// getComponent and searchComponents have no row because their results must be awaited, which a row
// can't do.
const std::map<IsolateCommand, EngineRow>& engineRows()
{
    using C = IsolateCommand;
    static const std::map<IsolateCommand, EngineRow> rows = {
        {C::discovery,
         [](const EngineCall& c) {
             return c.engine.discovery(c.at<bool>(0));
         }},
        {C::disconnect,
         [](const EngineCall& c) {
             return c.engine.disconnect(c.at<QString>(0), c.at<bool>(1));
         }},
        {C::connect, &connectRow},
        {C::fetchData,
         [](const EngineCall& c) {
             return c.engine.fetchData(c.at<QStringList>(0));
         }},
        {C::getDevicesLocked,
         [](const EngineCall& c) {
             return c.engine.getDevicesLocked();
         }},
        {C::saveConfiguration,
         [](const EngineCall& c) {
             return c.engine.saveConfiguration(c.at<QString>(0));
         }},
        {C::loadConfiguration,
         [](const EngineCall& c) {
             return c.engine.loadConfiguration(c.at<QString>(0), c.at<QString>(1));
         }},
        {C::getAppDocumentsPath,
         [](const EngineCall& c) {
             // This engine call gives a bare value, not an OpenDAQResult, so the row wraps it as a
             // success.
             return OpenDAQResult::success(c.engine.appDocumentsPath());
         }},
        {C::getDeviceLogFileInfos,
         [](const EngineCall& c) {
             return c.engine.getDeviceLogFileInfos(c.at<QString>(0));
         }},
        {C::getDeviceLog,
         [](const EngineCall& c) {
             // Integers are read as qint64 throughout the table. As the exact type counts, the
             // sender has to post qint64 values, not int.
             return c.engine.getDeviceLog(c.at<QString>(0), c.at<QString>(1), c.at<qint64>(2),
                                          c.at<qint64>(3));
         }},
        {C::getCurrentConfiguration,
         [](const EngineCall& c) {
             return c.engine.getCurrentConfiguration(c.at<QString>(0));
         }},
        {C::disconnectSubdevice,
         [](const EngineCall& c) {
             return c.engine.disconnectSubdevice(c.at<QString>(0), c.at<QString>(1));
         }},
        {C::connectSubdevice,
         [](const EngineCall& c) {
             // The client type comes third here, whereas the connect command carries it second.
             return c.engine.connectSubdevice(c.at<QString>(0), c.at<QString>(1),
                                              c.at<ClientType>(2));
         }},
        {C::deviceDiscovery,
         [](const EngineCall& c) {
             return c.engine.deviceDiscovery(c.at<QString>(0), c.at<bool>(1));
         }},
        {C::saveInstanceConfiguration,
         [](const EngineCall& c) {
             return c.engine.saveInstanceConfiguration();
         }},
        {C::loadInstanceConfiguration,
         [](const EngineCall& c) {
             return c.engine.loadInstanceConfiguration(c.at<QString>(0));
         }},
        {C::createMultidevice,
         [](const EngineCall& c) {
             return c.engine.createMultidevice(c.at<QString>(0), c.at<QStringList>(1),
                                               c.at<ClientType>(2));
         }},
        {C::updateMultidevice,
         [](const EngineCall& c) {
             return c.engine.updateMultidevice(c.at<QString>(0), c.at<QStringList>(1),
                                               c.at<ClientType>(2));
         }},
        {C::deleteMultidevice,
         [](const EngineCall& c) {
             return c.engine.deleteMultidevice(c.at<QString>(0));
         }},
        {C::getGroupDeviceInfo,
         [](const EngineCall& c) {
             return c.engine.getGroupDeviceInfo();
         }},
        {C::setDeviceLock,
         [](const EngineCall& c) {
             return c.engine.setDeviceLock(c.at<QString>(0), c.at<bool>(1));
         }},
        {C::setConnectionTimeouts,
         [](const EngineCall& c) {
             return c.engine.setConnectionTimeouts(c.at<qint64>(0), c.at<qint64>(1));
         }},
        // Component trees, tags, channel signals and device information.
        {C::getStatusSubtree,
         [](const EngineCall& c) {
             return c.engine.getStatusSubtree(c.at<QString>(0));
         }},
        {C::getDeviceInfo,
         [](const EngineCall& c) {
             return c.engine.getDeviceInfo(c.at<QString>(0));
         }},
        {C::getInstanceChannelsTags,
         [](const EngineCall& c) {
             return c.engine.getInstanceChannelsTags();
         }},
        {C::getInstanceTagChannels,
         [](const EngineCall& c) {
             return c.engine.getInstanceTagChannels(c.at<QString>(0));
         }},
        {C::getChannelSignals,
         [](const EngineCall& c) {
             return c.engine.getChannelSignals(c.at<QString>(0));
         }},
        // Writes, calls, function blocks, input ports and acquisition.
        {C::setProperty,
         [](const EngineCall& c) {
             // All three arguments are texts, so two swapped ones would compile and pass the type
             // test. The order must match the sender's; the same goes for the attribute and call
             // rows below.
             return c.engine.setProperty(c.at<QString>(0), c.at<QString>(1), c.at<QString>(2));
         }},
        {C::setAttribute,
         [](const EngineCall& c) {
             return c.engine.setAttribute(c.at<QString>(0), c.at<QString>(1), c.at<QString>(2));
         }},
        {C::runFunction,
         [](const EngineCall& c) {
             return c.engine.runFunction(c.at<QString>(0), c.at<QString>(1), c.at<QString>(2));
         }},
        {C::runProcedure,
         [](const EngineCall& c) {
             return c.engine.runProcedure(c.at<QString>(0), c.at<QString>(1), c.at<QString>(2));
         }},
        {C::componentBeginUpdate,
         [](const EngineCall& c) {
             return c.engine.componentBeginUpdate(c.at<QString>(0));
         }},
        {C::componentEndUpdate,
         [](const EngineCall& c) {
             return c.engine.componentEndUpdate(c.at<QString>(0));
         }},
        {C::addFunctionBlock,
         [](const EngineCall& c) {
             return c.engine.addFunctionBlock(c.at<QString>(0), c.at<QString>(1));
         }},
        {C::removeFunctionBlock,
         [](const EngineCall& c) {
             return c.engine.removeFunctionBlock(c.at<QString>(0), c.at<QString>(1));
         }},
        {C::getAvailableFunctionBlockTypes,
         [](const EngineCall& c) {
             return c.engine.getAvailableFunctionBlockTypes(c.at<QString>(0));
         }},
        {C::assignInputPort,
         [](const EngineCall& c) {
             // The integer comes before the texts here and in removeInputPort, unlike most rows,
             // which start with an id.
             return c.engine.assignInputPort(c.at<qint64>(0), c.at<QString>(1), c.at<QString>(2));
         }},
        {C::removeInputPort,
         [](const EngineCall& c) {
             return c.engine.removeInputPort(c.at<qint64>(0), c.at<QString>(1));
         }},
        {C::start,
         [](const EngineCall& c) {
             return c.engine.start(c.at<QString>(0));
         }},
        {C::stop,
         [](const EngineCall& c) {
             return c.engine.stop(c.at<QString>(0));
         }},
        // Storing and XCP status.
        {C::getStoringStatus,
         [](const EngineCall& c) {
             return c.engine.getStoringStatus(c.at<QString>(0));
         }},
        {C::getDeviceStoringFunctionBlockIdList,
         [](const EngineCall& c) {
             return c.engine.getDeviceStoringFunctionBlockIdList(c.at<QString>(0));
         }},
        {C::getDeviceXcpFunctionBlockIdList,
         [](const EngineCall& c) {
             return c.engine.getDeviceXcpFunctionBlockIdList(c.at<QString>(0));
         }},
        {C::getXcpStatus,
         [](const EngineCall& c) {
             return c.engine.getXcpStatus(c.at<QString>(0));
         }},
        {C::getXcpStatusList,
         [](const EngineCall& c) {
             // Takes the ordered id set as one argument of its own meta type; a QStringList with
             // the same ids is a different type.
             return c.engine.getXcpStoringStatusList(c.at<FunctionBlockIdSet>(0));
         }},
        // Signal catalogue and latest values; getSignals tests its list and passes nothing on.
        {C::getSignals,
         [](const EngineCall& c) {
             (void)c.at<QStringList>(0);
             return c.engine.getSignals();
         }},
        {C::getMultipleLatestSignalValue,
         [](const EngineCall& c) {
             return c.engine.getMultipleLatestSignalValue(c.at<QStringList>(0));
         }},
        {C::getFunctionBlockRecursiveSignalLatestValues,
         [](const EngineCall& c) {
             return c.engine.getFunctionBlockRecursiveSignalLatestValues(c.at<QString>(0));
         }},
        // Device structure, operation modes, callables and display paths.
        {C::getDeviceChannelsAndFunctionBlocks,
         [](const EngineCall& c) {
             return c.engine.getDeviceChannelsAndFunctionBlocks(c.at<QString>(0));
         }},
        {C::getDeviceOperationMode,
         [](const EngineCall& c) {
             return c.engine.getDeviceOperationMode(c.at<QString>(0));
         }},
        {C::changeDeviceOperationMode,
         [](const EngineCall& c) {
             return c.engine.changeDeviceOperationMode(c.at<QString>(0), c.at<OperationMode>(1));
         }},
        {C::getComponentPath,
         [](const EngineCall& c) {
             return c.engine.getComponentDisplayPath(c.at<QString>(0));
         }},
        {C::isComponentChainVisible,
         [](const EngineCall& c) {
             return c.engine.isComponentChainVisible(c.at<QString>(0));
         }},
        {C::getCallableArguments,
         [](const EngineCall& c) {
             return c.engine.getCallableArguments(c.at<QString>(0), c.at<QString>(1));
         }},
        {C::callProperty,
         [](const EngineCall& c) {
             // The call's own arguments travel as one nested list in the third position, so their
             // number may vary while the request keeps three arguments.
             return c.engine.callProperty(c.at<QString>(0), c.at<QString>(1),
                                          c.at<QVariantList>(2));
         }},
        {C::getAvailableSignalIdsForFunctionBlock,
         [](const EngineCall& c) {
             return c.engine.getAvailableSignalIdsForFunctionBlock(
                 c.at<QString>(0), c.at<qint64>(1), c.at<QStringList>(2));
         }},
    };
    return rows;
}

} // namespace

// Keeps a reference to the loop and makes no engine yet; that waits for the request that brings
// the paths.
Dispatcher::Dispatcher(detail::WorkerLoop& loop, EngineFactory makeEngine)
    : m_loop(loop), m_makeEngine(std::move(makeEngine))
{}

Dispatcher::~Dispatcher() = default;

detail::WorkerLoop::HandlerFactory Dispatcher::factory(EngineFactory makeEngine)
{
    // The factory function is copied, not moved, into the dispatcher, so the returned function
    // stays usable for a further call.
    return [makeEngine = std::move(makeEngine)](detail::WorkerLoop& loop) {
        return std::make_unique<Dispatcher>(loop, makeEngine);
    };
}

// The order of the tests matters: unhandled commands are refused first, then come the commands
// that work without an engine, then the argument test, and only then the engine test. Errors are
// thrown out of the task unless a step turns them into a reply. The request is held by reference
// and answered after the awaits, so the caller must keep it alive until the task ends.
QCoro::Task<> Dispatcher::handle(detail::Request& request)
{
    const auto command = request.command();
    if (isUnhandledCommand(command)) {
        request.reply(OpenDAQResult::generalFailure(commandText(command) +
                                                    " is not handled by the worker isolate"));
        co_return;
    }
    // These four must be taken before the engine test below: the first creates the engine, and the
    // others have work to do without one.
    switch (command) {
    case IsolateCommand::nativeLibPath:
        createEngine(request);
        co_return;
    case IsolateCommand::shutdown:
        // No reply is sent from here; shutdown is not even given the request.
        shutdown();
        co_return;
    case IsolateCommand::subscribePropertyWrite:
        subscribePropertyWrite(request);
        co_return;
    case IsolateCommand::unsubscribePropertyWrite:
        unsubscribePropertyWrite(request);
        co_return;
    default:
        break;
    }

    checkArgumentsWithoutEngine(request);
    if (!m_engine) {
        // An empty reply is not a failure: it tells the sender that there is no engine yet, so it
        // can be told apart from an engine error.
        request.reply(std::nullopt);
        co_return;
    }
    // Null when the engine is of another class. Such an engine still serves creation, shutdown and
    // subscriptions through its base interface, but every command that gets this far ends in the
    // logic_error below.
    auto* engine = dynamic_cast<OpenDAQ*>(m_engine.get());
    // The two walks run as tasks; other requests are handled while they yield.
    if (engine != nullptr && command == IsolateCommand::getComponent) {
        // Copied into a local, which lives in the coroutine's frame, so the text stays valid while
        // the walk is suspended.
        const QString globalId = request.argument<QString>(0);
        auto result = co_await engine->getComponent(globalId);
        request.reply(std::move(result));
        co_return;
    }
    if (engine != nullptr && command == IsolateCommand::searchComponents) {
        const QString query = request.argument<QString>(0);
        const bool includeProperties = request.argument<bool>(1);
        auto result = co_await engine->searchComponents(query, includeProperties);
        request.reply(std::move(result));
        co_return;
    }
    const auto& rows = engineRows();
    const auto row = rows.find(command);
    // The other commands' rows join with the operations they call.
    if (row == rows.end() || engine == nullptr)
        throw std::logic_error("the engine has no operation for this command");
    // The row runs to its end before the reply goes out, so a long engine call holds up the
    // requests behind it. The temporary EngineCall lives just as long.
    request.reply(row->second(EngineCall{*engine, request, m_loop}));
}

// The callbacks are set before the engine is stored, the stored subscriptions are registered after
// that, and the reply comes last. When the sender sees the success, each earlier subscription
// therefore has its listener or has been announced as removed. If no engine can be made, the
// exception leaves before m_engine is touched.
void Dispatcher::createEngine(detail::Request& request)
{
    const auto libraryPath = request.argument<QString>(0);
    const auto documentsPath = request.argument<QString>(1);
    const auto uniqueId = request.argument<QString>(2);
    // An empty std::function would throw std::bad_function_call when called; this test gives a
    // message that says what is missing.
    if (!m_makeEngine)
        throw std::runtime_error("no engine is built into this worker");
    auto engine = m_makeEngine(m_loop, libraryPath, documentsPath, uniqueId);
    if (!engine)
        throw std::runtime_error("the engine could not be created");

    // The entry goes whatever its count is, since the engine's one listener served all its
    // subscribers. A later subscribe starts again at count 1 with a new listener, and a late
    // unsubscribe finds nothing and still succeeds.
    engine->onPropertyWriteRemoved = [this](const QString& globalId, const QString& propertyPath) {
        m_forwarders.erase(forwarderKey(globalId, propertyPath));
        m_loop.postPropertyWriteRemoved(globalId, propertyPath);
    };
    engine->onCoreComponentRemoved = [this](const QString& globalId) {
        m_loop.postCoreComponentRemoved(globalId);
    };
    // The three mirror events are members of OpenDAQ, not of the base interface, so another engine
    // class simply goes without them.
    if (auto* daq = dynamic_cast<OpenDAQ*>(engine.get()))
        connectMirrorSlots(*daq, m_loop);
    // Must come before the next call, which registers the listeners through m_engine.
    m_engine = std::move(engine);
    registerStoredForwarders();
    request.reply(OpenDAQResult::success(true));
}

// Stops the engine's timer before the inbox closes. The engine is not destroyed here, and without
// one only the inbox is closed.
void Dispatcher::shutdown()
{
    if (m_engine)
        m_engine->stopTimer();
    m_loop.closeInbox();
}

// Subscriptions made before the engine existed are only counted; they get
// their one listener here, or are announced as removed when that fails.
void Dispatcher::registerStoredForwarders()
{
    // The loop header has no step: the success path increments the iterator and the failure path
    // takes the one erase returns, because an erased iterator must not be advanced.
    for (auto entry = m_forwarders.begin(); entry != m_forwarders.end();) {
        auto& forwarder = entry->second;
        // Each entry has its own try, so one subscription that can't be registered neither stops
        // the others nor makes the engine's creation fail.
        try {
            m_engine->addPropertyWriteListener(forwarder.globalId, forwarder.propertyPath,
                                               forwarder.listener);
            ++entry;
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Error subscribing to writes of %1: %2")
                                      .arg(entry->first,
                                           QString::fromStdString(common::describeException(
                                               std::current_exception())));
            // `forwarder` refers into the map entry, so both texts are copied before erase
            // destroys it; the event posted afterwards still needs them.
            const auto globalId = forwarder.globalId;
            const auto propertyPath = forwarder.propertyPath;
            entry = m_forwarders.erase(entry);
            m_loop.postPropertyWriteRemoved(globalId, propertyPath);
        }
    }
}

// The listener is a shared pointer so that the same object can be handed to the engine again for
// removal. It captures the loop and copies of both texts, so it doesn't depend on the map entry.
// fromVariant makes the value sendable: an int 5, for example, goes out as a 64-bit 5.
PropertyWriteListener Dispatcher::makeForward(const QString& globalId, const QString& propertyPath)
{
    auto* loop = &m_loop;
    return std::make_shared<const std::function<void(const QVariant&)>>(
        [loop, globalId, propertyPath](const QVariant& value) {
            loop->postPropertyWrite(PropertyWriteEvent{globalId, propertyPath, fromVariant(value)});
        });
}

// The engine gets one listener per property, however many subscribers there are. Two subscriptions
// to "/dev::Gain" register once and leave count 2; the first unsubscribe lowers it to 1, the
// second removes the listener.
void Dispatcher::subscribePropertyWrite(detail::Request& request)
{
    const auto globalId = request.argument<QString>(0);
    const auto propertyPath = request.argument<QString>(1);
    const auto key = forwarderKey(globalId, propertyPath);
    if (auto found = m_forwarders.find(key); found != m_forwarders.end()) {
        ++found->second.count;
        request.reply(OpenDAQResult::success(true));
        return;
    }
    auto listener = makeForward(globalId, propertyPath);
    // Without an engine the subscription is stored and reported as a success; a failure to
    // register it later arrives as a removal event, not as a reply.
    if (m_engine) {
        try {
            // Called before the entry is stored, so a failure leaves no entry and the next
            // subscribe tries the engine again instead of raising a count.
            m_engine->addPropertyWriteListener(globalId, propertyPath, listener);
        } catch (...) {
            request.reply(OpenDAQResult::generalFailure(
                "Could not subscribe to writes of " + key.toStdString() + ": " +
                common::describeException(std::current_exception())));
            return;
        }
    }
    // The listener is moved from here, so this has to follow the engine call that uses it.
    m_forwarders.emplace(
        key, detail::PropertyWriteForwarder{std::move(listener), 1, globalId, propertyPath});
    request.reply(OpenDAQResult::success(true));
}

// Undoes one subscription. An unknown property, for instance one the engine has already removed,
// is not an error and gets the same success reply.
void Dispatcher::unsubscribePropertyWrite(detail::Request& request)
{
    const auto globalId = request.argument<QString>(0);
    const auto propertyPath = request.argument<QString>(1);
    if (auto found = m_forwarders.find(forwarderKey(globalId, propertyPath));
        found != m_forwarders.end()) {
        if (found->second.count == 1) {
            // Keeps the listener alive past the erase, which destroys the entry's own pointer; the
            // engine needs this very object to find what to remove.
            const auto listener = found->second.listener;
            m_forwarders.erase(found);
            if (m_engine)
                m_engine->removePropertyWriteListener(globalId, propertyPath, listener);
        } else {
            --found->second.count;
        }
    }
    request.reply(OpenDAQResult::success(true));
}

} // namespace bridge
