// The layer as the app meets it: this executable links neither the plug-in nor the bindings
// library and opens both by bare file name, found beside it through RUNPATH $ORIGIN.
#include "mossbrine/records.h"
#include "quorvanem/opendaq/events.h"
#include "quorvanem/opendaq/values.h"
#include "quorvanem/opendaq/wrappers.h"
#include "worker_thread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace opendaq::testing {
namespace {

// Has to be the first in the process to initialize the runtime. Once one exists, initialize()
// returns it whatever file name is given, and the attempts below would not fail.
TEST(WithoutTheLibrary, InitializeNamesTheReleaseAndTriesAgainNextTime)
{
    // The second attempt shows that a failure leaves nothing behind: it must fail in the same way,
    // and the call with the default name after the loop must still succeed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            OpenDaq::initialize("libquorvanem_not_there.so");
            FAIL() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("daqBaseObject_releaseRef"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_NE(OpenDaq::initialize(), nullptr);
}

// By bare name, as the app opens it; beside this executable where a sanitizer's dlopen wrapper
// hides the caller's RUNPATH.
void* openPlugin()
{
    const char* name = "libmossbrine_plugin.so";
    if (void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))
        return library;
    // The link leads to the running executable, so its parent is the folder the plug-in lies in,
    // whatever the working directory is. A failure here returns null, and dlerror() then describes
    // this second attempt.
    const auto beside = fs::read_symlink("/proc/self/exe").parent_path() / name;
    return ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The plug-in's functions this test calls, bound by name as the app binds them.
struct Plugin
{
    // Initialized before the constructor's body runs, which uses the handle to look up the
    // functions below.
    void* library = openPlugin();
    AppContext (*createInstance)(const char*, const char*, CoreEventCallback,
                                 const char*) = nullptr;
    void (*freeContext)(AppContext*) = nullptr;
    bool (*connectToDevice)(AppContext*, const char*, CoreEventCallback, Client_Type,
                            Connection_Exception*, bool) = nullptr;
    bool (*setProperty)(AppContext*, const char*, const char*, const char*,
                        OpenDAQ_Error*) = nullptr;
    bool (*setAttribute)(AppContext*, const char*, const char*, const char*,
                         OpenDAQ_Error*) = nullptr;
    bool (*addFunctionBlock)(AppContext*, const char*, const char*, char**) = nullptr;
    bool (*removeFunctionBlock)(AppContext*, const char*, const char*) = nullptr;
    bool (*disconnectDevice)(AppContext*, const char*, bool, bool, bool) = nullptr;
    void (*freeCharPointer)(char*) = nullptr;
    const char* (*fStringText)(const F_String*) = nullptr;

    Plugin()
    {
        // Leaves the function pointers null, so the test can report the load error. A null handle
        // must not reach dlsym, which on Linux takes it as a request to search the libraries
        // already loaded.
        if (library == nullptr)
            return;
        bind(createInstance, "create_instance");
        bind(freeContext, "free_context");
        bind(connectToDevice, "connect_to_device");
        bind(setProperty, "set_property");
        bind(setAttribute, "set_attribute");
        bind(addFunctionBlock, "add_function_block");
        bind(removeFunctionBlock, "remove_function_block");
        bind(disconnectDevice, "disconnect_device");
        bind(freeCharPointer, "free_char_pointer");
        bind(fStringText, "F_String_cstr");
    }

    template <typename Function>
    void bind(Function& function, const char* name)
    {
        // The pointer type comes from the member passed in, so the declarations above must match
        // the plug-in's own signatures; dlsym cannot check them. An unknown name gives null.
        function = reinterpret_cast<Function>(::dlsym(library, name));
    }
};

// Core events of the instance are not this test's business; each carries two references.
void releaseCoreEvent(void* sender, void* arguments)
{
    // The plug-in takes a plain function pointer, which cannot capture a runtime, so the shared
    // one is fetched on each call.
    const auto runtime = OpenDaq::initialize();
    runtime->release(sender);
    runtime->release(arguments);
}

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps runs at the same time apart: process 4321 works in
        // quorvanem_opendaq_e2e_4321.
        m_base =
            fs::temp_directory_path() / ("quorvanem_opendaq_e2e_" + std::to_string(::getpid()));
        // An earlier run that ended without TearDown() may have left a folder under the same
        // process id.
        fs::remove_all(m_base);
        fs::create_directories(modules());
        fs::create_directories(m_base / "documents");
        // Links to just these four module files go into a folder of their own, so what the
        // instance finds there does not depend on the build folder's other contents.
        for (const fs::path module : {QUORVANEM_DEVICE_MODULE_FILE, SIM_NATIVE_MODULE_FILE,
                                      REF_FB_MODULE_FILE, QN_FB_MODULE_FILE})
            fs::create_symlink(module, modules() / module.filename());
        ::setenv("QUORVANEM_BENCH_FOLDER", (m_base / "bench").c_str(), 1);
        ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
    }
    // remove_all() deletes the links themselves and does not follow them, so the module files
    // stay.
    void TearDown() override { fs::remove_all(m_base); }

    fs::path modules() const { return m_base / "modules"; }
    std::string documents() const { return (m_base / "documents").string(); }

    fs::path m_base;
};

TEST_F(EndToEnd, TheContextsInstanceThroughTheTable)
{
    const Plugin plugin;
    ASSERT_NE(plugin.library, nullptr) << ::dlerror();
    ASSERT_NE(plugin.createInstance, nullptr);
    AppContext context =
        plugin.createInstance(modules().c_str(), documents().c_str(), releaseCoreEvent, "QV-E2E-7");
    ASSERT_NE(context.instance, nullptr);

    const auto runtime = OpenDaq::initialize();
    auto& bindings = runtime->bindings();
    // addRef returns the count after the increase, so one less is the count before: with 3
    // references it returns 4, and 3 is kept. The release on the next line undoes the increase.
    const int countBefore = bindings.daqBaseObject_addRef(context.instance) - 1;
    bindings.daqBaseObject_releaseRef(context.instance);
    {
        // Borrowed, because the context keeps its reference until freeContext() at the end of the
        // test.
        const auto instance = fromHandle<Instance>(context.instance, runtime, false);
        EXPECT_EQ(instance->kind(), ComponentKind::device);
        char address[32];
        // With glibc, %p prints "0x" and lowercase hex digits, the same form that toString()
        // builds, so the two texts can be compared.
        std::snprintf(address, sizeof address, "%p", context.instance);
        EXPECT_EQ(instance->toString(), std::string("Instance(") + address + ", borrowed)");
        EXPECT_EQ(instance->tryCast<Channel>(), nullptr);

        const auto device = instance->cast<Device>();
        const auto folder = instance->cast<Folder>();
        const auto component = instance->cast<Component>();
        const auto object = instance->cast<PropertyObject>();
        // The four casts hold separate references to one object. The DaqObjectPtr copies in this
        // list only share the wrappers and add none.
        for (const DaqObjectPtr& cast : {DaqObjectPtr(device), DaqObjectPtr(folder),
                                         DaqObjectPtr(component), DaqObjectPtr(object)}) {
            EXPECT_TRUE(cast->owned());
            EXPECT_EQ(cast->kind(), ComponentKind::device);
        }
        // Ends one cast while the others live on; the device must still answer afterwards.
        folder->dispose();
        EXPECT_EQ(device->kind(), ComponentKind::device);

        const auto value = [&](const char* name) {
            void* nameString = toDaq(name, runtime);
            void* cell = nullptr;
            const auto code = bindings.daqPropertyObject_getPropertyValue(
                object->as<daqPropertyObject>(), static_cast<daqString*>(nameString), &cell);
            // Released before the code is checked, so a failing call does not leave the name
            // string behind.
            runtime->release(nameString);
            check(code, "daqPropertyObject_getPropertyValue");
            // The cell's reference goes to fromDaq(), which releases it; the caller gets a value
            // with nothing to clean up by hand.
            return fromDaq(cell, runtime);
        };
        EXPECT_EQ(value("SerialNumber"), PlainValue("QV-E2E-7"));
        EXPECT_EQ(value("GroupDeviceSerialNumberList"), PlainValue(PlainList{}));
        const PlainValue configuration = value("Configuration");
        // Points into configuration, which therefore has to be a named variable that outlives it.
        // A property object has no plain form, so fromDaq() gives a generic wrapper.
        const auto* wrapper = std::get_if<DaqObjectPtr>(&configuration);
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ((*wrapper)->className(), std::string("GenericDaqObject"));
        // The JSON form keeps the quotation marks around a string, unlike the plain value compared
        // above.
        EXPECT_EQ(object->getPropertyValueJson("SerialNumber"), "\"QV-E2E-7\"");
    }
    // The wrappers ended with the block, so the count must be back where it started. It is read
    // before freeContext(), while the handle is still valid.
    EXPECT_EQ(bindings.daqBaseObject_addRef(context.instance) - 1, countBefore);
    bindings.daqBaseObject_releaseRef(context.instance);
    plugin.freeContext(&context);
}

// Injects a fault into a bench device through the module the instance loaded.
bool injectBenchFault(const fs::path& module, const char* serialNumber, const char* fault)
{
    // RTLD_NOLOAD gives a handle only when the module is loaded already, so the fault reaches the
    // copy the instance uses, and a module that is not loaded makes the function return false. The
    // handle still counts as an open and needs the dlclose below.
    void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    using InjectFault = std::uint32_t (*)(const char*, const char*, const char*);
    const auto inject = reinterpret_cast<InjectFault>(::dlsym(library, "quorvaneSimInjectFault"));
    // True only when the function was found and reported success; without the null check an
    // unknown symbol would be called.
    const bool done = inject != nullptr && !daqFailed(inject(serialNumber, fault, ""));
    ::dlclose(library);
    return done;
}

// What the worker's handler kept of one core event.
struct Seen
{
    CoreEventType type{};
    std::optional<QString> sender;
    PlainMap parameters; // wrappers already read and replaced by their global ids
};

// Reads the count by raising and lowering it, as there is no plain query in use here. The handle
// must be alive, and the result means something only while no other thread changes the count.
int referencesOf(const OpenDaq& runtime, void* handle)
{
    const int count = runtime.bindings().daqBaseObject_addRef(handle);
    runtime.bindings().daqBaseObject_releaseRef(handle);
    return count - 1;
}

TEST_F(EndToEnd, TheBenchWalkedAndItsChangesAsEvents)
{
    const Plugin plugin;
    ASSERT_NE(plugin.library, nullptr) << ::dlerror();
    AppContext context =
        plugin.createInstance(modules().c_str(), documents().c_str(), releaseCoreEvent, "QV-E2E-8");
    ASSERT_NE(context.instance, nullptr);

    // The wrappers are made, used and reset inside worker.run(), because the runtime belongs to
    // the worker. This thread calls the plug-in and looks at the results in between.
    Worker worker;
    OpenDaqPtr runtime;
    std::shared_ptr<Instance> instance;
    std::vector<Seen> seen;
    DaqEventSubscriptionPtr coreEvents;
    int instanceBefore = 0;
    int rootBefore = 0;
    void* rootHandle = nullptr;
    worker.run([&] {
        runtime = OpenDaq::initialize();
        instance = fromHandle<Instance>(context.instance, runtime, false);
        const auto root = instance->rootDevice();
        rootHandle = root->handle();
        // Both counts are taken before the subscription exists, so that the end of the test can
        // show that subscribing, walking the tree and reading events gave everything back.
        instanceBefore = referencesOf(*runtime, context.instance);
        rootBefore = referencesOf(*runtime, rootHandle) - 1; // less this wrapper's
        const auto instanceContext = instance->context();
        coreEvents = subscribeCoreEvent(*instanceContext, [&](CoreEvent event) {
            Seen record{event.type, event.senderGlobalId, {}};
            for (const auto& [key, value] : event.parameters) {
                // A wrapper is replaced by its global id while the component can still be asked,
                // since it may be gone when the test looks. Wrappers of anything else are dropped,
                // and plain values are kept as they are.
                const auto* wrapper = std::get_if<DaqObjectPtr>(&value);
                const auto component = wrapper ? (*wrapper)->tryCast<Component>() : nullptr;
                if (component)
                    record.parameters.set(key, component->globalId().value_or(""));
                else if (!wrapper)
                    record.parameters.set(key, value);
            }
            // The record holds only plain values by now, so the event's references can end here
            // and do not disturb the counts compared later.
            event.dispose();
            seen.push_back(std::move(record));
        });
        // The subscription has to go on without this wrapper of the context.
        instanceContext->dispose();
    });

    Connection_Exception code{};
    ASSERT_TRUE(plugin.connectToDevice(&context, "daq.nd://127.0.0.1:7420", nullptr,
                                       Client_Type::CONTROL, &code, false));
    ASSERT_TRUE(plugin.connectToDevice(&context, "daq.nd://127.0.0.4:7421", nullptr,
                                       Client_Type::CONTROL, &code, false));
    ASSERT_EQ(context.connected_devices.count, 2u);
    // Copied into strings of the test's own, as the ids are needed long after this point and the
    // list belongs to the context.
    const QString quenbyId = plugin.fStringText(&context.connected_devices.items[0].id);
    const QString vantorId = plugin.fStringText(&context.connected_devices.items[1].id);
    // Events are handled on the worker, so the queue has to be emptied before this thread reads
    // seen.
    worker.drain();
    EXPECT_FALSE(seen.empty());

    worker.run([&] {
        const auto root = instance->rootDevice();
        EXPECT_EQ(root->globalId(), "/quorvanem");
        const auto devices = root->getDevices();
        // A failing ASSERT inside the lambda leaves only the lambda; the test itself goes on after
        // worker.run().
        ASSERT_EQ(devices.size(), 2u);
        // The tree lists the devices in the order they were connected, the same order as in the
        // context's list.
        EXPECT_EQ(devices[0]->globalId(), quenbyId);
        EXPECT_EQ(devices[1]->globalId(), vantorId);
        for (const auto& device : devices) {
            EXPECT_EQ(device->kind(), ComponentKind::device);
            EXPECT_EQ(device->info()->manufacturer(), "Quorvane");
            const auto channels = device->getChannels();
            ASSERT_FALSE(channels.empty());
            std::size_t domains = 0;
            for (const auto& channel : channels) {
                EXPECT_EQ(channel->kind(), ComponentKind::channel);
                EXPECT_NE(channel->tags(), nullptr);
                for (const auto& signal : channel->getSignals()) {
                    EXPECT_EQ(signal->kind(), ComponentKind::signal);
                    // A signal may have no domain signal, so null is accepted for a single one;
                    // the count checked below asks for at least one per device.
                    if (const auto domain = signal->domainSignal()) {
                        EXPECT_EQ(domain->kind(), ComponentKind::signal);
                        ++domains;
                    }
                }
                for (const auto& port : channel->getInputPorts())
                    EXPECT_EQ(port->kind(), ComponentKind::inputPort);
            }
            EXPECT_GT(domains, 0u);
            const auto statuses = device->statusContainer()->statuses();
            ASSERT_TRUE(statuses.has_value());
            for (const auto& [name, status] : *statuses) {
                const auto* wrapper = std::get_if<DaqObjectPtr>(&status);
                ASSERT_NE(wrapper, nullptr);
                EXPECT_EQ((*wrapper)->className(), std::string("Enumeration"));
                // The static cast relies on the class name checked just above; it does no check of
                // its own.
                EXPECT_TRUE(std::static_pointer_cast<Enumeration>(*wrapper)->value().has_value());
                EXPECT_TRUE(device->statusContainer()->getStatusMessage(std::get<QString>(name)));
            }
        }
        const auto quenby = devices[0];
        EXPECT_EQ(quenby->getProperty("SampleRate")->unit()->symbol(), "Hz");
        const PlainValue ranges = quenby->getProperty("InputRange")->selectionValues();
        EXPECT_EQ(ranges, PlainValue(PlainList{"±1 V", "±10 V", "±100 V"}));

        // The root's configuration functions: a callable's arguments and a call.
        const PlainValue configuration = root->getPropertyValue("Configuration");
        // The value arrives as a generic wrapper, and the cast asks the object for the property
        // interface. The cast result holds its own reference.
        const auto configurations = std::get<DaqObjectPtr>(configuration)->cast<PropertyObject>();
        const auto save = configurations->getProperty("Save")->callableInfo()->arguments();
        ASSERT_EQ(save.size(), 1u);
        EXPECT_EQ(save[0]->name(), "configurationName");
        EXPECT_EQ(save[0]->type(), CoreType::string);
        const PlainValue names = configurations->getPropertyValue("GetConfigurations");
        // The property's value is itself a function object: it is read like other values, cast to
        // a callable and then called without arguments.
        const auto function = std::get<DaqObjectPtr>(names)->cast<DaqFunction>();
        EXPECT_TRUE(std::holds_alternative<PlainList>(function->call()));

        const auto vantor = devices[1];
        vantor->setOperationModeRecursive(OperationMode::idle);
        EXPECT_EQ(vantor->operationMode(), OperationMode::idle);
        // Set on the device and read from its first channel, which shows that the mode went down
        // the tree.
        EXPECT_EQ(vantor->getChannels().at(0)->operationMode(), OperationMode::idle);
        // This mode is expected to be refused, and the exception must name the library call that
        // failed.
        try {
            vantor->setOperationModeRecursive(OperationMode::safeOperation);
            ADD_FAILURE() << "no exception";
        } catch (const OpenDaqException& error) {
            EXPECT_EQ(error.where(), "daqDevice_setOperationModeRecursive");
        }
    });

    // Writes through the plug-in, seen on the core event and on a write subscription.
    std::vector<PropertyValueEventArgs> writes;
    DaqEventSubscriptionPtr gainWrites;
    worker.run([&] {
        const auto quenby = instance->rootDevice()->findComponent(quenbyId);
        gainWrites =
            subscribeOnPropertyValueWrite(*quenby, "Gain", [&](PropertyValueEventArgs args) {
                // Disposed before it is stored, so writes keeps no openDAQ references. The name
                // and the plain values compared later remain readable.
                args.dispose();
                writes.push_back(std::move(args));
            });
    });
    // Drops what was gathered while connecting and walking the tree, so the search below finds the
    // events of the following changes.
    seen.clear();
    const QString channelId = quenbyId + "/IO/AI0";
    // The value goes in as text; the event further down must carry it as the number 2.5.
    ASSERT_TRUE(plugin.setProperty(&context, quenbyId.toUtf8(), "Gain", "2.5", nullptr));
    ASSERT_TRUE(plugin.setAttribute(&context, channelId.toUtf8(), "name", "Left", nullptr));
    char* blockId = nullptr;
    ASSERT_TRUE(
        plugin.addFunctionBlock(&context, quenbyId.toUtf8(), "RefFBModuleStatistics", &blockId));
    // Copied first, because the plug-in allocated the text and its own function has to free it.
    const QString block = blockId;
    plugin.freeCharPointer(blockId);
    worker.drain(); // the added block is read while it is still in the tree
    ASSERT_TRUE(plugin.removeFunctionBlock(&context, quenbyId.toUtf8(), block.toUtf8()));
    ASSERT_TRUE(injectBenchFault(modules() / fs::path(SIM_NATIVE_MODULE_FILE).filename(), "QV-1002",
                                 "ConnectionLost"));
    worker.drain();

    // Gives the first event of that type from that sender, or null. The result points into seen,
    // so it must not be used after further events have been added.
    const auto find = [&](CoreEventType type, const QString& sender) -> const Seen* {
        for (const auto& event : seen) {
            if (event.type == type && event.sender == sender)
                return &event;
        }
        return nullptr;
    };
    const Seen* value = find(CoreEventType::propertyValueChanged, quenbyId);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value->parameters.find("Name"), PlainValue("Gain"));
    // Values of different types are never equal, so this also checks that the gain arrives as a
    // floating-point number and not as text.
    EXPECT_EQ(*value->parameters.find("Value"), PlainValue(2.5));
    const Seen* attribute = find(CoreEventType::attributeChanged, channelId);
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(*attribute->parameters.find("AttributeName"), PlainValue("Name"));
    EXPECT_EQ(*attribute->parameters.find("Name"), PlainValue("Left"));
    // Cuts the block's own id off its path to get the parent that sends the event. For "/a/FB/b"
    // the last slash is at 5, so left(5) gives "/a/FB".
    const QString blocks = block.left(block.lastIndexOf('/'));
    const Seen* added = find(CoreEventType::componentAdded, blocks);
    ASSERT_NE(added, nullptr);
    // The event carried the component itself; the handler above stored its global id instead.
    EXPECT_EQ(*added->parameters.find("Component"), PlainValue(block));
    const Seen* removed = find(CoreEventType::componentRemoved, blocks);
    ASSERT_NE(removed, nullptr);
    // The removal names only the last part of the path: for "/a/FB/b", mid(6) gives "b".
    EXPECT_EQ(*removed->parameters.find("Id"), PlainValue(block.mid(block.lastIndexOf('/') + 1)));
    // The fault was injected into the second device, so the change of status must come from that
    // one.
    EXPECT_NE(find(CoreEventType::connectionStatusChanged, vantorId), nullptr);

    // Exactly one write is expected: the subscription is for a single property, and the attribute
    // and block changes must not show up here.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].propertyName, "Gain");
    EXPECT_EQ(writes[0].value, PlainValue(2.5));
    // The gain before the write, so the arguments must keep the old and the new value apart.
    EXPECT_EQ(writes[0].oldValue, PlainValue(1.0));

    // Restores the connection before the device is disconnected below.
    ASSERT_TRUE(injectBenchFault(modules() / fs::path(SIM_NATIVE_MODULE_FILE).filename(), "QV-1002",
                                 "ConnectionRecovered"));
    worker.run([&] {
        // The order matters: the subscriptions are cancelled and dropped first, then no callback
        // may be left over, and only then can the reference counts match those taken at the start.
        gainWrites->cancel();
        coreEvents->cancel();
        gainWrites.reset();
        coreEvents.reset();
        EXPECT_EQ(detail::reapEventCallbacks(), 0u);
        EXPECT_EQ(referencesOf(*runtime, rootHandle), rootBefore);
        EXPECT_EQ(referencesOf(*runtime, context.instance), instanceBefore);
        // Dropped on the worker and before freeContext(), since this borrowed wrapper does not
        // keep the instance alive.
        instance.reset();
    });
    // As the app leaves: the devices first, so the instance ends with its last reference.
    EXPECT_TRUE(plugin.disconnectDevice(&context, vantorId.toUtf8(), false, false, false));
    EXPECT_TRUE(plugin.disconnectDevice(&context, quenbyId.toUtf8(), false, false, false));
    plugin.freeContext(&context);
}

} // namespace
} // namespace opendaq::testing
