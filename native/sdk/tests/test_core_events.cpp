#include <coretypes/implementation.h>
#include <gtest/gtest.h>
#include <mutex>
#include <opendaq/device_impl.h>
#include <opendaq/device_info.h>
#include <thread>

using namespace daq;

namespace {

struct Received
{
    Int id;
    std::string name;
    std::string sender;
    std::map<std::string, std::string> params;
    std::thread::id thread;
};

// Collects every core event of a context, as texts, from whatever thread raises it.
class Recorder
{
public:
    explicit Recorder(const ContextPtr& context) : m_event(context.getOnCoreEvent())
    {
        m_handler = EventHandler([this](const BaseObjectPtr& sender, const EventArgsPtr& args) {
            const auto core = args.asPtr<ICoreEventArgs>();
            Received r{core.getEventId(),
                       core.getEventName().toStdString(),
                       sender.asPtr<IComponent>().getGlobalId().toStdString(),
                       {},
                       std::this_thread::get_id()};
            const auto params = core.getParameters();
            for (const auto& key : params.getKeyList()) {
                const auto value = params.get(key);
                r.params[key.toStdString()] = value.assigned() ? value.toString() : "null";
            }
            std::lock_guard lock(m_mutex);
            m_received.push_back(std::move(r));
        });
        m_event += m_handler;
    }
    ~Recorder() { m_event -= m_handler; }

    std::vector<Received> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_received, {});
    }

private:
    EventPtr m_event;
    EventHandlerPtr m_handler;
    std::mutex m_mutex;
    std::vector<Received> m_received;
};

struct Case
{
    const char* operation;
    std::function<void()> run;
    Int id;
    const char* name;
    const char* sender;
    std::map<std::string, std::string> params;
};

int referencesOf(IBaseObject* object)
{
    object->addRef();
    return object->releaseRef();
}

struct Fixture
{
    ContextPtr context = Context();
    FolderConfigPtr root = Folder(context, nullptr, "root");
    ComponentPtr item = Component(context, root, "item");
    EnumerationTypePtr statusType =
        EnumerationType("ComponentStatusType", List<IString>({String("Ok"), String("Error")}));

    Fixture()
    {
        root.addItem(item);
        item.addProperty(IntProperty("Rate", 100));
        item.getStatusContainer().addStatus("ComponentStatus",
                                            EnumerationWithType(statusType, "Ok"));
    }
    ~Fixture() { root.dispose(); }
};

void runTable(Fixture& fixture, const std::vector<Case>& cases)
{
    Recorder recorder(fixture.context);
    for (const auto& c : cases) {
        const auto sender = fixture.root.findComponent(c.sender);
        ASSERT_TRUE(sender.assigned()) << c.operation;
        const int before = referencesOf(sender);
        std::thread::id worker;
        std::thread thread([&] {
            worker = std::this_thread::get_id();
            c.run();
        });
        thread.join();
        const auto received = recorder.take();
        ASSERT_EQ(received.size(), 1u) << c.operation;
        const auto& r = received[0];
        EXPECT_EQ(r.id, c.id) << c.operation;
        EXPECT_EQ(r.name, c.name) << c.operation;
        EXPECT_EQ(r.sender, c.sender) << c.operation;
        EXPECT_EQ(r.params, c.params) << c.operation;
        EXPECT_EQ(r.thread, worker) << c.operation;
        // The references the event took on its sender while handlers ran are given back.
        EXPECT_EQ(referencesOf(sender), before) << c.operation;
    }
}

TEST(CoreEvents, ComponentOperationsRaiseTheirEvents)
{
    Fixture f;
    const auto ok = EnumerationWithType(f.statusType, "Ok");
    const auto error = EnumerationWithType(f.statusType, "Error");
    const ComponentPtr added = Component(f.context, f.root, "other");
    runTable(f,
             {
                 {"rename",
                  [&] { f.item.setName("Renamed"); },
                  100,
                  "AttributeChanged",
                  "/root/item",
                  {{"AttributeName", "Name"}, {"Name", "Renamed"}}},
                 {"describe",
                  [&] { f.item.setDescription("about"); },
                  100,
                  "AttributeChanged",
                  "/root/item",
                  {{"AttributeName", "Description"}, {"Description", "about"}}},
                 {"deactivate",
                  [&] { f.item.setActive(false); },
                  100,
                  "AttributeChanged",
                  "/root/item",
                  {{"AttributeName", "Active"}, {"Active", "False"}}},
                 {"hide",
                  [&] { f.item.setVisible(false); },
                  100,
                  "AttributeChanged",
                  "/root/item",
                  {{"AttributeName", "Visible"}, {"Visible", "False"}}},
                 {"tag",
                  [&] { f.item.getTags().add("fast"); },
                  110,
                  "TagsChanged",
                  "/root/item",
                  {{"Tags", "[fast]"}}},
                 {"status",
                  [&] { f.item.getStatusContainer().setStatus("ComponentStatus", error, "bad"); },
                  120,
                  "StatusChanged",
                  "/root/item",
                  {{"ComponentStatus", error.toString()}, {"Message", "bad"}}},
                 {"property",
                  [&] { f.item.setPropertyValue("Rate", 200); },
                  0,
                  "PropertyValueChanged",
                  "/root/item",
                  {{"Owner", "daq::IComponent"}, {"Name", "Rate"}, {"Value", "200"}, {"Path", ""}}},
                 {"add",
                  [&] { f.root.addItem(added); },
                  40,
                  "ComponentAdded",
                  "/root",
                  {{"Component", "daq::IComponent"}}},
                 {"remove",
                  [&] { f.root.removeItem(added); },
                  50,
                  "ComponentRemoved",
                  "/root",
                  {{"Id", "other"}}},
             });
    (void)ok;
}

// A device that makes "Scaler" blocks, as a module's device would.
class BlockDevice final : public GenericDevice<>
{
public:
    using GenericDevice<>::GenericDevice;

protected:
    FunctionBlockPtr onAddFunctionBlock(const StringPtr& typeId, const PropertyObjectPtr&) override
    {
        return FunctionBlock(FunctionBlockType(typeId, typeId, ""), m_context, m_functionBlocks,
                             "Scaler_1");
    }
};

TEST(CoreEvents, DeviceOperationsRaiseTheirEvents)
{
    Fixture f;
    const auto device =
        DevicePtr::adopt(createObject<IDevice, BlockDevice>(f.context, f.root, String("dev")));
    f.root.addItem(device);
    const auto signal = Signal(f.context, device.getItem("Sig"), "sig");
    device.getItem("Sig").asPtr<IFolderConfig>().addItem(signal);
    const auto port = InputPort(f.context, f.root, "port");
    f.root.addItem(port);
    const auto connectionType = EnumerationType(
        "ConnectionStatusType", List<IString>({String("Connected"), String("Reconnecting")}));
    const auto reconnecting = EnumerationWithType(connectionType, "Reconnecting");
    device.getConnectionStatusContainer().addStatus(
        "ConfigurationStatus", EnumerationWithType(connectionType, "Connected"));
    FunctionBlockPtr block;
    runTable(
        f,
        {
            {"add block",
             [&] { block = device.addFunctionBlock("Scaler"); },
             40,
             "ComponentAdded",
             "/root/dev/FB",
             {{"Component", "daq::IFunctionBlock"}}},
            {"remove block",
             [&] { device.removeFunctionBlock(block); },
             50,
             "ComponentRemoved",
             "/root/dev/FB",
             {{"Id", "Scaler_1"}}},
            {"connect",
             [&] { port.connect(signal); },
             60,
             "SignalConnected",
             "/root/port",
             {{"Signal", "daq::ISignal"}}},
            {"disconnect", [&] { port.disconnect(); }, 70, "SignalDisconnected", "/root/port", {}},
            {"lock",
             [&] { device.lock(); },
             160,
             "DeviceLockStateChanged",
             "/root/dev",
             {{"IsLocked", "True"}}},
            {"unlock",
             [&] { device.unlock(); },
             160,
             "DeviceLockStateChanged",
             "/root/dev",
             {{"IsLocked", "False"}}},
            {"mode",
             [&] { device.setOperationMode(OperationModeType::Idle); },
             180,
             "DeviceOperationModeChanged",
             "/root/dev",
             {{"OperationMode", "1"}}},
            {"descriptor",
             [&] { signal.setDescriptor(nullptr); },
             80,
             "DataDescriptorChanged",
             "/root/dev/Sig/sig",
             {{"DataDescriptor", "null"}}},
            {"public",
             [&] { signal.setPublic(false); },
             100,
             "AttributeChanged",
             "/root/dev/Sig/sig",
             {{"AttributeName", "Public"}, {"Public", "False"}}},
            {"configuration load",
             [&] { device.loadConfiguration(device.saveConfiguration()); },
             90,
             "ComponentUpdateEnd",
             "/root/dev",
             {}},
        });
}

TEST(CoreEvents, UnchangedWritesRaiseNothingAndOwnEventSeesOnlyItsComponent)
{
    Fixture f;
    std::vector<Int> own;
    f.item.getOnComponentCoreEvent() += EventHandler(
        [&](const BaseObjectPtr&, const EventArgsPtr& args) { own.push_back(args.getEventId()); });
    Recorder recorder(f.context);
    f.item.setName("item");
    f.item.setActive(true);
    f.item.getTags().remove("none");
    EXPECT_TRUE(recorder.take().empty());
    f.root.setName("R");
    f.item.setName("I");
    EXPECT_EQ(recorder.take().size(), 2u);
    EXPECT_EQ(own, (std::vector<Int>{100}));
}

// Handlers that queue the arguments for another thread read them after the event has returned.
TEST(CoreEvents, ArgumentsKeptAfterTheEventStayReadable)
{
    Fixture f;
    EventArgsPtr kept;
    f.context.getOnCoreEvent() +=
        EventHandler([&](const BaseObjectPtr&, const EventArgsPtr& args) { kept = args; });
    f.item.setName("renamed");
    ASSERT_TRUE(kept.assigned());
    const auto params = kept.asPtr<ICoreEventArgs>().getParameters();
    EXPECT_EQ(params.get("Name").toString(), "renamed");
}

// A component holding an object two levels down (Outer.Inner.Gain) and a device with an info.
struct NestedFixture : Fixture
{
    PropertyObjectPtr inner = PropertyObject();
    PropertyObjectPtr outer = PropertyObject();
    DeviceInfoConfigPtr info = DeviceInfo("sim://dev", "Dev");
    DevicePtr device = Device(context, root, "dev", info);

    NestedFixture()
    {
        inner.addProperty(IntProperty("Gain", 1));
        outer.addProperty(ObjectProperty("Inner", inner));
        item.addProperty(ObjectProperty("Outer", outer));
        root.addItem(device);
    }
};

struct Heard
{
    Int id = -1;
    std::string sender;
    DictPtr<IString, IBaseObject> params;
};

// Every core event of the context, with its parameters as objects.
std::vector<Heard> hear(const ContextPtr& context, const std::function<void()>& run)
{
    std::vector<Heard> heard;
    const auto handler = EventHandler([&](const BaseObjectPtr& sender, const EventArgsPtr& args) {
        const auto core = args.asPtr<ICoreEventArgs>();
        heard.push_back({core.getEventId(), sender.asPtr<IComponent>().getGlobalId().toStdString(),
                         core.getParameters()});
    });
    context.getOnCoreEvent() += handler;
    run();
    context.getOnCoreEvent() -= handler;
    return heard;
}

struct ValueCase
{
    const char* what;
    std::function<void(NestedFixture&)> write;
    std::function<BaseObjectPtr(NestedFixture&)> owner;
    const char* sender;
    const char* name;
    const char* value;
    const char* path;
};

TEST(CoreEvents, ValueChangesNameTheOwnerAndThePathOfTheProperty)
{
    const std::vector<ValueCase> cases{
        {"component property", [](NestedFixture& f) { f.item.setPropertyValue("Rate", 7); },
         [](NestedFixture& f) { return BaseObjectPtr(f.item); }, "/root/item", "Rate", "7", ""},
        {"nested two levels, through the component",
         [](NestedFixture& f) { f.item.setPropertyValue("Outer.Inner.Gain", 5); },
         [](NestedFixture& f) { return BaseObjectPtr(f.inner); }, "/root/item", "Gain", "5",
         "Outer.Inner"},
        {"nested two levels, on the object itself",
         [](NestedFixture& f) { f.inner.setPropertyValue("Gain", 6); },
         [](NestedFixture& f) { return BaseObjectPtr(f.inner); }, "/root/item", "Gain", "6",
         "Outer.Inner"},
        {"device info",
         [](NestedFixture& f) { f.device.getInfo().setPropertyValue("location", "Lab 2"); },
         [](NestedFixture& f) { return BaseObjectPtr(f.info); }, "/root/dev", "location", "Lab 2",
         "DaqDeviceInfo"},
    };
    for (const auto& c : cases) {
        NestedFixture f;
        const auto heard = hear(f.context, [&] { c.write(f); });
        ASSERT_EQ(heard.size(), 1u) << c.what;
        const auto& h = heard[0];
        EXPECT_EQ(h.id, CoreEventIdPropertyValueChanged) << c.what;
        EXPECT_EQ(h.sender, c.sender) << c.what;
        EXPECT_EQ(h.params.getCount(), 4u) << c.what;
        EXPECT_TRUE(h.params.get("Owner").equals(c.owner(f))) << c.what;
        EXPECT_EQ(h.params.get("Name").toString(), c.name) << c.what;
        EXPECT_EQ(h.params.get("Value").toString(), c.value) << c.what;
        EXPECT_EQ(h.params.get("Path").toString(), c.path) << c.what;
    }
}

TEST(CoreEvents, NestedAddsAndRemovesCarryNameAndPath)
{
    NestedFixture f;
    const auto heard = hear(f.context, [&] {
        f.inner.addProperty(StringProperty("Mode", "a"));
        f.inner.removeProperty("Mode");
        f.device.getInfo().addProperty(StringProperty("rack", "3"));
    });
    ASSERT_EQ(heard.size(), 3u);
    const std::vector<std::tuple<Int, const char*, const char*>> expected{
        {CoreEventIdPropertyAdded, "/root/item", "Outer.Inner"},
        {CoreEventIdPropertyRemoved, "/root/item", "Outer.Inner"},
        {CoreEventIdPropertyAdded, "/root/dev", "DaqDeviceInfo"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [id, sender, path] = expected[i];
        EXPECT_EQ(heard[i].id, id) << i;
        EXPECT_EQ(heard[i].sender, sender) << i;
        EXPECT_EQ(heard[i].params.get("Path").toString(), path) << i;
    }
    EXPECT_EQ(heard[0].params.get("Name").toString(), "Mode");
    EXPECT_EQ(heard[1].params.get("Name").toString(), "Mode");
    EXPECT_TRUE(heard[0].params.get("Property").assigned());
    EXPECT_TRUE(heard[0].params.get("Owner").equals(f.inner));
}

// An object that no longer is the value of a property (replaced, removed, or its component gone)
// must not report its writes as the property's.
TEST(CoreEvents, DetachedObjectsRaiseNothing)
{
    NestedFixture f;
    const auto replacement = PropertyObject();
    replacement.addProperty(IntProperty("Gain", 1));
    f.outer.setPropertyValue("Inner", replacement);
    EXPECT_TRUE(hear(f.context, [&] { f.inner.setPropertyValue("Gain", 2); }).empty());
    const auto heard = hear(f.context, [&] { replacement.setPropertyValue("Gain", 3); });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].params.get("Path").toString(), "Outer.Inner");

    // Cleared: the default object is the value again and reports once more.
    f.outer.clearPropertyValue("Inner");
    EXPECT_TRUE(hear(f.context, [&] { replacement.setPropertyValue("Gain", 4); }).empty());
    EXPECT_EQ(hear(f.context, [&] { f.inner.setPropertyValue("Gain", 5); }).size(), 1u);

    f.item.removeProperty("Outer");
    EXPECT_TRUE(hear(f.context, [&] { f.inner.setPropertyValue("Gain", 6); }).empty());

    const auto info = f.info;
    f.root.dispose();
    EXPECT_NO_THROW(info.setPropertyValue("location", "gone"));
}

TEST(CoreEvents, NamesFollowIds)
{
    EXPECT_EQ(coreEventName(0), "PropertyValueChanged");
    EXPECT_EQ(coreEventName(160), "DeviceLockStateChanged");
    EXPECT_EQ(coreEventName(190), "PropertyOrderChanged");
    EXPECT_EQ(coreEventName(200), "");
    EXPECT_EQ(coreEventName(5), "");
}

} // namespace

namespace {

// Handlers may keep the arguments after the one who raised the event let go of its parameters.
TEST(CoreEventArgs, KeepTheirParametersAlive)
{
    const auto args = [] {
        auto params = Dict<IString, IBaseObject>();
        params.set(String("Name"), String("Rate"));
        return CoreEventArgs(CoreEventIdPropertyValueChanged, params);
    }();
    EXPECT_EQ(args.getParameters().get(String("Name")).toString(), "Rate");
}

TEST(CoreEvents, AnEventsSubscribersComeInTheOrderAddedAndOutliveAClear)
{
    const auto event = Event();
    const auto first = EventHandler([](const BaseObjectPtr&, const EventArgsPtr&) {});
    const auto second = EventHandler([](const BaseObjectPtr&, const EventArgsPtr&) {});
    event += first;
    event += second;
    const auto subscribers = event.getSubscribers();
    event->clear();
    ASSERT_EQ(subscribers.getCount(), 2u);
    EXPECT_EQ(subscribers.getItemAt(0).getObject(), first.getObject());
    EXPECT_EQ(subscribers.getItemAt(1).getObject(), second.getObject());
    EXPECT_EQ(event.getSubscriberCount(), 0u);
}

} // namespace
