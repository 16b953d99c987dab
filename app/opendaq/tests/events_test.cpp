// Core events and value-write events, raised by the SDK on other threads and handled on a
// worker QThread, over the small tree.
#include "quorvanem/opendaq/events.h"
#include "tree_fixture.h"
#include "worker_thread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <coreobjects/event.h>
#include <coreobjects/property_object_ptr.h>
#include <coreobjects/property_ptr.h>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <opendaq/component.h>
#include <opendaq/context.h>
#include <opendaq/device.h>
#include <opendaq/device_impl.h>
#include <thread>
#include <vector>

namespace opendaq::testing {
namespace {

// Runs job on a thread of its own, as the SDK's threads raise events.
void onOtherThread(const std::function<void()>& job)
{
    // The join makes this return only after job has finished, so whatever the job triggered has
    // already been raised when a test goes on to worker.drain(). A job must not throw, because an
    // exception leaving a std::thread ends the process.
    std::thread(job).join();
}

// Arguments of any shape: an id outside the table, no name, parameters that are no dictionary.
class CraftedArgs final : public daq::ImplementationOf<daq::ICoreEventArgs>
{
public:
    CraftedArgs(daq::Int id, daq::StringPtr name, daq::BaseObjectPtr parameters)
        : m_id(id), m_name(std::move(name)), m_parameters(std::move(parameters))
    {}
    daq::ErrCode getEventId(daq::Int* id) override { return daq::writeOut(id, m_id); }
    daq::ErrCode getEventName(daq::IString** name) override
    {
        // The caller gets a reference of its own and m_name keeps the one it holds. An unassigned
        // name becomes a null out value, which the "null name" case uses.
        return daq::writeOut(name, m_name.assigned() ? m_name.addRefAndReturn() : nullptr);
    }
    daq::ErrCode getParameters(daq::IDict** parameters) override
    {
        auto* object = m_parameters.assigned() ? m_parameters.addRefAndReturn() : nullptr;
        // The cast does not convert anything: for the "parameters not a dictionary" case a string
        // object travels out under an IDict pointer. A decoder therefore has to ask the object
        // what it is before using it as a dictionary.
        return daq::writeOut(parameters, reinterpret_cast<daq::IDict*>(object));
    }

private:
    daq::Int m_id;
    daq::StringPtr m_name;
    daq::BaseObjectPtr m_parameters;
};

// createObject returns an object that already carries one reference, and adopt takes that
// reference over without adding another. The tests compare reference counts of these arguments, so
// a stray reference here would never be given back.
daq::EventArgsPtr crafted(daq::Int id, daq::StringPtr name, daq::BaseObjectPtr parameters)
{
    return daq::EventArgsPtr::adopt(daq::createObject<daq::IEventArgs, CraftedArgs>(
        id, std::move(name), std::move(parameters)));
}

// What a handler saw of one core event.
struct Seen
{
    bool onWorker = false;
    CoreEventType type{};
    QString eventName;
    std::optional<QString> sender;
    std::vector<QString> keys;
    PlainValue value;             // the plain "Value", "Id" or attribute value
    std::optional<QString> added; // global id of an added component
    // Set only for events with an "Outer" parameter; it tells whether disposing the event also
    // disposed a wrapper two containers deep.
    bool nestedWrapperDisposed = false;
};

class Events : public TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        // The count is a baseline, not assumed to be zero. TearDown compares against it, so each
        // test must end its own subscriptions before it returns.
        m_callbacksBefore = detail::liveEventCallbackCount();
        worker.run([this] {
            // The reporter captures this, so TearDown has to take it away before the fixture is
            // destroyed. Tests read errors after draining the worker.
            setEventErrorReporter(
                [this](const std::string& message) { errors.push_back(message); });
        });
    }
    void TearDown() override
    {
        // Reaping comes first, so that callbacks whose handler has been let go in the meantime are
        // gone before the count is compared. All of this happens while the tree still exists,
        // ahead of the base class TearDown.
        worker.run([] {
            detail::reapEventCallbacks();
            setEventErrorReporter(nullptr);
        });
        EXPECT_EQ(detail::liveEventCallbackCount(), m_callbacksBefore) << "callbacks not freed";
        TreeTest::TearDown();
    }

    daq::DevicePtr sdkRoot() const { return daq::DevicePtr(reinterpret_cast<daq::IDevice*>(root)); }
    daq::EventPtr sdkCoreEvent() const { return sdkRoot().getContext().getOnCoreEvent(); }

    std::shared_ptr<Context> context() const
    {
        daqContext* context = nullptr;
        daqComponent_getContext(reinterpret_cast<daqComponent*>(root), &context);
        return fromHandle<Context>(context, runtime);
    }

    // A core-event subscription made on the worker, its handler recording into seen; the
    // context wrapper is gone at once, as the engine's start-up does.
    DaqEventSubscriptionPtr subscribeRecording()
    {
        // The job fills this local by reference, and it is returned right after run, so the helper
        // depends on run coming back only when the job is done.
        DaqEventSubscriptionPtr subscription;
        worker.run([&] {
            auto wrapper = context();
            subscription = subscribeCoreEvent(*wrapper, [this](CoreEvent event) {
                // Recording has to come before dispose, since record() asks the wrapper in
                // "Component" for its global id. For an "Outer" event record() has already
                // disposed the event, so the dispose below is then the second one.
                seen.push_back(record(event));
                event.dispose();
                // The name is still readable here because it is plain text, not a wrapper.
                // Throwing last means that the event is already in seen and disposed, so the test
                // can check both the record and the reported error.
                if (event.eventName == "Throw")
                    throw std::runtime_error("handler failed");
            });
            // The subscription has to live on without the wrapper it was made from; the events
            // that the tests receive afterwards prove that it does.
            wrapper->dispose();
        });
        return subscription;
    }

    Seen record(CoreEvent& event)
    {
        Seen record;
        record.onWorker = QThread::currentThread() == worker.thread();
        record.type = event.type;
        record.eventName = event.eventName;
        record.sender = event.senderGlobalId;
        // Every key is expected to be a string; std::get throws for a key of another kind, which
        // would show up as a handler error.
        for (const auto& [key, value] : event.parameters)
            record.keys.push_back(std::get<QString>(key));
        // If both keys were present, "Id" would win, as it is read last. A property change fills
        // value from "Value", and a removed component fills it from "Id".
        for (const char* key : {"Value", "Id"}) {
            if (const PlainValue* value = event.parameters.find(key))
                record.value = *value;
        }
        // This replaces whatever the loop above found: for an attribute change the value sits
        // under a key that is named by another parameter.
        if (event.type == CoreEventType::attributeChanged)
            record.value = event.attributeValue();
        if (const PlainValue* component = event.parameters.find("Component")) {
            if (const auto* wrapper = std::get_if<DaqObjectPtr>(component))
                record.added = (*wrapper)->cast<Component>()->globalId();
        }
        if (const PlainValue* outer = event.parameters.find("Outer")) {
            const PlainList& inner = std::get<PlainList>(*std::get<PlainMap>(*outer).find("Inner"));
            // The pointer is copied out of the list before the event is disposed, so the wrapper
            // can still be asked for its state afterwards. Dispose has to descend through the
            // outer dictionary, the inner dictionary value and its list to reach it.
            const auto nested = std::get<DaqObjectPtr>(inner.at(0));
            event.dispose();
            record.nestedWrapperDisposed = nested->disposed();
        }
        return record;
    }

    // Cancelling is done on the worker, the same thread that made the subscription and runs its
    // handler, so it cannot overlap a handler call.
    void cancelOnWorker(DaqEventSubscriptionPtr& subscription)
    {
        worker.run([&] { subscription->cancel(); });
    }
    void destroyOnWorker(DaqEventSubscriptionPtr& subscription)
    {
        // Resetting the pointer on the worker makes the destructor run there too, when this was
        // the last reference.
        worker.run([&] { subscription.reset(); });
    }

    // Being declared first, it is destroyed last, after seen and errors. No handler that writes to
    // those vectors may still be queued when a test ends, which is why the tests drain the worker
    // and destroy their subscriptions.
    Worker worker;
    // Handlers append on the worker and the test thread reads without a lock. Reads are therefore
    // placed after drain() or a finished run().
    std::vector<Seen> seen;
    std::vector<std::string> errors;

private:
    std::size_t m_callbacksBefore = 0;
};

TEST_F(Events, TypesAndTheirSdkIdsInDeclarationOrder)
{
    for (int position = 0; position < 20; ++position) {
        // The enumerators are tied to the SDK ids by position: 0 maps to 0, 1 to 10, and the last,
        // 19, to 190. Inserting or reordering an enumerator shifts every id behind it and fails
        // here.
        const auto type = static_cast<CoreEventType>(position);
        EXPECT_EQ(sdkId(type), position * 10);
        EXPECT_EQ(coreEventTypeFromValue(position * 10), type);
    }
    EXPECT_EQ(toString(CoreEventType::propertyOrderChanged), "CoreEventType.propertyOrderChanged");
    EXPECT_EQ(toString(PropertyEventType::clear), "PropertyEventType.clear");
    EXPECT_EQ(propertyEventTypeFromValue(2), PropertyEventType::read);
    // The bad values cover one step past the table (200 and 3), a gap between two multiples of ten
    // (15) and a negative number (-1).
    const std::pair<std::function<void()>, const char*> unknown[] = {
        {[] { coreEventTypeFromValue(200); }, "Unknown value for CoreEventType: 200"},
        {[] { coreEventTypeFromValue(15); }, "Unknown value for CoreEventType: 15"},
        {[] { propertyEventTypeFromValue(3); }, "Unknown value for PropertyEventType: 3"},
        {[] { propertyEventTypeFromValue(-1); }, "Unknown value for PropertyEventType: -1"},
    };
    for (const auto& [call, text] : unknown) {
        try {
            call();
            ADD_FAILURE() << "no exception for " << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), text);
        }
    }
}

TEST_F(Events, AttributeEntriesAndTextForms)
{
    // The value is found in two steps: "AttributeName" yields "Name", and the parameter called
    // "Name" then yields "Renamed". The text form lists the parameter keys but not their values.
    CoreEvent event{CoreEventType::attributeChanged, "AttributeChanged", "/root",
                    PlainMap{{"AttributeName", "Name"}, {"Name", "Renamed"}}};
    EXPECT_EQ(event.attributeName(), "Name");
    EXPECT_EQ(event.attributeValue(), PlainValue("Renamed"));
    EXPECT_EQ(event.toString(),
              "CoreEvent(AttributeChanged, sender=/root, params=[AttributeName, Name])");

    // The attribute is named but its own entry is absent, which gives a null value and no
    // exception. With no parameters at all, below, the name is absent too.
    event.parameters = PlainMap{{"AttributeName", "Active"}};
    EXPECT_TRUE(event.attributeValue().isNull());
    event.parameters = PlainMap{};
    event.senderGlobalId.reset();
    EXPECT_EQ(event.attributeName(), std::nullopt);
    EXPECT_TRUE(event.attributeValue().isNull());
    EXPECT_EQ(event.toString(), "CoreEvent(AttributeChanged, sender=null, params=[])");
    // A name that is present but is not text counts as an error, unlike a missing one.
    event.parameters = PlainMap{{"AttributeName", 3}};
    EXPECT_THROW(event.attributeName(), TypeError);

    // The old value 1 does not appear in the text, and the word "updating" appears because the
    // last field is true; a later test shows the text without it.
    PropertyValueEventArgs args{PropertyEventType::update, "Gain", 3, 1, true};
    EXPECT_EQ(args.toString(),
              "PropertyValueEventArgs(PropertyEventType.update, property=Gain, value=3, updating)");
}

TEST_F(Events, SdkChangesOnAnotherThreadReachTheWorkerInOrder)
{
    auto subscription = subscribeRecording();
    const auto io = sdkRoot().getItem("IO").asPtr<daq::IFolderConfig>();
    onOtherThread([&] {
        // Gain starts at 1, so each of the five writes from 2 to 6 is a real change and raises its
        // own event.
        for (int gain = 2; gain <= 6; ++gain)
            sdkRoot().setPropertyValue("Gain", gain);
        io.addItem(daq::Component(sdkRoot().getContext(), io.asPtr<daq::IComponent>(), "Extra"));
    });
    // Decoded on the worker later: once removed, the component's id no longer shows its parent.
    worker.drain();
    onOtherThread([&] {
        io.removeItemWithLocalId("Extra");
        io.getItem("AI1").setName("Renamed");
    });
    worker.drain();

    // Five gain writes, one added component, one removed and one renamed make eight. This is an
    // ASSERT because the lines below index up to seen[7].
    ASSERT_EQ(seen.size(), 8u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].type, CoreEventType::propertyValueChanged) << i;
        EXPECT_EQ(seen[i].eventName, "PropertyValueChanged");
        EXPECT_EQ(seen[i].sender, "/root");
        // The order is visible in the values: entry 0 holds 2 and entry 4 holds 6.
        EXPECT_EQ(seen[i].value, PlainValue(i + 2)) << i;
    }
    for (const auto& event : seen)
        EXPECT_TRUE(event.onWorker) << event.eventName.toStdString();
    EXPECT_EQ(seen[5].type, CoreEventType::componentAdded);
    EXPECT_EQ(seen[5].sender, "/root/IO");
    EXPECT_EQ(seen[5].added, "/root/IO/Extra");
    EXPECT_EQ(seen[6].type, CoreEventType::componentRemoved);
    // A removal carries the local id, not the global path that the added component shows above.
    EXPECT_EQ(seen[6].value, PlainValue("Extra"));
    EXPECT_EQ(seen[7].type, CoreEventType::attributeChanged);
    EXPECT_EQ(seen[7].sender, "/root/IO/AI1");
    EXPECT_EQ(seen[7].value, PlainValue("Renamed"));

    // Cancelled, nothing more arrives and the callback is freed at once.
    cancelOnWorker(subscription);
    EXPECT_TRUE(subscription->cancelled());
    EXPECT_TRUE(subscription->event()->disposed());
    EXPECT_TRUE(subscription->handler()->disposed());
    onOtherThread([&] { sdkRoot().setPropertyValue("Gain", 9); });
    worker.drain();
    EXPECT_EQ(seen.size(), 8u);
    // The result is the number of callbacks still waiting to be freed. Zero shows that cancelling
    // freed this one itself, since no trigger was holding the handler.
    worker.run([] { EXPECT_EQ(detail::reapEventCallbacks(), 0u); });
    cancelOnWorker(subscription); // a second cancel does nothing
    destroyOnWorker(subscription);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Events, DecodingTheShapesOfCoreEvents)
{
    auto subscription = subscribeRecording();
    const auto component = sdkRoot()
                               .getItem("IO")
                               .asPtr<daq::IFolderConfig>()
                               .getItem("AI0")
                               .asPtr<daq::IBaseObject>();
    const auto text = daq::String("not a component");
    // The containers built here nest as Outer, then Inner, then a list with one property object.
    // Only decoding that goes through every level makes a wrapper for it, and only a dispose that
    // does the same releases it.
    auto nested = daq::List<daq::IBaseObject>();
    nested.pushBack(daq::PropertyObject());
    auto outer = daq::Dict<daq::IString, daq::IBaseObject>();
    outer.set("Inner", nested);
    auto withNested = daq::Dict<daq::IString, daq::IBaseObject>();
    withNested.set("Outer", outer);
    auto named = daq::Dict<daq::IString, daq::IBaseObject>();
    named.set("Name", daq::String("Range"));

    struct Case
    {
        const char* what;
        daq::BaseObjectPtr sender;
        daq::EventArgsPtr args;
        // When false, no handler call is expected and the fields after it are not looked at, so
        // those cases leave them empty.
        bool dispatched;
        CoreEventType type;
        const char* eventName;
        std::optional<QString> senderId;
        std::vector<QString> keys;
    };
    // The order of the cases matters, because one subscription serves them all. The case after id
    // 200 and the one after the failing handler show that neither a refused event nor an exception
    // stops later events.
    const std::vector<Case> cases = {
        {"id 190",
         component,
         crafted(190, "PropertyOrderChanged", named),
         true,
         CoreEventType::propertyOrderChanged,
         "PropertyOrderChanged",
         "/root/IO/AI0",
         {"Name"}},
        {"id 200", component, crafted(200, "Future", named), false, {}, "", {}, {}},
        {"after id 200",
         component,
         crafted(110, "TagsChanged", named),
         true,
         CoreEventType::tagsChanged,
         "TagsChanged",
         "/root/IO/AI0",
         {"Name"}},
        {"null arguments", component, daq::EventArgsPtr(), false, {}, "", {}, {}},
        {"no sender",
         daq::BaseObjectPtr(),
         crafted(0, "PropertyValueChanged", named),
         true,
         CoreEventType::propertyValueChanged,
         "PropertyValueChanged",
         std::nullopt,
         {"Name"}},
        {"sender without id",
         text,
         crafted(0, "PropertyValueChanged", named),
         true,
         CoreEventType::propertyValueChanged,
         "PropertyValueChanged",
         std::nullopt,
         {"Name"}},
        {"no core-event interface",
         component,
         daq::EventArgs(90, "ComponentUpdateEnd"),
         true,
         CoreEventType::componentUpdateEnd,
         "ComponentUpdateEnd",
         "/root/IO/AI0",
         {}},
        {"null parameters",
         component,
         crafted(90, "ComponentUpdateEnd", daq::BaseObjectPtr()),
         true,
         CoreEventType::componentUpdateEnd,
         "ComponentUpdateEnd",
         "/root/IO/AI0",
         {}},
        {"parameters not a dictionary",
         component,
         crafted(90, "ComponentUpdateEnd", text),
         true,
         CoreEventType::componentUpdateEnd,
         "ComponentUpdateEnd",
         "/root/IO/AI0",
         {}},
        {"null name",
         component,
         crafted(120, daq::StringPtr(), named),
         true,
         CoreEventType::statusChanged,
         "",
         "/root/IO/AI0",
         {"Name"}},
        {"wrapper in a list in a dictionary",
         component,
         crafted(110, "TagsChanged", withNested),
         true,
         CoreEventType::tagsChanged,
         "TagsChanged",
         "/root/IO/AI0",
         {"Outer"}},
        {"failing handler",
         component,
         crafted(110, "Throw", named),
         true,
         CoreEventType::tagsChanged,
         "Throw",
         "/root/IO/AI0",
         {"Name"}},
        {"after the failing handler",
         daq::BaseObjectPtr(),
         crafted(10, "PropertyObjectUpdateEnd", daq::BaseObjectPtr()),
         true,
         CoreEventType::propertyObjectUpdateEnd,
         "PropertyObjectUpdateEnd",
         std::nullopt,
         {}},
    };
    for (const auto& c : cases) {
        seen.clear();
        errors.clear();
        // Both counts are taken before the trigger and compared after the drain. Sender and
        // arguments have to outlive the SDK's call until the worker decodes them, and must then be
        // released exactly once, whether or not the event was dispatched.
        const int senderBefore = c.sender.assigned() ? referenceCount(c.sender.getObject()) : 0;
        const int argsBefore = c.args.assigned() ? referenceCount(c.args.getObject()) : 0;
        onOtherThread([&] { sdkCoreEvent().trigger(c.sender, c.args); });
        worker.drain();
        if (c.sender.assigned()) {
            EXPECT_EQ(referenceCount(c.sender.getObject()), senderBefore) << c.what;
        }
        if (c.args.assigned()) {
            EXPECT_EQ(referenceCount(c.args.getObject()), argsBefore) << c.what;
        }
        if (!c.dispatched) {
            EXPECT_TRUE(seen.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].type, c.type) << c.what;
        EXPECT_EQ(seen[0].eventName, c.eventName) << c.what;
        EXPECT_EQ(seen[0].sender, c.senderId) << c.what;
        EXPECT_EQ(seen[0].keys, c.keys) << c.what;
        // The label is turned into a std::string so that the text is compared and not the address
        // of the literal.
        if (std::string(c.what) == "wrapper in a list in a dictionary") {
            EXPECT_TRUE(seen[0].nestedWrapperDisposed);
        }
        if (std::string(c.what) == "failing handler") {
            EXPECT_EQ(errors, std::vector<std::string>{"handler failed"});
        } else {
            // The message is evaluated only when the check fails, and then errors has at least one
            // element, so front() is not called on an empty vector.
            EXPECT_TRUE(errors.empty()) << c.what << ": " << errors.front();
        }
    }
    destroyOnWorker(subscription);
}

TEST_F(Events, AnUnknownIdIsReportedAndReleased)
{
    auto subscription = subscribeRecording();
    const auto args = crafted(200, "Future", daq::BaseObjectPtr());
    const int before = referenceCount(args.getObject());
    onOtherThread([&] { sdkCoreEvent().trigger(sdkRoot(), args); });
    worker.drain();
    EXPECT_TRUE(seen.empty());
    // The trigger runs on an SDK-side thread and decoding happens later on the worker, so there is
    // no caller left to throw to; the refusal arrives through the error reporter instead.
    EXPECT_EQ(errors, std::vector<std::string>{"Unknown value for CoreEventType: 200"});
    EXPECT_EQ(referenceCount(args.getObject()), before);
    destroyOnWorker(subscription);
}

TEST_F(Events, ValueWritesWithNewAndOldValue)
{
    // Declared ahead of the subscription because the handler holds it by reference.
    std::vector<PropertyValueEventArgs> writes;
    DaqEventSubscriptionPtr subscription;
    worker.run([&] {
        const auto object = fromHandle<PropertyObject>(root, runtime, false);
        subscription =
            subscribeOnPropertyValueWrite(*object, "Gain", [&](PropertyValueEventArgs args) {
                EXPECT_EQ(QThread::currentThread(), worker.thread());
                // Disposing before the move shows that the plain fields checked below, including
                // both values and the property name, do not depend on the SDK objects.
                args.dispose();
                writes.push_back(std::move(args));
            });
        object->dispose();
    });
    onOtherThread([&] {
        sdkRoot().setPropertyValue("Gain", 7);
        sdkRoot().setPropertyValue("Gain", 8);
    });
    worker.drain();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].type, PropertyEventType::update);
    EXPECT_EQ(writes[0].propertyName, "Gain");
    EXPECT_EQ(writes[0].value, PlainValue(7));
    // The old value is the one in force before the write: 1 from the tree for the first write,
    // then 7 for the second.
    EXPECT_EQ(writes[0].oldValue, PlainValue(1));
    EXPECT_FALSE(writes[0].isUpdating);
    EXPECT_EQ(writes[1].oldValue, PlainValue(7));
    EXPECT_EQ(writes[1].toString(),
              "PropertyValueEventArgs(PropertyEventType.update, property=Gain, value=8)");

    // No cancel is called first, so this shows that destroying the subscription is enough to stop
    // the handler.
    destroyOnWorker(subscription);
    onOtherThread([&] { sdkRoot().setPropertyValue("Gain", 9); });
    worker.drain();
    EXPECT_EQ(writes.size(), 2u);
}

// A device whose "Remote" property offers no write event, as properties of a remote device may.
class RemoteLikeDevice final : public daq::GenericDevice<>
{
public:
    using GenericDevice::GenericDevice;

    daq::ErrCode getOnPropertyValueWrite(daq::IString* name, daq::IEvent** event) override
    {
        // A null event together with a success code is the case under test: checking the error
        // code alone would miss it. Other names, such as "Missing", go to the base class and fail
        // there with a real error code.
        if (daq::StringPtr(name).toStdString() == "Remote") {
            *event = nullptr;
            return OPENDAQ_SUCCESS;
        }
        return GenericDevice::getOnPropertyValueWrite(name, event);
    }
};

TEST_F(Events, APropertyWithoutWriteEventRefusesAndKeepsNothing)
{
    {
        const auto device = daq::DevicePtr::adopt(daq::createObject<daq::IDevice, RemoteLikeDevice>(
            sdkRoot().getContext(), nullptr, daq::String("remote")));
        device.addProperty(daq::IntProperty("Remote", 1));
        const auto object = fromHandle<PropertyObject>(device.getObject(), runtime, false);
        // Taken after the device and wrapper exist, so that the comparison in the loop isolates
        // what a refused subscription leaves behind.
        const auto callbacks = detail::liveEventCallbackCount();
        const std::pair<const char*, const char*> cases[] = {
            {"Remote", "OpenDaqException(0x80100001 in daqPropertyObject_getOnPropertyValueWrite)"},
            {"Missing",
             "OpenDaqException(DAQ_ERR_NOTFOUND in daqPropertyObject_getOnPropertyValueWrite)"},
        };
        for (const auto& [name, text] : cases) {
            // The two names are copied by init capture because C++17 does not allow a lambda to
            // capture structured bindings directly.
            worker.run([&, name = name, text = text] {
                try {
                    subscribeOnPropertyValueWrite(*object, name, [](PropertyValueEventArgs) {});
                    ADD_FAILURE() << "no exception for " << name;
                } catch (const OpenDaqException& error) {
                    EXPECT_STREQ(error.what(), text);
                }
            });
            EXPECT_EQ(detail::liveEventCallbackCount(), callbacks) << name;
        }
        testTree_takeErrorMessage();
        device.dispose();
    }
    const auto disposed = context();
    disposed->dispose();
    worker.run([&] {
        try {
            subscribeCoreEvent(*disposed, [](CoreEvent) {});
            ADD_FAILURE() << "no exception";
        } catch (const StateError& error) {
            EXPECT_STREQ(error.what(), "Use of Context after dispose().");
        }
    });
}

TEST_F(Events, CancelWhileATriggerStillHoldsTheHandler)
{
    // A handler ahead of ours blocks the trigger after it took its handler list.
    std::promise<void> entered;
    // The two promises order the threads: entered tells the test that the trigger is inside the
    // blocker, and release lets the trigger go on to our handler.
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    const auto blocker =
        daq::EventHandler([&](const daq::BaseObjectPtr&, const daq::EventArgsPtr&) {
            // A promise can be set just once, so a second event while the blocker is attached
            // would throw here. The test therefore makes a single write before removing it.
            entered.set_value();
            releaseFuture.wait();
        });
    // The blocker has to be added before our subscription, as handlers are called in the order
    // they were added; otherwise ours would already have run by the time the trigger stops.
    sdkCoreEvent().addHandler(blocker);
    const auto callbacks = detail::liveEventCallbackCount();
    auto subscription = subscribeRecording();

    // A plain thread is needed, since onOtherThread would join at once and wait forever for the
    // release that comes further down.
    std::thread writer([&] { sdkRoot().setPropertyValue("Gain", 4); });
    entered.get_future().wait();
    // This takes our handler out of the event's list, but the running trigger works on the list it
    // took earlier and will still call it.
    cancelOnWorker(subscription);
    // The trigger still holds our handler, so its callback must stay.
    EXPECT_EQ(detail::liveEventCallbackCount(), callbacks + 1);
    // Release, join, then drain: after the join the late call has been made, and after the drain
    // the worker has dealt with it. Checking seen any earlier would prove nothing.
    release.set_value();
    writer.join();
    worker.drain();
    EXPECT_TRUE(seen.empty()); // the late pair was released undispatched

    sdkCoreEvent().removeHandler(blocker);
    // With the trigger finished nothing refers to the handler any more, so nothing is left waiting
    // and the count is back to its starting value.
    worker.run([] { EXPECT_EQ(detail::reapEventCallbacks(), 0u); });
    EXPECT_EQ(detail::liveEventCallbackCount(), callbacks);
    destroyOnWorker(subscription);
}

// Through a lookup that replaces single functions of the real library.
std::map<std::string, void*> replaced;
OpenDaqPtr seamRuntime()
{
    // Being static, the real library is opened once and shared by every runtime made here. It also
    // lets the lookup lambda use it without a capture.
    static const LibraryHandle real = openOpenDaqLibrary();
    return OpenDaq::create(LibraryHandle([](const char* name) -> void* {
        // The map is consulted at the moment a name is looked up, so a test fills it before making
        // its runtime and clears it when done.
        if (const auto it = replaced.find(name); it != replaced.end())
            return it->second;
        return real.lookup(name);
    }));
}

daqErrCode eventTypeFive(daqPropertyValueEventArgs*, daqPropertyEventType* type)
{
    *type = static_cast<daqPropertyEventType>(5);
    return 0;
}

// Reports success but hands out no property, so the decoder must test the pointer as well as the
// code.
daqErrCode noProperty(daqPropertyValueEventArgs*, daqProperty** property)
{
    *property = nullptr;
    return 0;
}

// Fails without touching the event, so the handler really does stay in its list.
daqErrCode failingRemoval(daqEvent*, daqEventHandler*)
{
    return 0x80000014u;
}

TEST_F(Events, PropertyEventsOutsideTheTableOrWithoutProperty)
{
    replaced = {{"daqPropertyValueEventArgs_getProperty", reinterpret_cast<void*>(&noProperty)}};
    const auto seam = seamRuntime();
    std::vector<PropertyValueEventArgs> writes;
    DaqEventSubscriptionPtr subscription;
    worker.run([&] {
        const auto object = fromHandle<PropertyObject>(root, seam, false);
        subscription =
            subscribeOnPropertyValueWrite(*object, "Gain", [&](PropertyValueEventArgs args) {
                writes.push_back(std::move(args));
            });
    });
    onOtherThread([&] { sdkRoot().setPropertyValue("Gain", 2); });
    worker.drain();
    ASSERT_EQ(writes.size(), 1u);
    // The missing property costs only the name; the event is still delivered with its value.
    EXPECT_EQ(writes[0].propertyName, std::nullopt);
    EXPECT_EQ(writes[0].value, PlainValue(2));
    // The first subscription is ended before the second half, so the writes of 3 and 4 can reach
    // the new handler alone.
    destroyOnWorker(subscription);

    replaced = {{"daqPropertyValueEventArgs_getPropertyEventType",
                 reinterpret_cast<void*>(&eventTypeFive)}};
    const auto five = seamRuntime();
    worker.run([&] {
        const auto object = fromHandle<PropertyObject>(root, five, false);
        subscription =
            subscribeOnPropertyValueWrite(*object, "Gain", [&](PropertyValueEventArgs args) {
                writes.push_back(std::move(args));
            });
    });
    onOtherThread([&] {
        sdkRoot().setPropertyValue("Gain", 3);
        sdkRoot().setPropertyValue("Gain", 4);
    });
    worker.drain();
    // The one entry is left from the first half. Both later writes are refused and give one report
    // each; since errors is not cleared in between, the exact match also shows that the first half
    // reported nothing.
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_EQ(errors, (std::vector<std::string>{"Unknown value for PropertyEventType: 5",
                                                "Unknown value for PropertyEventType: 5"}));
    destroyOnWorker(subscription);
    replaced.clear();
}

TEST_F(Events, AFailingRemovalStillReleases)
{
    replaced = {{"daqEvent_removeHandler", reinterpret_cast<void*>(&failingRemoval)}};
    const auto seam = seamRuntime();
    DaqEventSubscriptionPtr subscription;
    worker.run([&] {
        daqContext* handle = nullptr;
        daqComponent_getContext(reinterpret_cast<daqComponent*>(root), &handle);
        const auto wrapper = fromHandle<Context>(handle, seam);
        subscription = subscribeCoreEvent(
            *wrapper, [this](CoreEvent event) { seen.push_back(record(event)); });
    });
    // The raw handles are taken before cancelling because the wrappers are disposed afterwards.
    // They remain valid: the context still owns the event, and the event's list still holds the
    // handler.
    auto* event = static_cast<daqEvent*>(subscription->event()->handle());
    auto* handler = static_cast<daqEventHandler*>(subscription->handler()->handle());
    const int eventCount = referenceCount(event);
    cancelOnWorker(subscription);
    cancelOnWorker(subscription);
    EXPECT_TRUE(subscription->event()->disposed());
    EXPECT_TRUE(subscription->handler()->disposed());
    // Two cancels lower the count by exactly one, so the event reference is given back although
    // the removal failed, and it is not given back twice.
    EXPECT_EQ(referenceCount(event), eventCount - 1);

    // Still in the event's list: later calls are released undispatched.
    onOtherThread([&] { sdkRoot().setPropertyValue("Gain", 5); });
    worker.drain();
    EXPECT_TRUE(seen.empty());
    // One callback is still waiting, because the event can go on calling its handler. Freeing it
    // now would leave that handler pointing at nothing.
    worker.run([] { EXPECT_EQ(detail::reapEventCallbacks(), 1u); });
    // This calls the real function directly, not through the replaced lookup, and so removes the
    // handler for good. Only then can the callback be freed, which the count check in TearDown
    // also relies on.
    EXPECT_EQ(daqEvent_removeHandler(event, handler), 0u);
    worker.run([] { EXPECT_EQ(detail::reapEventCallbacks(), 0u); });
    destroyOnWorker(subscription);
    replaced.clear();
}

} // namespace
} // namespace opendaq::testing
