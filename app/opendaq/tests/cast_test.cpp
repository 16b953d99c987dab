// Moving between interfaces of one object.
#include "tree_fixture.h"

namespace opendaq::testing {
namespace {

class Cast : public TreeTest
{
protected:
    // The unit of the channel's "Range" property: an object that is no component.
    std::shared_ptr<Unit> rangeUnit() const
    {
        daqString* name = nullptr;
        daqString_createString(&name, "Range");
        daqProperty* property = nullptr;
        void* channel = find("IO/AI0");
        daqPropertyObject_getProperty(static_cast<daqPropertyObject*>(channel), name, &property);
        daqUnit* unit = nullptr;
        daqProperty_getUnit(property, &unit);
        // The name, the property and the channel each came with a reference that ends here. The
        // unit is left out because its reference passes to the wrapper returned below.
        for (void* used : {static_cast<void*>(name), static_cast<void*>(property), channel})
            daqBaseObject_releaseRef(used);
        return fromHandle<Unit>(unit, runtime);
    }
};

TEST_F(Cast, KindNamesTheMostSpecificInterface)
{
    daqInstance* instance = testTree_createInstance();
    {
        // The block ends the wrappers in the table before the instance is destroyed, so none of
        // them is left with a dead handle.
        const struct
        {
            DaqObjectPtr object;
            ComponentKind kind;
        } cases[] = {
            {fromHandle<Component>(root, runtime, false), ComponentKind::device},
            {wrap<Component>("IO"), ComponentKind::folder},
            {wrap<Component>("IO/AI0"), ComponentKind::channel},
            {wrap<Component>("IO/AI0/Sig/Value0"), ComponentKind::signal},
            {wrap<Component>("IO/AI0/IP/In"), ComponentKind::inputPort},
            {rangeUnit(), ComponentKind::other},
            {fromHandle<Instance>(instance, runtime, false), ComponentKind::device},
        };
        // Most rows are wrapped as Component or Instance, so the expected kind has to come from
        // the object itself and not from the class of its wrapper.
        for (const auto& c : cases) {
            // kind() has to ask for interfaces, and each view it obtains must be given back; equal
            // counts before and after show that.
            const int before = referenceCount(c.object->handle());
            EXPECT_EQ(toString(c.object->kind()), toString(c.kind)) << c.object->toString();
            EXPECT_EQ(referenceCount(c.object->handle()), before);
        }
    }
    testTree_destroyInstance(instance);
}

TEST_F(Cast, ACastIsAnIndependentOwnedWrapper)
{
    const auto device = fromHandle<Device>(root, runtime, false);
    // The count is followed from this base: two casts make it before + 2, disposing the folder
    // before + 1, and disposing the component brings it back to before.
    const int before = referenceCount(root);
    const auto folder = device->cast<Folder>();
    const auto component = folder->cast<Component>();
    EXPECT_TRUE(folder->owned());
    EXPECT_EQ(folder->className(), std::string("Folder"));
    EXPECT_EQ(referenceCount(root), before + 2);
    folder->dispose();
    EXPECT_EQ(referenceCount(root), before + 1);
    // The component was cast from the folder, which is disposed by now. It still works because it
    // holds a reference of its own.
    EXPECT_EQ(component->kind(), ComponentKind::device);
    EXPECT_TRUE(component->canId(runtime->bindings().DAQ_PROPERTY_OBJECT_INTF_ID()));
    component->dispose();
    EXPECT_EQ(referenceCount(root), before);
    // The borrowed source shares no state with its casts, so disposing them leaves it usable.
    EXPECT_FALSE(device->disposed());
}

TEST_F(Cast, AMissingInterfaceFailsCastAndGivesNullFromTryCast)
{
    const auto channel = wrap<Channel>("IO/AI0");
    // Casts that fail must not leave a reference behind, so the count is compared with this one at
    // the end.
    const int before = referenceCount(channel->handle());
    EXPECT_EQ(channel->tryCast<Device>(), nullptr);
    try {
        channel->cast<Device>();
        FAIL() << "no exception";
    } catch (const OpenDaqException& error) {
        EXPECT_EQ(error.code(), 0x80004002u);
        EXPECT_STREQ(error.what(),
                     "OpenDaqException(DAQ_ERR_NOINTERFACE in queryInterface<Device>)");
    }
    // Whether local signals offer the configuration interface or not, a channel has none.
    EXPECT_EQ(channel->tryCast<SignalConfig>(), nullptr);
    EXPECT_THROW(channel->cast<SignalConfig>(), OpenDaqException);
    EXPECT_FALSE(channel->canId(runtime->bindings().DAQ_SYNC_COMPONENT_INTF_ID()));
    EXPECT_EQ(referenceCount(channel->handle()), before);
    // The wrapper is a temporary that ends with the statement, so even the cast that succeeds
    // leaves the count as it was.
    EXPECT_NE(channel->tryCast<FunctionBlock>(), nullptr);
    EXPECT_EQ(referenceCount(channel->handle()), before);
}

TEST_F(Cast, ClassesWithoutAnInterfaceIdAreArgumentErrors)
{
    const auto device = fromHandle<Device>(root, runtime, false);
    // Runs one cast and expects an argument error that ends with the class name. The cast comes in
    // as a lambda, so that cast() and tryCast() go through the same check.
    const auto expectUnregistered = [&](auto cast, const char* name) {
        try {
            cast();
            ADD_FAILURE() << name;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), std::string("No interface id registered for ") + name);
        }
    };
    expectUnregistered([&] { device->cast<Property>(); }, "Property");
    // tryCast() throws here as well: null means that the object lacks the interface, while a class
    // without an id gives nothing to ask for.
    expectUnregistered([&] { device->tryCast<Property>(); }, "Property");
    expectUnregistered([&] { device->cast<DaqObject>(); }, "DaqObject");
    expectUnregistered([&] { device->tryCast<GenericDaqObject>(); }, "GenericDaqObject");
    expectUnregistered([&] { device->cast<Tags>(); }, "Tags");
}

TEST_F(Cast, ADisposedSourceIsAStateErrorEverywhere)
{
    const auto channel = wrap<Channel>("IO/AI0");
    channel->dispose();
    EXPECT_THROW(channel->cast<Component>(), StateError);
    // The channel would have no device interface anyway, yet the result is an error and not null:
    // the disposed state is checked first.
    EXPECT_THROW(channel->tryCast<Device>(), StateError);
    EXPECT_THROW(channel->canId(runtime->bindings().DAQ_CHANNEL_INTF_ID()), StateError);
    EXPECT_THROW(channel->kind(), StateError);
}

} // namespace
} // namespace opendaq::testing
