// Event handlers over C callbacks, core events and property value-write events.
#include "c_test_support.h"
#include "support/test_tree.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <opendaq/context.h>
#include <opendaq/device_impl.h>
#include <vector>

using namespace copendaq_test;

namespace {

// What one callback saw; the callback keeps the references it was given.
struct Received
{
    void* sender = nullptr;
    void* args = nullptr;
};
std::vector<Received> received;

void keepEvent(daqBaseObject* sender, daqBaseObject* args)
{
    received.push_back({sender, args});
}

// Gives back what keepEvent kept.
void releaseReceived()
{
    for (const auto& event : received) {
        daqBaseObject_releaseRef(event.sender);
        daqBaseObject_releaseRef(event.args);
    }
    received.clear();
}

Ref handlerOver(daqEventCall call)
{
    Ref handler;
    EXPECT_EQ(daqEventHandler_createEventHandler(handler.out<daqEventHandler>(), call),
              DAQ_SUCCESS);
    return handler;
}

TEST(CopendaqEvents, CallbackGetsOneReferenceToSenderAndArgs)
{
    const auto event = daq::Event();
    Ref handler = handlerOver(keepEvent);
    ASSERT_EQ(daqEvent_addHandler(handleOf<daqEvent>(event), handler.as<daqEventHandler>()),
              DAQ_SUCCESS);

    const auto sender = daq::String("sender");
    const auto args = daq::EventArgs(7, "Seven");
    const int senderBefore = referenceCount(sender.getObject());
    const int argsBefore = referenceCount(args.getObject());
    event.trigger(sender, args);
    event.trigger(nullptr, nullptr);

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(referenceCount(sender.getObject()), senderBefore + 1);
    EXPECT_EQ(referenceCount(args.getObject()), argsBefore + 1);
    daqInt id = 0;
    EXPECT_EQ(daqEventArgs_getEventId(static_cast<daqEventArgs*>(received[0].args), &id),
              DAQ_SUCCESS);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(received[1].sender, nullptr);
    EXPECT_EQ(received[1].args, nullptr);
    releaseReceived();
    EXPECT_EQ(referenceCount(sender.getObject()), senderBefore);

    // Removed handlers hear nothing more; removing one that is not there is no failure.
    EXPECT_EQ(daqEvent_removeHandler(handleOf<daqEvent>(event), handler.as<daqEventHandler>()),
              DAQ_SUCCESS);
    event.trigger(sender, args);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(daqEvent_removeHandler(handleOf<daqEvent>(event), handler.as<daqEventHandler>()),
              DAQ_SUCCESS);
    Ref never = handlerOver(keepEvent);
    EXPECT_EQ(daqEvent_removeHandler(handleOf<daqEvent>(event), never.as<daqEventHandler>()),
              DAQ_SUCCESS);
    EXPECT_TRUE(takeMessage().empty());
}

struct EventTree
{
    Ref root{testTree_create()};
    ~EventTree() { testTree_destroy(root.release<daqDevice>()); }
};

void writeInt(void* object, const char* name, daqInt value)
{
    Ref number;
    daqInteger_createInteger(number.out<daqInteger>(), value);
    const Ref key = cString(name);
    EXPECT_EQ(daqPropertyObject_setPropertyValue(static_cast<daqPropertyObject*>(object),
                                                 key.as<daqString>(), number.get()),
              DAQ_SUCCESS);
}

daqInt intOf(void* value)
{
    daqInt number = -1;
    daqInteger_getValue(static_cast<daqInteger*>(value), &number);
    return number;
}

TEST(CopendaqEvents, ContextCoreEventReportsPropertyWrites)
{
    EventTree tree;
    Ref context, event;
    ASSERT_EQ(daqComponent_getContext(tree.root.as<daqComponent>(), context.out<daqContext>()),
              DAQ_SUCCESS);
    ASSERT_EQ(daqContext_getOnCoreEvent(context.as<daqContext>(), event.out<daqEvent>()),
              DAQ_SUCCESS);
    Ref handler = handlerOver(keepEvent);
    daqEvent_addHandler(event.as<daqEvent>(), handler.as<daqEventHandler>());

    writeInt(tree.root.get(), "Gain", 3);
    ASSERT_EQ(received.size(), 1u);
    Ref id, parameters, value;
    daqComponent_getGlobalId(static_cast<daqComponent*>(received[0].sender), id.out<daqString>());
    EXPECT_EQ(textOf(id), "/root");
    const Ref coreArgs = query(shared(received[0].args), DAQ_CORE_EVENT_ARGS_INTF_ID);
    ASSERT_EQ(
        daqCoreEventArgs_getParameters(coreArgs.as<daqCoreEventArgs>(), parameters.out<daqDict>()),
        DAQ_SUCCESS);
    Ref values;
    daqDict_getValueList(parameters.as<daqDict>(), values.out<daqList>());
    daqSizeT count = 0;
    daqList_getCount(values.as<daqList>(), &count);
    EXPECT_GE(count, 2u);

    daqEvent_removeHandler(event.as<daqEvent>(), handler.as<daqEventHandler>());
    releaseReceived();
}

// The parameters of a core event by key, each a new reference.
std::map<std::string, Ref> parametersOf(void* args)
{
    const Ref coreArgs = query(shared(args), DAQ_CORE_EVENT_ARGS_INTF_ID);
    Ref parameters, keys, values;
    EXPECT_EQ(
        daqCoreEventArgs_getParameters(coreArgs.as<daqCoreEventArgs>(), parameters.out<daqDict>()),
        DAQ_SUCCESS);
    daqDict_getKeyList(parameters.as<daqDict>(), keys.out<daqList>());
    daqDict_getValueList(parameters.as<daqDict>(), values.out<daqList>());
    daqSizeT count = 0;
    daqList_getCount(keys.as<daqList>(), &count);
    std::map<std::string, Ref> byKey;
    for (daqSizeT i = 0; i < count; ++i) {
        Ref key, value;
        daqList_getItemAt(keys.as<daqList>(), i, key.out<daqBaseObject>());
        daqList_getItemAt(values.as<daqList>(), i, value.out<daqBaseObject>());
        byKey.emplace(textOf(key), std::move(value));
    }
    return byKey;
}

// A text or integer value as text.
std::string valueText(const Ref& value)
{
    if (const Ref text = query(value, DAQ_STRING_INTF_ID); text)
        return textOf(text);
    takeMessage();
    return std::to_string(intOf(value.get()));
}

void writeText(void* object, const char* name, const char* text)
{
    const Ref key = cString(name);
    const Ref value = cString(text);
    EXPECT_EQ(daqPropertyObject_setPropertyValue(static_cast<daqPropertyObject*>(object),
                                                 key.as<daqString>(), value.get()),
              DAQ_SUCCESS);
}

TEST(CopendaqEvents, ValueChangesCarryOwnerNameValueAndPath)
{
    EventTree tree;
    // Outer.Inner.Gain below the root device.
    const auto root = daq::BaseObjectPtr(static_cast<daq::IBaseObject*>(tree.root.get()))
                          .asPtr<daq::IPropertyObject>();
    const auto inner = daq::PropertyObject();
    inner.addProperty(daq::IntProperty("Gain", 1));
    const auto outer = daq::PropertyObject();
    outer.addProperty(daq::ObjectProperty("Inner", inner));
    root.addProperty(daq::ObjectProperty("Outer", outer));
    Ref info;
    ASSERT_EQ(daqDevice_getInfo(tree.root.as<daqDevice>(), info.out<daqDeviceInfo>()), DAQ_SUCCESS);

    Ref context, event;
    daqComponent_getContext(tree.root.as<daqComponent>(), context.out<daqContext>());
    daqContext_getOnCoreEvent(context.as<daqContext>(), event.out<daqEvent>());
    Ref handler = handlerOver(keepEvent);
    daqEvent_addHandler(event.as<daqEvent>(), handler.as<daqEventHandler>());

    struct Case
    {
        const char* what;
        std::function<void()> write;
        void* owner;
        const char* name;
        const char* value;
        const char* path;
    };
    const Case cases[] = {
        {"component", [&] { writeInt(tree.root.get(), "Gain", 4); },
         query(tree.root, DAQ_PROPERTY_OBJECT_INTF_ID).get(), "Gain", "4", ""},
        {"two levels down", [&] { writeInt(tree.root.get(), "Outer.Inner.Gain", 9); },
         inner.getObject(), "Gain", "9", "Outer.Inner"},
        {"device info", [&] { writeText(info.get(), "location", "Lab 2"); },
         query(info, DAQ_PROPERTY_OBJECT_INTF_ID).get(), "location", "Lab 2", "DaqDeviceInfo"},
    };
    for (const auto& c : cases) {
        c.write();
        ASSERT_EQ(received.size(), 1u) << c.what;
        Ref sender;
        daqComponent_getGlobalId(static_cast<daqComponent*>(received[0].sender),
                                 sender.out<daqString>());
        EXPECT_EQ(textOf(sender), "/root") << c.what;
        const auto parameters = parametersOf(received[0].args);
        EXPECT_EQ(parameters.size(), 4u) << c.what;
        ASSERT_EQ(parameters.count("Owner"), 1u) << c.what;
        EXPECT_EQ(query(parameters.at("Owner"), DAQ_PROPERTY_OBJECT_INTF_ID).get(), c.owner)
            << c.what;
        EXPECT_EQ(textOf(parameters.at("Name")), c.name) << c.what;
        EXPECT_EQ(valueText(parameters.at("Value")), c.value) << c.what;
        EXPECT_EQ(textOf(parameters.at("Path")), c.path) << c.what;
        releaseReceived();
    }
    daqEvent_removeHandler(event.as<daqEvent>(), handler.as<daqEventHandler>());
}

TEST(CopendaqEvents, ValueWriteEventCarriesNewAndOldValues)
{
    EventTree tree;
    Ref event;
    const Ref name = cString("Gain");
    ASSERT_EQ(daqPropertyObject_getOnPropertyValueWrite(
                  tree.root.as<daqPropertyObject>(), name.as<daqString>(), event.out<daqEvent>()),
              DAQ_SUCCESS);
    Ref handler = handlerOver(keepEvent);
    daqEvent_addHandler(event.as<daqEvent>(), handler.as<daqEventHandler>());
    writeInt(tree.root.get(), "Gain", 5);
    ASSERT_EQ(received.size(), 1u);

    const Ref args = query(shared(received[0].args), DAQ_PROPERTY_VALUE_EVENT_ARGS_INTF_ID);
    auto* valueArgs = args.as<daqPropertyValueEventArgs>();
    Ref value, oldValue, property, propertyName;
    daqPropertyEventType type = daqPropertyEventTypeEventTypeRead;
    daqBool updating = 1;
    EXPECT_EQ(daqPropertyValueEventArgs_getValue(valueArgs, value.out<daqBaseObject>()),
              DAQ_SUCCESS);
    EXPECT_EQ(daqPropertyValueEventArgs_getOldValue(valueArgs, oldValue.out<daqBaseObject>()),
              DAQ_SUCCESS);
    EXPECT_EQ(daqPropertyValueEventArgs_getPropertyEventType(valueArgs, &type), DAQ_SUCCESS);
    EXPECT_EQ(daqPropertyValueEventArgs_getIsUpdating(valueArgs, &updating), DAQ_SUCCESS);
    EXPECT_EQ(daqPropertyValueEventArgs_getProperty(valueArgs, property.out<daqProperty>()),
              DAQ_SUCCESS);
    daqProperty_getName(property.as<daqProperty>(), propertyName.out<daqString>());
    EXPECT_EQ(intOf(value.get()), 5);
    EXPECT_EQ(intOf(oldValue.get()), 1);
    EXPECT_EQ(type, daqPropertyEventTypeEventTypeUpdate);
    EXPECT_EQ(updating, 0);
    EXPECT_EQ(textOf(propertyName), "Gain");

    daqEvent_removeHandler(event.as<daqEvent>(), handler.as<daqEventHandler>());
    releaseReceived();
}

// A device whose "Remote" property has no write event and whose "Refused" one refuses it, as
// properties of a remote device may.
class RemoteLikeDevice final : public daq::GenericDevice<>
{
public:
    using GenericDevice::GenericDevice;

    daq::ErrCode getOnPropertyValueWrite(daq::IString* name, daq::IEvent** event) override
    {
        const auto text = daq::StringPtr(name).toStdString();
        if (text == "Remote") {
            *event = nullptr;
            return OPENDAQ_SUCCESS;
        }
        if (text == "Refused")
            return daq::makeErrorInfo(OPENDAQ_ERR_NOT_SUPPORTED, "not offered");
        return GenericDevice::getOnPropertyValueWrite(name, event);
    }
};

TEST(CopendaqEvents, PropertiesWithoutWriteEventAnswerCallNotAvailable)
{
    const auto context = daq::Context();
    const auto device = daq::DevicePtr::adopt(
        daq::createObject<daq::IDevice, RemoteLikeDevice>(context, nullptr, daq::String("remote")));
    device.addProperty(daq::IntProperty("Local", 1));
    const std::pair<const char*, daqErrCode> cases[] = {{"Local", DAQ_SUCCESS},
                                                        {"Remote", 0x80100001u},
                                                        {"Refused", 0x80100001u},
                                                        {"Missing", 0x80000006u}};
    for (const auto& [name, code] : cases) {
        Ref event;
        const Ref key = cString(name);
        EXPECT_EQ(daqPropertyObject_getOnPropertyValueWrite(handleOf<daqPropertyObject>(device),
                                                            key.as<daqString>(),
                                                            event.out<daqEvent>()),
                  code)
            << name;
        EXPECT_EQ(bool(event), code == DAQ_SUCCESS) << name;
        takeMessage();
    }
    device.dispose();
}

} // namespace
