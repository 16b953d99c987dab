// Writes, calls, function blocks, input ports and acquisition through the
// facade over the bench, with the bench's fault rows.

#include "bench_fixture.h"

#include <gtest/gtest.h>
#include <quorvanem/common/json.h>

using namespace bridge_test;
using bridge::IsolateCommand;

namespace {

// Turns a typed value into the JSON text that setProperty takes, so the type travels with the
// value and a float is not mistaken for another number.
QString json(const bridge::DaqType& value)
{
    return QString::fromStdString(common::writeJson(value.toMap()));
}

// Returns the first output signal of the first channel tagged AI, or an empty string if the
// request fails, there is no channel or the channel has no signal. The checks run in that order,
// so front() is not called on an empty list.
QString firstAiSignal()
{
    const auto channels = await(benchFacade().getInstanceTagChannels(QStringLiteral("AI")));
    if (!channels.ok() || channels.value->isEmpty() ||
        channels.value->front().outputSignals.empty())
        return {};
    return channels.value->front().outputSignals.front().globalId;
}

// Covers good writes of a number and a text, a write to a property that does not exist, and a
// boolean attribute set both ways.
TEST(BenchWrites, PropertiesAndAttributesAreWritten)
{
    const QString device = quenbyDevice();
    ASSERT_FALSE(device.isEmpty());
    const auto gain = await(
        benchFacade().setProperty(device, QStringLiteral("Gain"), json(bridge::DaqFloat(2.5))));
    ASSERT_TRUE(gain.ok()) << gain.text;
    EXPECT_TRUE(*gain.value);
    const auto label = await(benchFacade().setProperty(device, QStringLiteral("Label"),
                                                       json(bridge::DaqString("Written"))));
    ASSERT_TRUE(label.ok()) << label.text;
    EXPECT_TRUE(*label.value);
    // An unknown property is an error with the plug-in's message, not a false result.
    const auto missing =
        await(benchFacade().setProperty(device, QStringLiteral("Missing"), QStringLiteral("1")));
    EXPECT_EQ(missing.kind, "generic");
    EXPECT_EQ(missing.text, "OpenDAQGeneralException: Error setting the property: The property "
                            "with the given name is not part of the property object");
    // Gain and Label are written once more, so the test values 2.5 and "Written" do not stay on
    // the device.
    EXPECT_TRUE(*await(benchFacade().setProperty(device, QStringLiteral("Gain"),
                                                 json(bridge::DaqFloat(1.0))))
                     .value);
    EXPECT_TRUE(*await(benchFacade().setProperty(device, QStringLiteral("Label"),
                                                 json(bridge::DaqString("Bench Q8"))))
                     .value);

    const QString signal = firstAiSignal();
    ASSERT_FALSE(signal.isEmpty());
    // The attribute takes its boolean as the words "True" and "False", and both must be accepted.
    for (const char* value : {"True", "False"}) {
        const auto streamed = await(benchFacade().setAttribute(signal, QStringLiteral("streamed"),
                                                               QString::fromLatin1(value)));
        ASSERT_TRUE(streamed.ok()) << streamed.text;
        EXPECT_TRUE(*streamed.value) << value;
    }
    EXPECT_TRUE(*await(benchFacade().componentBeginUpdate(device)).value);
    // Ending an update on an id that no component has also answers true, so this result does not
    // prove that the component was found.
    EXPECT_TRUE(*await(benchFacade().componentEndUpdate(device + QStringLiteral("/Nope"))).value);
}

// The lock shows in two ways: a property write fails with an error, while an attribute write
// succeeds as a request and answers false. A caller has to check both the outcome and the value.
TEST(BenchWrites, ALockedDeviceRefusesWrites)
{
    const QString device = quenbyDevice();
    ASSERT_FALSE(device.isEmpty());
    ASSERT_TRUE(*await(benchFacade().setDeviceLock(device, true)).value);
    const auto written = await(
        benchFacade().setProperty(device, QStringLiteral("Gain"), json(bridge::DaqFloat(3.0))));
    EXPECT_EQ(written.kind, "generic");
    EXPECT_EQ(written.text,
              "OpenDAQGeneralException: Attempting to set property on a locked device");
    const auto named =
        await(benchFacade().setAttribute(device, QStringLiteral("name"), QStringLiteral("X")));
    ASSERT_TRUE(named.ok()) << named.text;
    EXPECT_FALSE(*named.value);
    // Unlocked again because the other tests write to this device too.
    ASSERT_TRUE(*await(benchFacade().setDeviceLock(device, false)).value);
}

// The result of a function arrives as typed JSON text and is parsed back into a list to check the
// type of its elements.
TEST(BenchWrites, AFunctionPropertyAnswersAList)
{
    const QString device = quenbyDevice();
    ASSERT_FALSE(device.isEmpty());
    const auto result = await(benchFacade().runFunction(
        device, QStringLiteral("Configuration.GetConfigurations"), QString()));
    ASSERT_TRUE(result.ok()) << result.text;
    const auto list = bridge::DaqList::fromMap(common::parseJson(result.value->toStdString()));
    EXPECT_EQ(list->elementType(), bridge::DaqKind::string) << result.value->toStdString();

    // A missing function is an error of the request. A missing procedure is not: the request
    // succeeds, and the failure is found in the returned value.
    const auto missing =
        await(benchFacade().runFunction(device, QStringLiteral("NoSuchFunction"), QString()));
    EXPECT_EQ(missing.text, "OpenDAQGeneralException: Error running function property");
    const auto procedure =
        await(benchFacade().runProcedure(device, QStringLiteral("NoSuchProcedure"), QString()));
    ASSERT_TRUE(procedure.ok());
    EXPECT_TRUE(procedure.value->isFailure());
}

// Takes blocks through their whole life: the type is offered, the block is added, its port is
// wired and freed, and the block is removed, so the device ends without the blocks added here.
TEST(BenchWrites, FunctionBlocksAreAddedWiredAndRemoved)
{
    const QString device = quenbyDevice();
    ASSERT_FALSE(device.isEmpty());
    const auto types = await(benchFacade().getAvailableFunctionBlockTypes(device));
    ASSERT_TRUE(types.ok()) << types.text;
    // Set as soon as one type matches and kept from then on, so the position in the list does not
    // matter.
    bool statistics = false;
    for (const auto& type : *types.value)
        statistics = statistics || type->id() == QStringLiteral("QNStatistics");
    EXPECT_TRUE(statistics);

    const QString gateway = connectBenchDevice(gatewayConnection);
    ASSERT_FALSE(gateway.isEmpty());
    // A device that offers no block types gives an empty list and not an error.
    const auto none = await(benchFacade().getAvailableFunctionBlockTypes(gateway));
    ASSERT_TRUE(none.ok()) << none.text;
    EXPECT_TRUE(none.value->isEmpty());

    const auto added =
        await(benchFacade().addFunctionBlock(device, QStringLiteral("QNStatistics")));
    ASSERT_TRUE(added.ok()) << added.text;
    const QString block = *added.value;
    // The new block lies below its device in the tree, so its id begins with the device's id.
    EXPECT_TRUE(block.startsWith(device)) << block.toStdString();

    const auto removed = await(benchFacade().removeFunctionBlock(device, block));
    ASSERT_TRUE(removed.ok()) << removed.text;
    EXPECT_TRUE(*removed.value);

    // A block with an input port.
    const auto wired =
        await(benchFacade().addFunctionBlock(device, QStringLiteral("RefFBModuleStatistics")));
    ASSERT_TRUE(wired.ok()) << wired.text;
    const QString portBlock = *wired.value;
    const QString signal = firstAiSignal();
    ASSERT_FALSE(signal.isEmpty());
    const auto assigned = await(benchFacade().assignInputPort(0, portBlock, signal));
    ASSERT_TRUE(assigned.ok()) << assigned.text;
    EXPECT_TRUE(*assigned.value);
    // Two candidates go in, one real signal and one id that does not exist. The answer must leave
    // out the latter; whether the wired signal is still offered is not checked.
    const auto accepted =
        askEngine(IsolateCommand::getAvailableSignalIdsForFunctionBlock,
                  {portBlock, qint64(0), QStringList{signal, QStringLiteral("x")}});
    ASSERT_TRUE(accepted.isSuccess());
    EXPECT_FALSE(accepted.value().toStringList().contains(QStringLiteral("x")));
    // The port is freed while its block still exists, as the request needs both the port index and
    // the block's id.
    const auto freed = await(benchFacade().removeInputPort(0, portBlock));
    ASSERT_TRUE(freed.ok()) << freed.text;
    EXPECT_TRUE(*freed.value);
    EXPECT_TRUE(*await(benchFacade().removeFunctionBlock(device, portBlock)).value);
}

// Each fault is switched on, its effect checked and then switched off again before the same action
// is expected to work. A fault left on would make later requests to this device fail.
TEST(BenchWrites, FaultRowsOfBlocksAndOperationModes)
{
    const QString device = quenbyDevice();
    ASSERT_FALSE(device.isEmpty());
    // A fault row is addressed by the device's serial number, the fault's name and its value, here
    // the block type to refuse.
    ASSERT_TRUE(injectBenchFault("QV-1001", "RefuseFunctionBlockType", "QNStatistics"));
    const auto refused =
        await(benchFacade().addFunctionBlock(device, QStringLiteral("QNStatistics")));
    EXPECT_EQ(refused.text, "OpenDAQGeneralException: Failed to add QNStatistics");
    ASSERT_TRUE(injectBenchFault("QV-1001", "RefuseFunctionBlockType", ""));

    const auto added =
        await(benchFacade().addFunctionBlock(device, QStringLiteral("QNStatistics")));
    ASSERT_TRUE(added.ok()) << added.text;
    ASSERT_TRUE(injectBenchFault("QV-1001", "RefuseRemoval", "true"));
    // A refused removal answers false and leaves the block in place, which is why the same id can
    // be removed successfully two lines further on.
    EXPECT_FALSE(*await(benchFacade().removeFunctionBlock(device, *added.value)).value);
    ASSERT_TRUE(injectBenchFault("QV-1001", "RefuseRemoval", "false"));
    EXPECT_TRUE(*await(benchFacade().removeFunctionBlock(device, *added.value)).value);

    // start locks the device and stop unlocks it again.
    ASSERT_TRUE(*await(benchFacade().start(device)).value);
    // With the fault on, stop answers false and the device stays started. Starting it again then
    // succeeds, because no change of mode is needed.
    ASSERT_TRUE(injectBenchFault("QV-1001", "OperationModeFails", "true"));
    EXPECT_FALSE(*await(benchFacade().stop(device)).value);
    EXPECT_TRUE(*await(benchFacade().start(device)).value) << "already in the mode";
    ASSERT_TRUE(injectBenchFault("QV-1001", "OperationModeFails", "false"));
    // The stop that really works, needed so that the lock taken by start is released.
    EXPECT_TRUE(*await(benchFacade().stop(device)).value);
    const auto locks = await(benchFacade().getDevicesLocked());
    ASSERT_TRUE(locks.ok() && locks.value->has_value());
    // The default of true makes a device missing from the map fail the test, so passing means that
    // it is listed as unlocked.
    EXPECT_FALSE((**locks.value).value(device, true));
}

} // namespace
