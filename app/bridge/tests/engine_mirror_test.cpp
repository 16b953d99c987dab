// The component mirror and its property cache over the real plug-in, the
// binding layer and the simulated bench, seen through the facade's events.
// SDK changes go through the plug-in's own calls on the worker thread.

#include "bridge_test_support.h"
#include "engine/opendaq.h"
#include "loaded_plugin.h"
#include "outcome.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <coreobjects/callable_info.h>
#include <coreobjects/property_object_ptr.h>
#include <coretypes/coretypes.h>
#include <coretypes/implementation.h>
#include <coretypes/measurement_ptrs.h>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <quorvanem/common/async.h>

using namespace bridge;
using namespace bridge_test;
namespace fs = std::filesystem;

namespace bridge {
// Found by gtest through argument-dependent lookup, so it has to stand in the namespace of
// Component. It makes a failed comparison of two entry lists readable as ids.
void PrintTo(const Component& entry, std::ostream* out)
{
    *out << entry.globalId.toStdString() << (entry.visible ? "" : " (hidden)");
}
} // namespace bridge

namespace {

// The engine, its facade and the temporary folder shared by the tests of this file. The order of
// the members matters: documents is built from folder, and facade, declared after folder and
// engine, is destroyed before them.
struct MirrorRun
{
    QTemporaryDir folder;
    QString documents = folder.filePath(QStringLiteral("documents"));
    // Filled by the onStarted callback and read from the test thread, hence atomic. It is null
    // until an engine has started.
    std::atomic<OpenDAQ*> engine{nullptr};
    std::unique_ptr<OpenDAQFlutter> facade;
    Outcome<Done> started;

    MirrorRun()
    {
        // The folder and the bench variables have to be in place before addNativeLibPath below
        // brings in the plug-in, because the bench settings are read once per process.
        fs::create_directories(documents.toStdString());
        ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath(QStringLiteral("bench")).toUtf8(), 1);
        ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
        EngineOptions options;
        // No pointer to this clock is kept, so nothing in this file moves it forward.
        options.clock = std::make_shared<common::ManualClock>();
        options.mirrorDelay = std::chrono::milliseconds(10);
        // The callback captures this and hands out the engine's address, which lets the tests
        // reach engine internals that the facade does not offer.
        options.onStarted = [this](OpenDAQ& started) {
            engine = &started;
        };
        facade = std::make_unique<OpenDAQFlutter>(
            OpenDAQFlutter::dispatcherSpawner(openDAQEngineFactory(options)));
        started =
            await(facade->addNativeLibPath(QCoreApplication::applicationDirPath(), documents));
    }
};

MirrorRun& mirrorRun()
{
    // One run serves the whole process, so changes to the device carry over from test to test.
    // That is why tests put names and visibility back, and why the tests before the first
    // connection have to come first.
    return ProcessWide<MirrorRun>::get();
}

OpenDAQ& engine()
{
    // Dereferences without a check, so it may be called only after a successful start, which the
    // first test asserts.
    return *mirrorRun().engine.load();
}

// Runs work on the worker and gives its result.
template <typename T>
T onWorker(const std::function<T(OpenDAQ&)>& work)
{
    // The result type has to be default constructible, and the lambda refers to locals of this
    // call, so the helper depends on runOn returning only after the work has run.
    T result{};
    runOn(&engine(), [&result, &work] { result = work(engine()); });
    return result;
}

std::vector<Component> mirrorNow()
{
    // Copies the entries on the worker, so the test thread never reads the live mirror. The copy
    // does not follow later changes, and a test that waits for one has to take a new copy in each
    // round.
    return onWorker<std::vector<Component>>(
        [](OpenDAQ& daq) { return daq.componentMirror().entries(); });
}

// The mirror's entries without their caches.
std::vector<Component> withoutCaches(std::vector<Component> entries)
{
    // A fresh walk carries no property caches, so a direct comparison would fail on every warmed
    // entry. The list is taken by value, which leaves the caller's snapshot with its caches.
    for (auto& entry : entries)
        entry.properties = nullptr;
    return entries;
}

std::vector<Component> freshWalk()
{
    // Walks the SDK tree anew without consulting the mirror, which makes it the reference the
    // mirror is compared with. The collected entries are plain values and outlive the root wrapper
    // that is disposed here.
    return onWorker<std::vector<Component>>([](OpenDAQ& daq) {
        std::vector<Component> walked;
        const auto instance = daq.sharedInstance(daq._daq());
        const auto root = instance->rootDevice();
        daq._visitComponent(*root, -1, walked);
        root->dispose();
        return walked;
    });
}

const Component* entryOf(const std::vector<Component>& entries, const QString& id)
{
    // The result points into the list passed in. Keep the snapshot in a local when the pointer is
    // used beyond one expression; a temporary from mirrorNow() lives only to the end of its
    // statement.
    for (const auto& entry : entries) {
        if (entry.globalId == id)
            return &entry;
    }
    return nullptr;
}

// The plug-in's functions, called on the worker with the engine's context.
template <typename Function>
Function plugin(const char* name)
{
    // The name alone selects the function and nothing checks the signature, so the Function type
    // at each call site has to match the plug-in's export. A null result means it was not found,
    // and the callers test for that.
    return loadedPluginFunction<Function>(name);
}

bool setAttribute(const QString& id, const char* attribute, const char* value)
{
    using SetAttribute = bool (*)(AppContext*, const char*, const char*, const char*, void*);
    const auto call = plugin<SetAttribute>("set_attribute");
    // The null test comes first, so a missing function yields false without visiting the worker.
    // The UTF-8 temporary lives until the call returns, which is long enough for the raw pointer
    // passed in.
    return call != nullptr && onWorker<bool>([&](OpenDAQ& daq) {
               return call(daq.contextBlock(), id.toUtf8().constData(), attribute, value, nullptr);
           });
}

bool setProperty(const QString& id, const char* property, const char* json)
{
    using SetProperty =
        bool (*)(AppContext*, const char*, const char*, const char*, OpenDAQ_Error*);
    const auto call = plugin<SetProperty>("set_property");
    return call != nullptr && onWorker<bool>([&](OpenDAQ& daq) {
               // Zeroed first, so that the code reported below is defined even if the plug-in
               // fails without filling it in. The failure is recorded as non-fatal, and the
               // returned false lets the caller's assertion stop the test.
               OpenDAQ_Error error{};
               const bool done =
                   call(daq.contextBlock(), id.toUtf8().constData(), property, json, &error);
               if (!done)
                   ADD_FAILURE() << "set_property: " << error.code;
               return done;
           });
}

QString addBlock(const QString& parent, const char* type)
{
    using Add = bool (*)(AppContext*, const char*, const char*, char**);
    using Free = void (*)(char*);
    const auto add = plugin<Add>("add_function_block");
    const auto release = plugin<Free>("free_char_pointer");
    if (add == nullptr || release == nullptr)
        return {};
    return onWorker<QString>([&](OpenDAQ& daq) {
        // The plug-in allocates the id and the caller owns it. The text is copied into a QString
        // before the plug-in's own release function frees it; a different deallocator might not
        // match the plug-in's allocator.
        char* id = nullptr;
        if (!add(daq.contextBlock(), parent.toUtf8().constData(), type, &id))
            return QString();
        const QString text = QString::fromUtf8(id);
        release(id);
        return text;
    });
}

bool removeBlock(const QString& parent, const QString& block)
{
    using Remove = bool (*)(AppContext*, const char*, const char*);
    // Takes the parent and the block separately, as the plug-in removes a block through the
    // component that holds it.
    const auto call = plugin<Remove>("remove_function_block");
    return call != nullptr && onWorker<bool>([&](OpenDAQ& daq) {
               return call(daq.contextBlock(), parent.toUtf8().constData(),
                           block.toUtf8().constData());
           });
}

opendaq::CoreEvent builtEvent(opendaq::CoreEventType type, std::optional<QString> sender,
                              opendaq::PlainMap parameters = {})
{
    // Builds an event without the SDK. With the default empty parameters it carries neither an id
    // nor a component, which is how the tests bring about the cases where the engine must fall
    // back to a resync.
    opendaq::CoreEvent event;
    event.type = type;
    event.eventName = QString::fromStdString(opendaq::toString(type));
    event.senderGlobalId = std::move(sender);
    event.parameters = std::move(parameters);
    return event;
}

void raise(opendaq::CoreEvent event)
{
    // Enters the engine where core events arrive, and on the worker thread, so an event made by
    // hand takes the same path from there as a real one.
    runOn(&engine(), [&event] { engine()._onCoreEvent(std::move(event)); });
}

QString connectedDevice()
{
    // Connects on the first successful call and remembers the id. After a failure the id stays
    // empty, so the next call tries again and the assertions on an empty id still catch it.
    static QString id;
    if (id.isEmpty()) {
        const auto outcome = await(mirrorRun().facade->connect(
            QStringLiteral("daq.nd://127.0.0.1:7420"), ClientType::control, false));
        if (outcome.ok()) {
            if (const auto* success = std::get_if<ConnectionSuccess>(&*outcome.value);
                success && !success->devices.isEmpty())
                id = success->devices.back()->id.value_or(QString());
        }
    }
    return id;
}

bool warmedUp(const QString& id)
{
    // Takes a fresh snapshot in every round, because the cached state of an older copy would not
    // change. An entry missing from the mirror counts as not warm yet.
    return runUntil([&id] {
        const auto entries = mirrorNow();
        const auto* entry = entryOf(entries, id);
        return entry != nullptr && entry->cached();
    });
}

const ComponentProperty* propertyNamed(const Component& entry, const QString& name)
{
    // Null stands both for an entry without a cache and for a cache without this name. Properties
    // nested in an object property are not searched.
    if (!entry.properties)
        return nullptr;
    for (const auto& property : *entry.properties) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

template <typename Event>
std::vector<Event> eventsOf(const QSignalSpy& spy)
{
    std::vector<Event> events;
    // Reads the first argument of each recorded signal, so it suits signals that carry one event
    // object. Signals with plain strings, such as the removals, are read from the spy directly.
    for (const auto& arguments : spy)
        events.push_back(arguments.at(0).value<Event>());
    return events;
}

// ---- Before the first connection (these run first)

TEST(MirrorBeforeConnect, EventsChangeNothingButStillForwardDirectly)
{
    ASSERT_TRUE(mirrorRun().started.ok()) << mirrorRun().started.text;
    QSignalSpy attributes(mirrorRun().facade.get(), &OpenDAQFlutter::onCoreAttributeChanged);
    QSignalSpy removed(mirrorRun().facade.get(), &OpenDAQFlutter::onCoreComponentRemoved);
    QSignalSpy structure(mirrorRun().facade.get(),
                         &OpenDAQFlutter::onCoreComponentStructureChanged);
    // With no connection there is no mirror entry for "/x" to update, so the attribute and the
    // removal must reach the facade purely by forwarding. The removed id is joined from the sender
    // and the parameter: "/x" and "y" give "/x/y".
    raise(builtEvent(opendaq::CoreEventType::attributeChanged, QStringLiteral("/x"),
                     {{"AttributeName", "Name"}, {"Name", "Renamed"}}));
    raise(
        builtEvent(opendaq::CoreEventType::componentRemoved, QStringLiteral("/x"), {{"Id", "y"}}));
    // These two events would ask for a resync of their sender. The flush below forces any pending
    // resync to run now, which gives the final count of zero its meaning.
    raise(builtEvent(opendaq::CoreEventType::componentUpdateEnd, QStringLiteral("/x")));
    raise(builtEvent(opendaq::CoreEventType::componentAdded, QStringLiteral("/x")));
    ASSERT_TRUE(runUntil([&] { return attributes.size() == 1 && removed.size() == 1; }));
    EXPECT_EQ(eventsOf<AttributeChangeEvent>(attributes)[0].toString(),
              QStringLiteral("AttributeChangeEvent(/x.Name = Renamed)"));
    EXPECT_EQ(removed[0][0].toString(), QStringLiteral("/x/y"));
    EXPECT_TRUE(mirrorNow().empty());
    runOn(&engine(), [] { engine()._flushStructureResync(); });
    // Delivers whatever the flush may have queued for this thread; without it a late signal would
    // go unseen.
    QCoreApplication::processEvents();
    EXPECT_EQ(structure.size(), 0);
}

// ---- After a connect

TEST(Mirror, AConnectBuildsTheMirrorAsAFreshDepthFirstWalk)
{
    ASSERT_FALSE(connectedDevice().isEmpty());
    const auto entries = mirrorNow();
    ASSERT_GT(entries.size(), 5u);
    // The comparison covers the order as well as the content, so a mirror with the right entries
    // in another sequence fails.
    EXPECT_EQ(withoutCaches(entries), freshWalk());
    QSet<QString> ids;
    for (size_t index = 0; index < entries.size(); ++index) {
        EXPECT_FALSE(ids.contains(entries[index].globalId)) << "unique ids";
        ids.insert(entries[index].globalId);
        const auto slash = entries[index].globalId.lastIndexOf(QLatin1Char('/'));
        // Parents must precede their children: for "/a/b/c" the part "/a/b" has to be in the set
        // already. The first entry is the root and has no parent in the list, and an id whose only
        // slash leads it has no parent path to look up.
        if (index > 0 && slash > 0) {
            EXPECT_TRUE(ids.contains(entries[index].globalId.left(slash)))
                << "the parent comes first: " << entries[index].globalId.toStdString();
        }
    }
    ASSERT_NE(entryOf(entries, connectedDevice()), nullptr);
}

TEST(Mirror, TheWarmUpCachesVisibleComponentsButNoFolders)
{
    ASSERT_TRUE(warmedUp(connectedDevice()));
    // The device being warm says nothing about the rest, so this waits for every visible entry
    // that is not a folder. Only then does an uncached folder show that folders are skipped and
    // not merely late.
    ASSERT_TRUE(runUntil([] {
        for (const auto& entry : mirrorNow()) {
            if (entry.visible && entry.kind != opendaq::ComponentKind::folder && !entry.cached())
                return false;
        }
        return true;
    }));
    for (const auto& entry : mirrorNow()) {
        if (entry.kind == opendaq::ComponentKind::folder) {
            EXPECT_FALSE(entry.cached()) << entry.globalId.toStdString();
        }
    }
}

TEST(Mirror, TheWalkAndTheExtractionReleaseEveryWrapper)
{
    ASSERT_FALSE(connectedDevice().isEmpty());
    const auto balance = onWorker<std::pair<std::size_t, std::size_t>>([](OpenDAQ& daq) {
        // Both counts are taken in one turn of the worker, so other jobs there cannot change the
        // number in between. The inner scope ends before the second count, which releases the
        // local wrappers first.
        const auto before = liveSdkObjects();
        {
            std::vector<Component> walked;
            const auto instance = daq.sharedInstance(daq._daq());
            const auto root = instance->rootDevice();
            daq._visitComponent(*root, -1, walked);
            for (const auto& entry : walked)
                (void)daq._fetchPropertiesForComponent(root, entry);
        }
        return std::pair(before, liveSdkObjects());
    });
    // A counter stuck at zero would make the balance below pass without testing anything.
    EXPECT_GT(balance.first, 0u);
    EXPECT_EQ(balance.second, balance.first);
}

TEST(Mirror, AnAddedBlockFollowsItsParentsLastDescendantAndItsRemovalDropsRegistrations)
{
    ASSERT_FALSE(connectedDevice().isEmpty());
    QSignalSpy structure(mirrorRun().facade.get(),
                         &OpenDAQFlutter::onCoreComponentStructureChanged);
    QSignalSpy removed(mirrorRun().facade.get(), &OpenDAQFlutter::onCoreComponentRemoved);
    QSignalSpy writeRemoved(mirrorRun().facade.get(), &OpenDAQFlutter::onPropertyWriteRemoved);

    const QString block = addBlock(connectedDevice(), "RefFBModuleStatistics");
    ASSERT_FALSE(block.isEmpty());
    // The addition reaches the mirror through a core event, so it is awaited. The comparison that
    // follows then checks its position too: after the last descendant of its parent, where a
    // depth-first walk meets it.
    ASSERT_TRUE(runUntil([&] { return entryOf(mirrorNow(), block) != nullptr; }));
    EXPECT_EQ(withoutCaches(mirrorNow()), freshWalk());
    ASSERT_TRUE(runUntil([&] {
        for (const auto& event : eventsOf<ComponentStructureChangeEvent>(structure)) {
            if (event.kind == ComponentStructureChangeKind::componentAdded &&
                event.senderGlobalId == block)
                return true;
        }
        return false;
    }));

    // Gives the block a registration, so that the removal has something to drop. The removal must
    // then report the block's id together with the property name.
    ASSERT_TRUE(
        await(mirrorRun().facade->subscribePropertyWrite(block, QStringLiteral("BlockSize"))).ok());
    ASSERT_TRUE(removeBlock(connectedDevice(), block));
    ASSERT_TRUE(runUntil([&] { return removed.size() >= 1 && writeRemoved.size() == 1; }));
    EXPECT_EQ(removed[0][0].toString(), block);
    EXPECT_EQ(writeRemoved[0][0].toString(), block);
    EXPECT_EQ(writeRemoved[0][1].toString(), QStringLiteral("BlockSize"));
    // Checks descendants as well as the block itself, since an entry left below a removed parent
    // would point to nothing.
    for (const auto& entry : mirrorNow())
        EXPECT_FALSE(isAtOrBelow(entry.globalId, block)) << entry.globalId.toStdString();
    EXPECT_EQ(withoutCaches(mirrorNow()), freshWalk());
}

TEST(Mirror, ARenameIsAppliedAndForwarded)
{
    const QString channel = connectedDevice() + QStringLiteral("/IO/AI0");
    QSignalSpy attributes(mirrorRun().facade.get(), &OpenDAQFlutter::onCoreAttributeChanged);
    ASSERT_TRUE(setAttribute(channel, "name", "Left arm"));
    ASSERT_TRUE(runUntil([&] {
        const auto entries = mirrorNow();
        const auto* entry = entryOf(entries, channel);
        return entry != nullptr && entry->name == QStringLiteral("Left arm");
    }));
    // The plug-in takes the attribute as "name" while the event calls it "Name". Other attribute
    // events may arrive in between, so the whole record is searched instead of its first element.
    const auto renamed = [&attributes, &channel] {
        for (const auto& event : eventsOf<AttributeChangeEvent>(attributes)) {
            if (event.globalId == channel && event.attribute == QStringLiteral("Name") &&
                event.value == SendableValue("Left arm"))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(runUntil(renamed));
    // The device is shared by the tests, so the channel gets its old name back.
    ASSERT_TRUE(setAttribute(channel, "name", "AI0"));
}

TEST(Mirror, AHiddenChannelStaysUntilAResyncDropsItAndOnlyItIsReported)
{
    const QString folder = connectedDevice() + QStringLiteral("/IO");
    const QString channel = folder + QStringLiteral("/AI0");
    QSignalSpy removed(mirrorRun().facade.get(), &OpenDAQFlutter::onCoreComponentRemoved);
    ASSERT_TRUE(setAttribute(channel, "visible", "false"));
    // Hiding alone changes the flag and leaves the entry in place. The entry goes only when a
    // resync walks the subtree again.
    ASSERT_TRUE(runUntil([&] {
        const auto entries = mirrorNow();
        const auto* entry = entryOf(entries, channel);
        return entry != nullptr && !entry->visible;
    }));
    // Counts the entries below the channel. They vanish with it, and without at least one the
    // later check for a single removal report could not tell whether descendants are left out.
    const auto before = mirrorNow();
    int below = 0;
    for (const auto& entry : before)
        below += entry.globalId.startsWith(channel + QLatin1Char('/')) ? 1 : 0;
    ASSERT_GT(below, 0) << "the channel has descendants";

    // A removal whose id cannot be derived resyncs the sender's subtree.
    raise(builtEvent(opendaq::CoreEventType::componentRemoved, folder));
    ASSERT_TRUE(runUntil([&] { return removed.size() >= 1; }));
    // Lets further removal signals arrive before counting; a report for each descendant would
    // otherwise come after the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][0].toString(), channel);
    EXPECT_EQ(entryOf(mirrorNow(), channel), nullptr);

    // Undoes the hiding for the later tests and gives the next resync something to find again.
    ASSERT_TRUE(setAttribute(channel, "visible", "true"));
    // An added event without its component resyncs the sender too.
    raise(builtEvent(opendaq::CoreEventType::componentAdded, folder));
    ASSERT_TRUE(runUntil([&] { return entryOf(mirrorNow(), channel) != nullptr; }));
    // The resynced subtree follows its parent's last descendant, so compare the sets.
    auto ids = [](const std::vector<Component>& entries) {
        QStringList list;
        for (const auto& entry : entries)
            list.append(entry.globalId);
        // Sorting removes the order from the comparison, so that it covers exactly which ids are
        // present.
        list.sort();
        return list;
    };
    EXPECT_EQ(ids(mirrorNow()), ids(freshWalk()));
}

TEST(Mirror, AnActiveAttributeWithATextValueIsForwardedButNotApplied)
{
    const QString channel = connectedDevice() + QStringLiteral("/IO/AI1");
    QSignalSpy attributes(mirrorRun().facade.get(), &OpenDAQFlutter::onCoreAttributeChanged);
    const auto entries = mirrorNow();
    const auto* before = entryOf(entries, channel);
    ASSERT_NE(before, nullptr);
    const bool active = before->active;
    // The value is the text "no" where the mirror holds a bool. The event must pass on that text
    // unchanged, while the entry keeps the active state it had before.
    raise(builtEvent(opendaq::CoreEventType::attributeChanged, channel,
                     {{"AttributeName", "Active"}, {"Active", "no"}}));
    ASSERT_TRUE(runUntil([&] {
        for (const auto& event : eventsOf<AttributeChangeEvent>(attributes)) {
            if (event.globalId == channel && event.attribute == QStringLiteral("Active"))
                return event.value == SendableValue("no");
        }
        return false;
    }));
    EXPECT_EQ(entryOf(mirrorNow(), channel)->active, active);
}

TEST(MirrorCache, AWriteReplacesTheLeafReachesPlainRegistrationsAndIsReextracted)
{
    const QString device = connectedDevice();
    ASSERT_TRUE(warmedUp(device));
    // This snapshot has to outlive cachedLabel, which points into it and serves as the reference
    // for the property type and the selection JSON at the end.
    const auto warm = mirrorNow();
    const auto* cachedLabel = propertyNamed(*entryOf(warm, device), QStringLiteral("Label"));
    ASSERT_NE(cachedLabel, nullptr);

    QSignalSpy writes(mirrorRun().facade.get(), &OpenDAQFlutter::onCorePropertyValueChanged);
    QSignalSpy structure(mirrorRun().facade.get(),
                         &OpenDAQFlutter::onCoreComponentStructureChanged);
    // The listeners live in the engine's registrations and run on the worker, so they share
    // ownership of the counters, and the counters are atomic because the test thread reads them.
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto served = std::make_shared<std::atomic<int>>(0);
    // Writes into the registrations directly, which gives one entry without an SDK subscription
    // and one with it. That is the difference under test: the core event path has to call the
    // listener of "Label" and pass over the one of "Gain".
    runOn(&engine(), [calls, served, device] {
        auto& registrations = engine().propertyWriteRegistrations();
        // Long delays: the test flushes the re-extraction itself.
        engine().setMirrorDelays(std::chrono::hours(1), std::chrono::hours(1));
        registrations[detail::propertyWriteKey(device, QStringLiteral("Label"))].listeners.append(
            std::make_shared<const std::function<void(const QVariant&)>>(
                [calls](const QVariant& value) {
                    // Counts just the value this test writes, so an unrelated notification for the
                    // property cannot raise the number.
                    if (value.toString() == QStringLiteral("Written"))
                        ++*calls;
                }));
        // A registration served by an SDK subscription gets nothing from the core path.
        const auto instance = engine().sharedInstance(engine()._daq());
        const auto root = instance->rootDevice();
        const auto found = engine()._resolveComponent(root, device);
        auto& subscribed = registrations[detail::propertyWriteKey(device, QStringLiteral("Gain"))];
        subscribed.subscription = opendaq::subscribeOnPropertyValueWrite(
            *found, QStringLiteral("Gain"),
            [](opendaq::PropertyValueEventArgs event) { event.dispose(); });
        subscribed.listeners.append(std::make_shared<const std::function<void(const QVariant&)>>(
            [served](const QVariant&) { ++*served; }));
    });

    // Values travel as JSON: a text needs its own quotes inside the C++ literal, while a number
    // stands bare.
    ASSERT_TRUE(setProperty(device, "Label", "\"Written\""));
    ASSERT_TRUE(setProperty(device, "Gain", "2.0"));
    ASSERT_TRUE(runUntil([&] { return writes.size() >= 2; }));
    // The order of the events follows the order of the writes, so the first one belongs to
    // "Label".
    const auto events = eventsOf<PropertyWriteEvent>(writes);
    EXPECT_EQ(events[0].toString(),
              QStringLiteral("PropertyWriteEvent(%1::Label = Written)").arg(device));
    EXPECT_EQ(calls->load(), 1);
    EXPECT_EQ(served->load(), 0);

    const auto written = mirrorNow();
    // Copied so that the properties behind leaf stay reachable while the checks below use them.
    const auto entry = *entryOf(written, device);
    const auto* leaf = propertyNamed(entry, QStringLiteral("Label"));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->value, SendableValue("Written"));
    EXPECT_FALSE(leaf->readOnly);
    // The write puts a leaf with the new value in the cache, and that leaf carries no selection or
    // suggestion JSON. The re-extraction below brings the selection JSON back, which the final
    // comparison confirms, while the property type is kept throughout.
    EXPECT_EQ(leaf->selectionJson, std::nullopt);
    EXPECT_EQ(leaf->suggestedValuesJson, std::nullopt);
    EXPECT_EQ(leaf->propertyType, cachedLabel->propertyType);

    // Writes on one component: the flush names it.
    structure.clear();
    // Runs the postponed re-extraction at once. Just one component was written, so the structure
    // event can name the device; the next test covers two.
    runOn(&engine(), [] { engine()._flushPropertyReextracts(); });
    ASSERT_TRUE(runUntil([&] { return structure.size() >= 1; }));
    EXPECT_EQ(eventsOf<ComponentStructureChangeEvent>(structure)[0].toString(),
              QStringLiteral("ComponentStructureChangeEvent(subtreeResynced, %1)").arg(device));
    ASSERT_TRUE(warmedUp(device));
    const auto rewarmed = mirrorNow();
    const auto* reread = propertyNamed(*entryOf(rewarmed, device), QStringLiteral("Label"));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->value, SendableValue("Written"));
    EXPECT_EQ(reread->selectionJson, cachedLabel->selectionJson);

    // The listeners would otherwise go on receiving writes to the shared device during later
    // tests.
    runOn(&engine(), [device] {
        auto& registrations = engine().propertyWriteRegistrations();
        registrations.erase(detail::propertyWriteKey(device, QStringLiteral("Label")));
        registrations.erase(detail::propertyWriteKey(device, QStringLiteral("Gain")));
    });
}

TEST(MirrorCache, WritesOnTwoComponentsGiveOneFlushWithoutSender)
{
    const QString device = connectedDevice();
    const QString channel = device + QStringLiteral("/IO/AI1");
    ASSERT_TRUE(warmedUp(device));
    ASSERT_TRUE(warmedUp(channel));
    // With an hour's delay neither write can set off a flush by itself, so the single call below
    // has to handle both.
    runOn(&engine(),
          [] { engine().setMirrorDelays(std::chrono::hours(1), std::chrono::hours(1)); });
    QSignalSpy writes(mirrorRun().facade.get(), &OpenDAQFlutter::onCorePropertyValueChanged);
    QSignalSpy structure(mirrorRun().facade.get(),
                         &OpenDAQFlutter::onCoreComponentStructureChanged);
    ASSERT_TRUE(setProperty(device, "Label", "\"Twice\""));
    ASSERT_TRUE(setProperty(channel, "ModuleName", "\"Twice\""));
    ASSERT_TRUE(runUntil([&] { return writes.size() >= 2; }));
    runOn(&engine(), [] { engine()._flushPropertyReextracts(); });
    ASSERT_TRUE(runUntil([&] { return structure.size() >= 1; }));
    // A second event for the other component would arrive here and break the count of one. With
    // two components there is no single sender, so the event stands for the whole tree.
    QCoreApplication::processEvents();
    ASSERT_EQ(structure.size(), 1);
    EXPECT_EQ(eventsOf<ComponentStructureChangeEvent>(structure)[0].toString(),
              QStringLiteral("ComponentStructureChangeEvent(subtreeResynced, <whole tree>)"));
}

TEST(MirrorResync, BulkUpdatesWithinTheDelayGiveOneRebuildAndKeepCachesOutside)
{
    const QString device = connectedDevice();
    const QString channel = device + QStringLiteral("/IO/AI0");
    ASSERT_TRUE(warmedUp(device));
    ASSERT_TRUE(warmedUp(channel));
    runOn(&engine(),
          [] { engine().setMirrorDelays(std::chrono::hours(1), std::chrono::hours(1)); });
    QSignalSpy structure(mirrorRun().facade.get(),
                         &OpenDAQFlutter::onCoreComponentStructureChanged);
    // Three requests for the same sender wait together, and one flush must answer them with one
    // rebuild and one event.
    for (int load = 0; load < 3; ++load)
        raise(builtEvent(opendaq::CoreEventType::componentUpdateEnd, channel));
    // The engine is busy with nothing else: hold the warm-up off by checking at once.
    const auto outcome = onWorker<bool>([&channel, &device](OpenDAQ& daq) {
        // Flushing and checking share one turn of the worker, so no warm-up can refill the channel
        // in between. The device lies outside the resynced subtree and must keep its cache, while
        // the channel, being rebuilt, must have lost its own.
        daq._flushStructureResync();
        const auto* kept = daq.componentMirror().find(device);
        const auto* dropped = daq.componentMirror().find(channel);
        return kept != nullptr && kept->cached() && dropped != nullptr && !dropped->cached();
    });
    EXPECT_TRUE(outcome);
    ASSERT_TRUE(runUntil([&] { return structure.size() >= 1; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(structure.size(), 1);
    EXPECT_EQ(eventsOf<ComponentStructureChangeEvent>(structure)[0].senderGlobalId, channel);
    EXPECT_EQ(withoutCaches(mirrorNow()), freshWalk());
}

TEST(MirrorCache, ANewerWarmUpStopsAnOlderOne)
{
    const QString device = connectedDevice();
    ASSERT_TRUE(warmedUp(device));
    struct Fetch
    {
        qint64 generation;
        QString id;
    };
    // Shared because the fetch hook keeps writing to the list after this call to the worker has
    // returned.
    auto fetches = std::make_shared<std::vector<Fetch>>();
    const auto started = onWorker<std::pair<qint64, int>>([fetches](OpenDAQ& daq) {
        // Counts the entries a warm-up fetches, those that are visible and no folders. The total
        // is compared later with the number of fetches.
        int eligible = 0;
        for (const auto& entry : daq.componentMirror().entries()) {
            if (entry.visible && entry.kind != opendaq::ComponentKind::folder)
                ++eligible;
        }
        // Every invalidation schedules a warm-up: only the last one may fetch.
        for (const auto& id : daq.componentMirror().ids()) {
            // Clears every filled cache in a single turn. Each call schedules another warm-up, and
            // because none of them can run before the turn ends, the generation read next belongs
            // to the last one.
            if (daq.componentMirror().find(id)->cached())
                daq._invalidateComponentProperties(id);
        }
        const qint64 newest = daq.warmupGeneration();
        OpenDAQ* owner = &daq;
        daq.onWarmupFetch = [fetches, newest, owner](qint64 generation, const QString& id) {
            fetches->push_back({generation, id});
            // A newer warm-up begins while the newest one waits after its first batch.
            if (generation == newest && fetches->size() == 8)
                owner->_schedulePropertyWarmup();
        };
        return std::pair(newest, eligible);
    });
    // More than two batches of eight, so the second warm-up has several entries left to fetch
    // after the first one stops.
    ASSERT_GT(started.second, 16);
    ASSERT_TRUE(runUntil([&] {
        return onWorker<bool>([](OpenDAQ& daq) {
            for (const auto& entry : daq.componentMirror().entries()) {
                if (entry.visible && entry.kind != opendaq::ComponentKind::folder &&
                    !entry.cached())
                    return false;
            }
            return true;
        });
    }));
    // The hook is removed on the worker, where it runs, so it cannot fire while the list is
    // copied.
    const auto seen = onWorker<std::vector<Fetch>>([fetches](OpenDAQ& daq) {
        daq.onWarmupFetch = nullptr;
        return *fetches;
    });
    // All entries are cached by now, so an equal count means that the second warm-up repeated none
    // of the first one's work.
    ASSERT_EQ(seen.size(), size_t(started.second)) << "each entry fetched once";
    for (size_t index = 0; index < seen.size(); ++index) {
        // If the newest generation was 30, for example, fetches 0 to 7 carry 30 and the rest carry
        // 31. A fetch from one of the superseded warm-ups would show a lower number.
        EXPECT_EQ(seen[index].generation, started.first + (index < 8 ? 0 : 1))
            << seen[index].id.toStdString();
    }
}

TEST(MirrorCache, HiddenEntriesAndFoldersWaitForASearch)
{
    const QString device = connectedDevice();
    const QString hidden = device + QStringLiteral("/IO/AI0");
    const QString later = device + QStringLiteral("/IO/AI1");
    ASSERT_TRUE(warmedUp(later));
    ASSERT_TRUE(setAttribute(hidden, "visible", "false"));
    ASSERT_TRUE(runUntil([&] {
        const auto entries = mirrorNow();
        const auto* entry = entryOf(entries, hidden);
        return entry != nullptr && !entry->visible;
    }));
    // Both caches are dropped in one turn, so the warm-up that follows finds the two channels
    // uncached together.
    runOn(&engine(), [&] {
        engine()._invalidateComponentProperties(hidden);
        engine()._invalidateComponentProperties(later);
    });
    // The warm-up passes the hidden channel and reaches the one after it.
    ASSERT_TRUE(warmedUp(later));
    auto entries = mirrorNow();
    EXPECT_FALSE(entryOf(entries, hidden)->cached());
    int folders = 0;
    for (const auto& entry : entries) {
        if (entry.kind == opendaq::ComponentKind::folder) {
            ++folders;
            EXPECT_FALSE(entry.cached()) << entry.globalId.toStdString();
        }
    }
    // Without a folder in the tree the loop above would have checked nothing.
    ASSERT_GT(folders, 0);

    // A search fetches what the warm-up has not reached yet, in the same turn;
    // it passes the hidden channel and the folders by, as its results do.
    const auto filled = onWorker<std::pair<bool, bool>>([&](OpenDAQ& daq) {
        // The cache is emptied, searched and inspected without leaving the worker's turn, so a
        // filled entry can only come from the search and not from a warm-up that ran meanwhile.
        daq._invalidateComponentProperties(later);
        // The coroutine is started and not awaited. What counts is what it does before it first
        // suspends, so its result and any error are ignored.
        common::runDetached(daq.searchComponents(QStringLiteral("AI"), true),
                            [](const std::exception_ptr&) {});
        return std::pair(daq.componentMirror().find(later)->cached(),
                         daq.componentMirror().find(hidden)->cached());
    });
    EXPECT_TRUE(filled.first);
    EXPECT_FALSE(filled.second);
    ASSERT_TRUE(setAttribute(hidden, "visible", "true"));
}

// Configurations saved and loaded through the plug-in, as the app does.
bool loadOwnConfiguration(const QString& device, int times)
{
    using Save = bool (*)(AppContext*, const char*, char**);
    using Load = bool (*)(AppContext*, const char*, const char*);
    using Free = void (*)(char*);
    const auto save = plugin<Save>("save_configuration");
    const auto load = plugin<Load>("load_configuration");
    const auto release = plugin<Free>("free_char_pointer");
    // A missing function makes the helper return false before anything has been saved or
    // allocated.
    if (save == nullptr || load == nullptr || release == nullptr)
        return false;
    return onWorker<bool>([&](OpenDAQ& daq) {
        const QByteArray id = device.toUtf8();
        char* text = nullptr;
        if (!save(daq.contextBlock(), id.constData(), &text))
            return false;
        bool loaded = true;
        // The load stands to the left of &&, so every round is carried out even after one has
        // failed, and loaded still ends up false. One saved text serves all rounds and is released
        // once afterwards.
        for (int load_ = 0; load_ < times; ++load_)
            loaded = load(daq.contextBlock(), id.constData(), text) && loaded;
        release(text);
        return loaded;
    });
}

TEST(MirrorResync, ConfigurationLoadsEndInOneResyncOfTheLoadedDevice)
{
    const QString device = connectedDevice();
    ASSERT_TRUE(warmedUp(device));
    // The walk begins at the root, so the first entry is the root. Its cache lies outside the
    // loaded device and shows whether the resync stayed within bounds.
    const auto rootId = mirrorNow().front().globalId;
    ASSERT_TRUE(warmedUp(rootId));
    runOn(&engine(),
          [] { engine().setMirrorDelays(std::chrono::hours(1), std::chrono::hours(1)); });
    QSignalSpy structure(mirrorRun().facade.get(),
                         &OpenDAQFlutter::onCoreComponentStructureChanged);
    ASSERT_TRUE(loadOwnConfiguration(device, 3));
    // The loads' core events are queued on the worker before this runs.
    const auto outcome = onWorker<std::pair<bool, bool>>([&](OpenDAQ& daq) {
        // Looking at the caches in the same turn as the flush keeps a warm-up from refilling the
        // device first.
        daq._flushStructureResync();
        const auto* root = daq.componentMirror().find(rootId);
        const auto* loaded = daq.componentMirror().find(device);
        return std::pair(root != nullptr && root->cached(), loaded != nullptr && !loaded->cached());
    });
    EXPECT_TRUE(outcome.first) << "a cache outside the loaded device survives";
    EXPECT_TRUE(outcome.second) << "the loaded device is fetched anew";
    ASSERT_TRUE(runUntil([&] {
        for (const auto& event : eventsOf<ComponentStructureChangeEvent>(structure)) {
            if (event.kind == ComponentStructureChangeKind::subtreeResynced)
                return true;
        }
        return false;
    }));
    QCoreApplication::processEvents();
    std::vector<ComponentStructureChangeEvent> resyncs;
    // The loads may raise other kinds of structure events too, so the resyncs are picked out
    // before counting. Three loads must leave exactly one, naming the device.
    for (const auto& event : eventsOf<ComponentStructureChangeEvent>(structure)) {
        if (event.kind == ComponentStructureChangeKind::subtreeResynced)
            resyncs.push_back(event);
    }
    ASSERT_EQ(resyncs.size(), 1u);
    EXPECT_EQ(resyncs[0].senderGlobalId, device);
    EXPECT_EQ(withoutCaches(mirrorNow()), freshWalk());
}

// The SDK object behind a mirror entry, for changes the plug-in has no call for.
daq::PropertyObjectPtr sdkObjectOf(const QString& globalId)
{
    return onWorker<daq::PropertyObjectPtr>([&globalId](OpenDAQ& daq) {
        const auto instance = daq.sharedInstance(daq._daq());
        const auto root = instance->rootDevice();
        const auto found = daq._resolveComponent(root, globalId);
        // Stays unassigned when the id resolves to nothing, which the caller has to check.
        daq::PropertyObjectPtr object;
        if (found) {
            object = daq::BaseObjectPtr(static_cast<daq::IBaseObject*>(found->handle()))
                         .asPtr<daq::IPropertyObject>();
            // The id may be that of the root itself, in which case both names stand for one
            // wrapper, and that must be disposed only once.
            if (found != root)
                found->dispose();
        }
        root->dispose();
        return object;
    });
}

TEST(Mirror, ARemovedPropertyDropsItsRegistrationsButNotALongerName)
{
    const QString device = connectedDevice();
    ASSERT_TRUE(warmedUp(device));
    const auto object = sdkObjectOf(device);
    ASSERT_TRUE(object.assigned());
    QSignalSpy structure(mirrorRun().facade.get(),
                         &OpenDAQFlutter::onCoreComponentStructureChanged);
    QSignalSpy writeRemoved(mirrorRun().facade.get(), &OpenDAQFlutter::onPropertyWriteRemoved);
    // An object property with one child gives a nested path, "Probe.Gain". The sibling "Prob" is
    // chosen because its name is a plain prefix of "Probe".
    auto probe = daq::PropertyObject();
    probe.addProperty(daq::IntProperty("Gain", 1));
    runOn(&engine(), [&] {
        object.addProperty(daq::IntProperty("Prob", 2));
        object.addProperty(daq::ObjectProperty("Probe", probe));
    });
    // The subscriptions below need the new properties, so the test first waits until the refreshed
    // cache shows the one added last.
    ASSERT_TRUE(runUntil([&] {
        const auto entries = mirrorNow();
        return propertyNamed(*entryOf(entries, device), QStringLiteral("Probe")) != nullptr;
    })) << "the cache is refreshed on an added property";
    ASSERT_TRUE(
        await(mirrorRun().facade->subscribePropertyWrite(device, QStringLiteral("Prob"))).ok());
    ASSERT_TRUE(
        await(mirrorRun().facade->subscribePropertyWrite(device, QStringLiteral("Probe.Gain")))
            .ok());
    const auto keys = [] {
        // Collects the keys on the worker, which owns the registrations, and returns them as a
        // copy.
        return onWorker<QStringList>([](OpenDAQ& daq) {
            QStringList list;
            for (const auto& [key, registration] : daq.propertyWriteRegistrations())
                list.append(key);
            return list;
        });
    };
    const QString probKey = detail::propertyWriteKey(device, QStringLiteral("Prob"));
    const QString gainKey = detail::propertyWriteKey(device, QStringLiteral("Probe.Gain"));
    ASSERT_TRUE(keys().contains(probKey));
    ASSERT_TRUE(keys().contains(gainKey));

    // The match has to respect the dot between path segments. A bare prefix comparison would find
    // "Prob" at the start of "Probe.Gain" and drop that registration too.
    runOn(&engine(), [&] { object.removeProperty("Prob"); });
    ASSERT_TRUE(runUntil([&] { return writeRemoved.size() == 1; }));
    EXPECT_EQ(writeRemoved[0][1].toString(), QStringLiteral("Prob"));
    EXPECT_FALSE(keys().contains(probKey));
    EXPECT_TRUE(keys().contains(gainKey)) << "\"Probe.Gain\" does not lie below \"Prob\"";

    // Removing the object takes the registration of its child along, although "Probe" itself was
    // never subscribed. The report names the full path that was registered.
    runOn(&engine(), [&] { object.removeProperty("Probe"); });
    ASSERT_TRUE(runUntil([&] { return writeRemoved.size() == 2; }));
    EXPECT_EQ(writeRemoved[1][0].toString(), device);
    EXPECT_EQ(writeRemoved[1][1].toString(), QStringLiteral("Probe.Gain"));
    EXPECT_FALSE(keys().contains(gainKey));
    // Each removal also gives a structure event of its own, whether the property had a
    // registration under its own name or not.
    ASSERT_TRUE(runUntil([&] {
        int removals = 0;
        for (const auto& event : eventsOf<ComponentStructureChangeEvent>(structure))
            removals += event.kind == ComponentStructureChangeKind::propertyRemoved ? 1 : 0;
        return removals == 2;
    }));
    const auto entries = mirrorNow();
    EXPECT_EQ(propertyNamed(*entryOf(entries, device), QStringLiteral("Probe")), nullptr);
}

// ---- Extraction of one property object

// A property of a foreign implementation that cannot tell one of its kinds:
// the value type, or the property type, which the model cannot do without.
class HalfReadableProperty final : public daq::ImplementationOf<daq::IProperty>
{
public:
    // The flag chooses the getter that fails: true for the property type, false for the value
    // type. The other one is forwarded, so each object has exactly one unreadable kind.
    HalfReadableProperty(daq::PropertyPtr inner, bool propertyTypeFails)
        : m_inner(std::move(inner)), m_propertyTypeFails(propertyTypeFails)
    {}

    // The forwarding getters hand the caller's output pointer straight to the inner property, so
    // values, references and error codes come back as the inner one gives them.
    daq::ErrCode getName(daq::IString** name) override { return m_inner->getName(name); }
    daq::ErrCode getDescription(daq::IString** text) override
    {
        return m_inner->getDescription(text);
    }
    daq::ErrCode getValueType(daq::CoreType* type) override
    {
        return m_propertyTypeFails ? m_inner->getValueType(type) : unreadable();
    }
    daq::ErrCode getKeyType(daq::CoreType* type) override { return m_inner->getKeyType(type); }
    daq::ErrCode getItemType(daq::CoreType* type) override { return m_inner->getItemType(type); }
    daq::ErrCode getPropertyType(daq::PropertyType* type) override
    {
        return m_propertyTypeFails ? unreadable() : m_inner->getPropertyType(type);
    }
    daq::ErrCode getReadOnly(daq::Bool* flag) override { return m_inner->getReadOnly(flag); }
    daq::ErrCode getVisible(daq::Bool* flag) override { return m_inner->getVisible(flag); }
    daq::ErrCode getReadOnlyEval(daq::IEvalValue** eval) override
    {
        return m_inner->getReadOnlyEval(eval);
    }
    daq::ErrCode getVisibleEval(daq::IEvalValue** eval) override
    {
        return m_inner->getVisibleEval(eval);
    }
    daq::ErrCode getUnit(daq::IUnit** unit) override { return m_inner->getUnit(unit); }
    daq::ErrCode getMinValue(daq::INumber** value) override { return m_inner->getMinValue(value); }
    daq::ErrCode getMaxValue(daq::INumber** value) override { return m_inner->getMaxValue(value); }
    daq::ErrCode getDefaultValue(daq::IBaseObject** value) override
    {
        return m_inner->getDefaultValue(value);
    }
    daq::ErrCode getSelectionValues(daq::IBaseObject** values) override
    {
        return m_inner->getSelectionValues(values);
    }
    daq::ErrCode getSuggestedValues(daq::IList** values) override
    {
        return m_inner->getSuggestedValues(values);
    }
    daq::ErrCode getCallableInfo(daq::ICallableInfo** info) override
    {
        return m_inner->getCallableInfo(info);
    }
    daq::ErrCode getValidator(daq::IValidator** validator) override
    {
        return m_inner->getValidator(validator);
    }
    daq::ErrCode getCoercer(daq::ICoercer** coercer) override
    {
        return m_inner->getCoercer(coercer);
    }
    daq::ErrCode getReferencedPropertyName(daq::IString** name) override
    {
        return m_inner->getReferencedPropertyName(name);
    }

private:
    // Fails with error information attached and leaves the caller's output untouched, as the inner
    // property is never asked.
    static daq::ErrCode unreadable()
    {
        return daq::makeErrorInfo(OPENDAQ_ERR_NOTIMPLEMENTED, "Not readable here");
    }

    daq::PropertyPtr m_inner;
    bool m_propertyTypeFails;
};

daq::PropertyPtr halfReadable(daq::PropertyPtr inner, bool propertyTypeFails)
{
    // The new object comes with one reference, which adopt takes over without adding another, so
    // it is freed with its last pointer.
    return daq::PropertyPtr::adopt(daq::createObject<daq::IProperty, HalfReadableProperty>(
        std::move(inner), propertyTypeFails));
}

// A fixture object made with the SDK itself: one property of each kind the
// extraction treats apart.
daq::PropertyObjectPtr extractionFixture()
{
    // Both types have to be registered before the enumeration and the struct below are made, since
    // those look their type up by name in this manager.
    auto types = daq::TypeManager();
    types.addType(daq::EnumerationType("FixtureMode", daq::List<daq::IString>({"Idle", "Run"})));
    types.addType(daq::StructType(
        "FixturePoint", daq::List<daq::IString>({"X", "Y"}),
        daq::List<daq::IBaseObject>({0.0, 0.0}),
        daq::List<daq::IType>({daq::SimpleType(daq::ctFloat), daq::SimpleType(daq::ctFloat)})));
    auto object = daq::PropertyObject();
    object.addProperty(daq::PropertyBuilder("Rate", daq::ctFloat)
                           .setDefaultValue(daq::Floating(2.5))
                           .setUnit(daq::Unit("Hz", 7, "hertz", "frequency"))
                           .setMinValue(daq::Floating(0.0))
                           .setMaxValue(daq::Floating(10.0))
                           .build());
    object.addProperty(
        daq::EnumerationProperty("Mode", daq::Enumeration("FixtureMode", "Run", types)));
    // Just "Y" is set, to a value that differs from the type's default of 0.0, so the test can
    // recognise it in the struct's JSON.
    auto fields = daq::Dict<daq::IString, daq::IBaseObject>();
    fields.set("Y", 1.5);
    object.addProperty(daq::StructProperty("Point", daq::Struct("FixturePoint", fields, types)));
    auto inner = daq::PropertyObject();
    inner.addProperty(daq::IntProperty("Port", 7420));
    object.addProperty(daq::ObjectProperty("Transport", inner));
    object.addProperty(daq::FunctionProperty(
        "Scale", daq::FunctionInfo(
                     daq::ctFloat,
                     daq::List<daq::IArgumentInfo>({daq::ArgumentInfo("factor", daq::ctFloat),
                                                    daq::ListArgumentInfo("items", daq::ctInt)}),
                     true)));
    // Both hold ordinary integers. The first loses its value type and must survive extraction; the
    // second loses its property type and must be dropped.
    object.addProperty(halfReadable(daq::IntProperty("Opaque", 3), false));
    object.addProperty(halfReadable(daq::IntProperty("Shapeless", 4), true));
    return object;
}

std::optional<ComponentProperty> extractedNamed(const std::vector<ComponentProperty>& list,
                                                const QString& name)
{
    for (const auto& property : list) {
        if (property.name == name)
            return property;
    }
    return std::nullopt;
}

TEST(MirrorExtraction, EachKindOfPropertyIsModelledAsTheCacheShowsIt)
{
    ASSERT_TRUE(mirrorRun().started.ok());
    const auto fixture = extractionFixture();
    // Counted after the fixture is made, so the comparison covers just the extraction and the
    // wrapper created for it.
    const auto before = liveSdkObjects();
    DebugLines lines;
    const auto extracted = onWorker<std::vector<ComponentProperty>>([&fixture](OpenDAQ& daq) {
        const auto object =
            opendaq::fromHandle<opendaq::PropertyObject>(fixture.getObject(), daq._daq(), false);
        return daq._extractProperties(*object);
    });
    EXPECT_EQ(liveSdkObjects(), before) << "every wrapper went back";
    // Seven properties went in; "Shapeless" is missing, and the log must say why.
    ASSERT_EQ(extracted.size(), 6u);
    EXPECT_FALSE(extractedNamed(extracted, QStringLiteral("Shapeless")));
    EXPECT_TRUE(lines.anyStartsWith(
        QStringLiteral("searchComponents: dropping unreadable property 'Shapeless': ")))
        << lines.lines().join(QLatin1Char('\n')).toStdString();

    const auto opaque = extractedNamed(extracted, QStringLiteral("Opaque"));
    ASSERT_TRUE(opaque);
    // An unreadable value type is modelled as undefined and leaves both JSON fields empty, but the
    // value itself is still read.
    EXPECT_EQ(opaque->valueType, opendaq::CoreType::undefined);
    EXPECT_EQ(opaque->valueJson, std::nullopt);
    EXPECT_EQ(opaque->selectionJson, std::nullopt);
    EXPECT_EQ(opaque->value, SendableValue(3));

    const auto rate = extractedNamed(extracted, QStringLiteral("Rate"));
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->value, SendableValue(2.5));
    EXPECT_EQ(rate->minValue, SendableValue(0.0));
    EXPECT_EQ(rate->maxValue, SendableValue(10.0));
    ASSERT_TRUE(rate->unit);
    // Gathers the keys in their stored order, because the unit is a list of pairs and the
    // comparison fixes the sequence as well as the names.
    QStringList keys;
    for (const auto& entry : *rate->unit)
        keys.append(sendableText(entry.first));
    EXPECT_EQ(keys, (QStringList{"__type", "id", "symbol", "name", "quantity"}));
    EXPECT_EQ(*findPair(*rate->unit, "id"), SendableValue(7));

    const auto mode = extractedNamed(extracted, QStringLiteral("Mode"));
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->valueType, opendaq::CoreType::enumeration);
    // The value is the enumerator's name as text. The numbers belonging to the names are found in
    // the enumeration's own list, which keeps the type's order.
    EXPECT_EQ(mode->value, SendableValue("Run"));
    ASSERT_TRUE(mode->enumeration);
    EXPECT_EQ(mode->enumeration->typeName, QStringLiteral("FixtureMode"));
    ASSERT_EQ(mode->enumeration->enumerators.size(), 2u);
    EXPECT_EQ(mode->enumeration->enumerators[0].first, SendableValue("Idle"));
    EXPECT_TRUE(mode->selectionJson && mode->selectionJson->contains(QStringLiteral("FixtureMode")))
        << "the enumeration type's JSON";
    EXPECT_TRUE(mode->valueJson);

    const auto point = extractedNamed(extracted, QStringLiteral("Point"));
    ASSERT_TRUE(point);
    EXPECT_EQ(point->valueType, opendaq::CoreType::struct_);
    // A struct has no simple value to show, so the plain field is null and its content is carried
    // by the JSON alone.
    EXPECT_TRUE(point->value.isNull());
    EXPECT_TRUE(point->selectionValues.isNull());
    EXPECT_TRUE(point->valueJson && point->valueJson->contains(QStringLiteral("1.5")));
    EXPECT_EQ(point->selectionJson, std::nullopt);

    const auto transport = extractedNamed(extracted, QStringLiteral("Transport"));
    ASSERT_TRUE(transport);
    // An object property shows its content as nested properties, each extracted like one at the
    // top level, and has no value of its own.
    EXPECT_TRUE(transport->value.isNull());
    ASSERT_EQ(transport->properties->size(), 1u);
    EXPECT_EQ((*transport->properties)[0].name, QStringLiteral("Port"));
    EXPECT_EQ((*transport->properties)[0].value, SendableValue(7420));

    const auto scale = extractedNamed(extracted, QStringLiteral("Scale"));
    ASSERT_TRUE(scale);
    ASSERT_TRUE(scale->callableInfo);
    const auto& info = *scale->callableInfo;
    // The callable info is a list of key and value pairs, with the types stored as the integers of
    // the core type enumeration, hence the casts in the expected values.
    EXPECT_EQ(*findPair(info, "__type"), SendableValue("CallableInfo"));
    EXPECT_EQ(*findPair(info, "returnType"),
              SendableValue(std::int64_t(opendaq::CoreType::float_)));
    EXPECT_EQ(*findPair(info, "const"), SendableValue(true));
    const auto* arguments = std::get_if<SendableList>(findPair(info, "arguments"));
    ASSERT_NE(arguments, nullptr);
    ASSERT_EQ(arguments->size(), 2u);
    const auto* items = std::get_if<SendablePairs>(&(*arguments)[1]);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(*findPair(*items, "itemType"),
              SendableValue(std::int64_t(opendaq::CoreType::integer)));
    // The first argument is a plain number, so the key is missing altogether and not present with
    // an empty value. Only the list argument names an item type.
    EXPECT_EQ(findPair(*std::get_if<SendablePairs>(&(*arguments)[0]), "itemType"), nullptr);
    EXPECT_EQ(scale->valueJson.has_value(), true) << "the callable info's JSON";
}

} // namespace
