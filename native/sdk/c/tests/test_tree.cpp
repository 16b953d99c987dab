// Components, devices, properties and callables of a device tree through the C functions.
#include "support/test_tree.h"

#include "c_test_support.h"

#include <gtest/gtest.h>
#include <opendaq/component.h>
#include <opendaq/context.h>
#include <vector>

using namespace copendaq_test;

namespace {

struct Tree
{
    Ref root{testTree_create()};
    ~Tree() { testTree_destroy(root.release<daqDevice>()); }

    Ref find(const char* id) const
    {
        Ref found;
        const Ref key = cString(id);
        daqComponent_findComponent(root.as<daqComponent>(), key.as<daqString>(),
                                   found.out<daqComponent>());
        return found;
    }
};

std::string globalIdOf(const Ref& component)
{
    Ref id;
    daqComponent_getGlobalId(component.as<daqComponent>(), id.out<daqString>());
    return textOf(id);
}

std::vector<std::string> globalIdsOf(const Ref& list)
{
    std::vector<std::string> ids;
    daqSizeT count = 0;
    daqList_getCount(list.as<daqList>(), &count);
    for (daqSizeT i = 0; i < count; ++i) {
        Ref item;
        daqList_getItemAt(list.as<daqList>(), i, item.out<daqBaseObject>());
        ids.push_back(globalIdOf(item));
    }
    return ids;
}

TEST(CopendaqTree, FindComponentTakesRelativeAndGlobalIdsAndLeavesMissOnesNull)
{
    Tree tree;
    EXPECT_EQ(globalIdOf(tree.find("IO/AI1")), "/root/IO/AI1");
    EXPECT_EQ(globalIdOf(tree.find("/root/IO/AI0/Sig/Value0")), "/root/IO/AI0/Sig/Value0");
    EXPECT_FALSE(tree.find("IO/AI7"));

    Ref parent;
    EXPECT_EQ(daqComponent_getParent(tree.root.as<daqComponent>(), parent.out<daqComponent>()),
              DAQ_SUCCESS);
    EXPECT_FALSE(parent);
    EXPECT_EQ(
        daqComponent_getParent(tree.find("IO").as<daqComponent>(), parent.out<daqComponent>()),
        DAQ_SUCCESS);
    EXPECT_EQ(globalIdOf(parent), "/root");
}

TEST(CopendaqTree, DeviceListingsFindTheirKinds)
{
    Tree tree;
    Ref channels, devices, blocks, items, custom, signals;
    auto* device = tree.root.as<daqDevice>();
    EXPECT_EQ(daqDevice_getChannels(device, channels.out<daqList>(), nullptr), DAQ_SUCCESS);
    EXPECT_EQ(globalIdsOf(channels), (std::vector<std::string>{"/root/IO/AI0", "/root/IO/AI1"}));
    EXPECT_EQ(daqDevice_getDevices(device, devices.out<daqList>(), nullptr), DAQ_SUCCESS);
    EXPECT_TRUE(globalIdsOf(devices).empty());
    EXPECT_EQ(daqDevice_getFunctionBlocks(device, blocks.out<daqList>(), nullptr), DAQ_SUCCESS);
    EXPECT_TRUE(globalIdsOf(blocks).empty());
    EXPECT_EQ(daqDevice_getCustomComponents(device, custom.out<daqList>()), DAQ_SUCCESS);
    EXPECT_TRUE(globalIdsOf(custom).empty());
    EXPECT_EQ(daqFolder_getItems(tree.root.as<daqFolder>(), items.out<daqList>(), nullptr),
              DAQ_SUCCESS);
    EXPECT_EQ(globalIdsOf(items).size(), 6u);

    const Ref channel = tree.find("IO/AI0");
    EXPECT_EQ(daqFunctionBlock_getSignals(channel.as<daqFunctionBlock>(), signals.out<daqList>(),
                                          nullptr),
              DAQ_SUCCESS);
    EXPECT_EQ(globalIdsOf(signals),
              (std::vector<std::string>{"/root/IO/AI0/Sig/Value0", "/root/IO/AI0/Sig/Time0"}));

    Ref descriptor, sync;
    EXPECT_EQ(daqSignal_getDescriptor(tree.find("IO/AI0/Sig/Value0").as<daqSignal>(),
                                      descriptor.out<daqDataDescriptor>()),
              DAQ_SUCCESS);
    EXPECT_TRUE(descriptor);
    EXPECT_EQ(daqDevice_getSyncComponent(device, sync.out<daqSyncComponent>()), DAQ_SUCCESS);
    EXPECT_EQ(globalIdOf(sync), "/root/Synchronization");
    EXPECT_TRUE(query(sync, DAQ_SYNC_COMPONENT_INTF_ID));
}

TEST(CopendaqTree, DeviceInfoGivesTheManufacturer)
{
    Tree tree;
    Ref info, manufacturer;
    ASSERT_EQ(daqDevice_getInfo(tree.root.as<daqDevice>(), info.out<daqDeviceInfo>()), DAQ_SUCCESS);
    EXPECT_EQ(
        daqDeviceInfo_getManufacturer(info.as<daqDeviceInfo>(), manufacturer.out<daqString>()),
        DAQ_SUCCESS);
    EXPECT_EQ(textOf(manufacturer), "QuorvaneM");
}

daqOperationModeType modeOf(const Ref& component, daqErrCode expected = DAQ_SUCCESS)
{
    daqOperationModeType mode = daqOperationModeTypeIdle;
    EXPECT_EQ(daqComponent_getOperationMode(component.as<daqComponent>(), &mode), expected);
    return mode;
}

TEST(CopendaqTree, ComponentsReportTheModeOfTheirDevice)
{
    Tree tree;
    EXPECT_EQ(modeOf(tree.root), daqOperationModeTypeOperation);
    EXPECT_EQ(modeOf(tree.find("IO/AI0/Sig/Value0")), daqOperationModeTypeOperation);
    EXPECT_EQ(
        daqDevice_setOperationModeRecursive(tree.root.as<daqDevice>(), daqOperationModeTypeIdle),
        DAQ_SUCCESS);
    EXPECT_EQ(modeOf(tree.find("IO/AI1")), daqOperationModeTypeIdle);

    const auto loose = daq::Component(daq::Context(), nullptr, "loose");
    // Outside any device: a success that did nothing, and the mode Unknown.
    EXPECT_EQ(modeOf(Ref(loose.addRefAndReturn()), DAQ_IGNORED), daqOperationModeTypeUnknown);
    EXPECT_TRUE(takeMessage().empty());
}

// Success codes other than DAQ_SUCCESS are still successes: bit 31 clear, the out cell written.
TEST(CopendaqTree, LookupsThatFindNothingAnswerSuccessCodes)
{
    Tree tree;
    struct Case
    {
        const char* id;
        daqErrCode code;
        bool found;
    };
    const Case cases[] = {{"IO/AI1", DAQ_SUCCESS, true},
                          {"IO/AI7", DAQ_NOTFOUND, false},
                          {"/other/IO", DAQ_NOTFOUND, false},
                          {"IO/AI0/Sig/Value0/deeper", DAQ_NOTFOUND, false}};
    for (const auto& c : cases) {
        // A stale cell must be overwritten, with null when nothing is found.
        auto* cell = reinterpret_cast<daqComponent*>(uintptr_t{0x10});
        const Ref key = cString(c.id);
        const daqErrCode code =
            daqComponent_findComponent(tree.root.as<daqComponent>(), key.as<daqString>(), &cell);
        ASSERT_NE(cell, reinterpret_cast<daqComponent*>(uintptr_t{0x10})) << c.id;
        const Ref found(cell);
        EXPECT_EQ(code, c.code) << c.id;
        EXPECT_TRUE(DAQ_SUCCEEDED(code)) << c.id;
        EXPECT_EQ(bool(found), c.found) << c.id;
        EXPECT_TRUE(takeMessage().empty()) << c.id;
    }
    static_assert(DAQ_NOTFOUND == OPENDAQ_NOTFOUND && DAQ_IGNORED == OPENDAQ_IGNORED);
    static_assert(DAQ_NOTFOUND == 0x00000007u && DAQ_IGNORED == 0x00000006u);
}

// Local signals are configurable: they answer the signal-config interface.
TEST(CopendaqTree, LocalSignalsAnswerTheSignalConfigInterface)
{
    Tree tree;
    const Ref signal = tree.find("IO/AI0/Sig/Value0");
    Ref config;
    EXPECT_EQ(daqBaseObject_queryInterface(signal.get(), DAQ_SIGNAL_CONFIG_INTF_ID,
                                           config.out<daqBaseObject>()),
              DAQ_SUCCESS);
    ASSERT_TRUE(config);
    // The configuration view is a signal view of the same object.
    EXPECT_EQ(query(config, DAQ_SIGNAL_INTF_ID).get(), query(signal, DAQ_SIGNAL_INTF_ID).get());
    Ref none;
    EXPECT_EQ(daqBaseObject_queryInterface(tree.find("IO/AI0").get(), DAQ_SIGNAL_CONFIG_INTF_ID,
                                           none.out<daqBaseObject>()),
              DAQ_ERR_NOINTERFACE);
    EXPECT_FALSE(none);
    takeMessage();
}

TEST(CopendaqTree, PropertiesDescribeThemselves)
{
    Tree tree;
    Ref visible;
    auto* object = tree.root.as<daqPropertyObject>();
    ASSERT_EQ(daqPropertyObject_getVisibleProperties(object, visible.out<daqList>()), DAQ_SUCCESS);
    std::vector<std::string> names;
    daqSizeT count = 0;
    daqList_getCount(visible.as<daqList>(), &count);
    for (daqSizeT i = 0; i < count; ++i) {
        Ref property, name;
        daqList_getItemAt(visible.as<daqList>(), i, property.out<daqBaseObject>());
        daqProperty_getName(property.as<daqProperty>(), name.out<daqString>());
        names.push_back(textOf(name));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Gain", "Add"}));

    Ref add, callable, arguments, first, firstName;
    const Ref addName = cString("Add");
    ASSERT_EQ(
        daqPropertyObject_getProperty(object, addName.as<daqString>(), add.out<daqProperty>()),
        DAQ_SUCCESS);
    daqPropertyType propertyType = daqPropertyTypeUndefined;
    EXPECT_EQ(daqProperty_getPropertyType(add.as<daqProperty>(), &propertyType), DAQ_SUCCESS);
    EXPECT_EQ(propertyType, daqPropertyTypeFunction);
    ASSERT_EQ(daqProperty_getCallableInfo(add.as<daqProperty>(), callable.out<daqCallableInfo>()),
              DAQ_SUCCESS);
    daqCoreType returnType = daqCtUndefined, argumentType = daqCtUndefined;
    EXPECT_EQ(daqCallableInfo_getReturnType(callable.as<daqCallableInfo>(), &returnType),
              DAQ_SUCCESS);
    EXPECT_EQ(returnType, daqCtInt);
    daqCallableInfo_getArguments(callable.as<daqCallableInfo>(), arguments.out<daqList>());
    daqList_getItemAt(arguments.as<daqList>(), 0, first.out<daqBaseObject>());
    daqArgumentInfo_getName(first.as<daqArgumentInfo>(), firstName.out<daqString>());
    daqArgumentInfo_getType(first.as<daqArgumentInfo>(), &argumentType);
    EXPECT_EQ(textOf(firstName), "a");
    EXPECT_EQ(argumentType, daqCtInt);

    Ref range, unit, unitName, defaultValue;
    const Ref rangeName = cString("Range");
    ASSERT_EQ(daqPropertyObject_getProperty(tree.find("IO/AI0").as<daqPropertyObject>(),
                                            rangeName.as<daqString>(), range.out<daqProperty>()),
              DAQ_SUCCESS);
    daqProperty_getUnit(range.as<daqProperty>(), unit.out<daqUnit>());
    daqUnit_getQuantity(unit.as<daqUnit>(), unitName.out<daqString>());
    EXPECT_EQ(textOf(unitName), "voltage");
    daqProperty_getDefaultValue(range.as<daqProperty>(), defaultValue.out<daqBaseObject>());
    daqFloat value = 0;
    daqFloatObject_getValue(query(defaultValue, DAQ_FLOAT_OBJECT_INTF_ID).as<daqFloatObject>(),
                            &value);
    EXPECT_EQ(value, 10.0);
}

TEST(CopendaqTree, FunctionPropertiesAreCalledWithAListOfArguments)
{
    Tree tree;
    Ref function, arguments, result;
    const Ref name = cString("Add");
    ASSERT_EQ(daqPropertyObject_getPropertyValue(tree.root.as<daqPropertyObject>(),
                                                 name.as<daqString>(),
                                                 function.out<daqBaseObject>()),
              DAQ_SUCCESS);
    daqList_createList(arguments.out<daqList>());
    for (const daqInt n : {40, 2}) {
        Ref number;
        daqInteger_createInteger(number.out<daqInteger>(), n);
        daqList_pushBack(arguments.as<daqList>(), number.get());
    }
    ASSERT_EQ(daqFunction_call(query(function, DAQ_FUNCTION_INTF_ID).as<daqFunction>(),
                               arguments.get(), result.out<daqBaseObject>()),
              DAQ_SUCCESS);
    daqInt sum = 0;
    daqInteger_getValue(result.as<daqInteger>(), &sum);
    EXPECT_EQ(sum, 42);

    // One argument short: the function refuses, the tree stays usable.
    Ref shortList, none;
    daqList_createList(shortList.out<daqList>());
    EXPECT_TRUE(DAQ_FAILED(
        daqFunction_call(function.as<daqFunction>(), shortList.get(), none.out<daqBaseObject>())));
    EXPECT_FALSE(none);
    EXPECT_FALSE(takeMessage().empty());
}

// The instance hands out its root device and stands for it where a device is expected.
TEST(CopendaqTree, InstanceGivesItsRootDeviceAndContext)
{
    Ref instance(testTree_createInstance());
    ASSERT_TRUE(query(instance, DAQ_INSTANCE_INTF_ID));
    Ref root, context, channels, rootContext;
    ASSERT_EQ(daqInstance_getRootDevice(instance.as<daqInstance>(), root.out<daqDevice>()),
              DAQ_SUCCESS);
    EXPECT_EQ(globalIdOf(root), "/root");
    EXPECT_EQ(daqComponent_getContext(instance.as<daqComponent>(), context.out<daqContext>()),
              DAQ_SUCCESS);
    EXPECT_EQ(daqComponent_getContext(root.as<daqComponent>(), rootContext.out<daqContext>()),
              DAQ_SUCCESS);
    EXPECT_EQ(context.get(), rootContext.get());
    EXPECT_EQ(daqDevice_getChannels(instance.as<daqDevice>(), channels.out<daqList>(), nullptr),
              DAQ_SUCCESS);
    EXPECT_EQ(globalIdsOf(channels), (std::vector<std::string>{"/root/IO/AI0", "/root/IO/AI1"}));

    // Anything but an instance has no root device to give.
    Ref none;
    EXPECT_EQ(daqInstance_getRootDevice(root.as<daqInstance>(), none.out<daqDevice>()),
              0x80004002u);
    takeMessage();
    testTree_destroyInstance(instance.release<daqInstance>());
}

} // namespace
