// The property and component wrappers over the small tree.
#include "tree_fixture.h"

#include <coreobjects/property_object_ptr.h>
#include <coreobjects/property_ptr.h>
#include <coretypes/type_ptrs.h>
#include <opendaq/component.h>
#include <opendaq/device.h>

namespace opendaq::testing {
namespace {

// Reaches one root handle in two ways: device() gives the wrapper under test, and sdkRoot() gives
// the SDK's own pointer to the same object. A test can therefore set up state through the SDK and
// read it back through the wrapper.
class Wrappers : public TreeTest
{
protected:
    std::shared_ptr<Device> device() const { return fromHandle<Device>(root, runtime, false); }
    // The cast changes no address and checks nothing, so root has to be an IDevice interface
    // pointer behind its opaque type.
    daq::DevicePtr sdkRoot() const { return daq::DevicePtr(reinterpret_cast<daq::IDevice*>(root)); }
};

TEST_F(Wrappers, TheTreeWalksThroughTheComponentWrappers)
{
    const auto root = device();
    EXPECT_EQ(root->globalId(), "/root");
    EXPECT_EQ(root->localId(), "root");
    EXPECT_TRUE(root->active());
    EXPECT_TRUE(root->visible());
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(root->info()->manufacturer(), "QuorvaneM");
    EXPECT_TRUE(root->getDevices().empty());
    EXPECT_TRUE(root->getFunctionBlocks().empty());
    EXPECT_TRUE(root->customComponents().empty());

    // The channels are found although they sit one level down, under "/root/IO", while the device
    // lists above are empty.
    const auto channels = root->getChannels();
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[1]->globalId(), "/root/IO/AI1");
    EXPECT_EQ(channels[0]->parent()->globalId(), "/root/IO");
    const auto signals = channels[0]->getSignals();
    ASSERT_EQ(signals.size(), 2u);
    EXPECT_EQ(signals[0]->name(), "Value0");
    // Value0 points to its time signal, and the second signal has no domain of its own, so the
    // chain is one step long.
    EXPECT_EQ(signals[0]->domainSignal()->globalId(), "/root/IO/AI0/Sig/Time0");
    EXPECT_EQ(signals[1]->domainSignal(), nullptr);
    EXPECT_NE(signals[0]->descriptor(), nullptr);
    EXPECT_TRUE(signals[0]->public_());
    const auto ports = channels[0]->getInputPorts();
    ASSERT_EQ(ports.size(), 1u);
    // The port is fed by the channel's own first signal, so following it leads back into the same
    // channel.
    EXPECT_EQ(ports[0]->signal()->globalId(), "/root/IO/AI0/Sig/Value0");
    EXPECT_TRUE(channels[0]->getFunctionBlocks().empty());

    const auto items = root->getItems();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0]->kind(), ComponentKind::folder);
    // The path is relative to the device, so it leaves out the leading "/root" that globalId()
    // shows.
    EXPECT_EQ(root->findComponent("IO/AI1")->kind(), ComponentKind::channel);
    // The wrappers made above are still alive and count in both readings, so the count is taken
    // directly before the lookup that misses. Anything the miss left behind would make the second
    // reading higher.
    const auto objects = testTree_objectCount();
    EXPECT_EQ(root->findComponent("IO/AI7"), nullptr);
    EXPECT_EQ(testTree_objectCount(), objects); // the id string went back
    EXPECT_TRUE(root->tags()->list().empty());
}

TEST_F(Wrappers, PropertyDescriptionsAndValues)
{
    const auto channel = wrap<Channel>("IO/AI0");
    const auto range = channel->getProperty("Range");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->name(), "Range");
    EXPECT_EQ(range->valueType(), CoreType::float_);
    EXPECT_EQ(range->propertyType(), PropertyType::float_);
    EXPECT_FALSE(range->readOnly());
    EXPECT_EQ(range->defaultValue(), PlainValue(10.0));
    // What is absent comes back in different forms: no suggested values is an empty list, no
    // selection values is a null value, and no callable info is a null pointer.
    EXPECT_TRUE(range->suggestedValues().empty());
    EXPECT_TRUE(range->selectionValues().isNull());
    EXPECT_EQ(range->callableInfo(), nullptr);
    const auto unit = range->unit();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->symbol(), "V");
    EXPECT_EQ(unit->name(), "volt");
    EXPECT_EQ(unit->quantity(), "voltage");
    EXPECT_EQ(unit->id(), -1);
    EXPECT_EQ(channel->getPropertyValue("Range"), PlainValue(10.0));
    // An unknown property name throws here, unlike findComponent(), which answers a miss with a
    // null pointer.
    EXPECT_THROW(channel->getPropertyValue("NoSuchProperty"), OpenDaqException);

    const auto root = device();
    EXPECT_EQ(root->getProperty("Gain")->unit(), nullptr);
    std::vector<QString> names;
    // A property's name is optional; the "?" stands in for a missing one, so the loop doesn't read
    // an empty optional.
    for (const auto& property : root->visibleProperties())
        names.push_back(property->name().value_or("?"));
    // Searching by name keeps the check independent of the order and number of visible properties.
    EXPECT_NE(std::find(names.begin(), names.end(), "Gain"), names.end());

    // A function property has two sides: callableInfo() describes the signature, and the
    // property's value is the function object that can be called.
    const auto add = root->getProperty("Add");
    EXPECT_EQ(add->propertyType(), PropertyType::function);
    const auto info = add->callableInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->returnType(), CoreType::integer);
    const auto arguments = info->arguments();
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[1]->name(), "b");
    EXPECT_EQ(arguments[1]->type(), CoreType::integer);
    const auto function =
        std::get<DaqObjectPtr>(root->getPropertyValue("Add"))->cast<DaqFunction>();
    // Plain numbers go in and a plain number comes out: 2 and 3 give 5, compared as an integer
    // like the declared return type.
    EXPECT_EQ(function->call(PlainList{2, 3}), PlainValue(5));
    // The signature declares two arguments, so a call with none fails, and the failure arrives as
    // the wrappers' exception type.
    EXPECT_THROW(function->call(), OpenDaqException);
}

TEST_F(Wrappers, SelectionsLimitsStatusesAndEnumerations)
{
    const auto sdk = sdkRoot();
    // The last argument, 0, is the index of the default choice in the list, here "±10 V".
    sdk.addProperty(
        daq::SelectionProperty("InputRange", daq::List<daq::IBaseObject>({"±10 V", "±1 V"}), 0));
    // The limits differ in type on purpose of the check below: an integer 0 and a floating 9.5 on
    // an integer property, each of which has to come back with its own type and without rounding.
    sdk.addProperty(daq::PropertyBuilder("Level", daq::ctInt)
                        .setDefaultValue(daq::Integer(3))
                        .setMinValue(daq::Integer(0))
                        .setMaxValue(daq::Floating(9.5))
                        .build());
    // Names are numbered from 0 in list order, so Ok is 0 and Bad is 1, as asDictionary() shows
    // further down.
    const auto modeType = daq::EnumerationType("Health", daq::List<daq::IString>({"Ok", "Bad"}));
    const auto statuses = sdk.getStatusContainer();
    // The status starts as Ok and is then set to Bad, so reading "Bad" proves that the wrapper
    // sees the current value and not the initial one.
    statuses.addStatus("Health", daq::EnumerationWithType(modeType, "Ok"));
    statuses.setStatus("Health", daq::EnumerationWithType(modeType, "Bad"), "cable");

    const auto root = device();
    const auto inputRange = root->getProperty("InputRange");
    EXPECT_EQ(inputRange->propertyType(), PropertyType::selection);
    EXPECT_EQ(inputRange->selectionValues(), PlainValue(PlainList{"±10 V", "±1 V"}));
    const auto level = root->getProperty("Level");
    EXPECT_EQ(level->minValue(), PlainValue(0));
    EXPECT_EQ(level->maxValue(), PlainValue(9.5));
    // A property without a lower limit gives null, which stays distinct from the real limit of 0
    // on Level.
    EXPECT_TRUE(root->getProperty("Gain")->minValue().isNull());

    const auto container = root->statusContainer();
    const auto all = container->statuses();
    ASSERT_TRUE(all.has_value());
    const auto* health = all->find("Health");
    ASSERT_NE(health, nullptr);
    // std::get throws if the status holds no object, but the static cast checks nothing: it relies
    // on the object having been wrapped as an Enumeration.
    const auto enumeration = std::static_pointer_cast<Enumeration>(std::get<DaqObjectPtr>(*health));
    EXPECT_EQ(enumeration->value(), "Bad");
    const auto type = enumeration->enumerationType();
    EXPECT_EQ(type->name(), "Health");
    EXPECT_EQ(type->asDictionary(), (PlainMap{{"Ok", 0}, {"Bad", 1}}));
    EXPECT_EQ(container->getStatusMessage("Health"), "cable");
}

TEST_F(Wrappers, InstanceGivesItsRootAndContext)
{
    // The handle belongs to this test. The inner scope makes the wrappers go away before the
    // instance behind them is destroyed.
    daqInstance* handle = testTree_createInstance();
    {
        const auto instance = fromHandle<Instance>(handle, runtime, false);
        const auto root = instance->rootDevice();
        EXPECT_EQ(root->globalId(), "/root");
        EXPECT_NE(instance->context(), nullptr);
        EXPECT_EQ(root->operationMode(), OperationMode::operation);
        // The call is made on the root alone; the channel, fetched anew afterwards, shows that the
        // mode went down the tree.
        root->setOperationModeRecursive(OperationMode::idle);
        EXPECT_EQ(root->operationMode(), OperationMode::idle);
        EXPECT_EQ(root->getChannels()[0]->operationMode(), OperationMode::idle);
        instance->dispose();
        // The root wrapper obtained earlier is still held here; it is the disposed instance
        // wrapper that refuses the call.
        EXPECT_THROW(instance->rootDevice(), StateError);
    }
    testTree_destroyInstance(handle);
}

TEST_F(Wrappers, DisposedWrappersFailBeforeAnyCall)
{
    const auto channel = wrap<Channel>("IO/AI0");
    channel->dispose();
    // The message matters as well as the type, so the exception is caught by hand; FAIL() covers
    // the case where nothing is thrown.
    try {
        channel->globalId();
        FAIL() << "no exception";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "Use of Channel after dispose().");
    }
    // Signals, properties and component lookup go through the same guard, so none of them reaches
    // the SDK with a disposed wrapper.
    EXPECT_THROW(channel->getSignals(), StateError);
    EXPECT_THROW(channel->getProperty("Range"), StateError);
    EXPECT_THROW(channel->findComponent("Sig"), StateError);
}

TEST(AppEnumerations, NumbersAndTextForms)
{
    // 65535 is 0xFFFF, a known value far outside the run of small numbers, so the conversion can't
    // be a plain range check.
    EXPECT_EQ(coreTypeFromValue(65535), CoreType::undefined);
    EXPECT_EQ(coreTypeFromValue(12), CoreType::struct_);
    try {
        // A number without an enumerator is rejected with an error that names it, not turned into
        // undefined.
        coreTypeFromValue(14);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unknown value for CoreType: 14");
    }
    EXPECT_EQ(propertyTypeFromValue(9), PropertyType::undefined);
    EXPECT_EQ(propertyTypeFromValue(0x1003), PropertyType::sparseSelection);
    // The text form drops the trailing underscore, which the C++ names need because float and
    // struct are keywords.
    EXPECT_EQ(toString(CoreType::float_), "CoreType.float");
    EXPECT_EQ(toString(PropertyType::selection), "PropertyType.selection");
    EXPECT_EQ(toString(PropertyType::struct_), "PropertyType.struct");
    EXPECT_EQ(toString(OperationMode::safeOperation), "OperationMode.safeOperation");
}

} // namespace
} // namespace opendaq::testing
