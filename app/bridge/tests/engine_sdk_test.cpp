// The SDK road over the real plug-in, libcopendaq and the bench: subtrees
// walked through the binding layer, device structures and operation modes,
// calls of callable properties, display paths, write listeners and the search.
// Every operation must leave the SDK's live-object count where it found it.

#include "bench_fixture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <cmath>
#include <coreobjects/callable_info.h>
#include <coreobjects/property_object_ptr.h>
#include <coretypes/coretypes.h>
#include <gtest/gtest.h>
#include <limits>
#include <opendaq/component_impl.h>
#include <quorvanem/common/async.h>
#include <semaphore>

using namespace bridge_test;
using bridge::IsolateCommand;

namespace {

using Node = bridge::TreeNode;

// Connects on the first call and keeps the id for the rest of the process, including an empty one
// after a failed connection, which is why callers assert that it is not empty. A later
// reconnection does not refresh it, so tests rely on the device returning under the same id.
QString sdkQuenby()
{
    static const QString id = connectBenchDevice(quenbyConnection);
    return id;
}

QString sdkVantor()
{
    static const QString id = connectBenchDevice(vantorConnection);
    return id;
}

// The count is taken inside the engine's own call, and the local is returned right after it, which
// relies on onEngine returning once the function has run.
std::size_t liveObjectsOnWorker()
{
    std::size_t objects = 0;
    onEngine([&objects](bridge::OpenDAQ&) { objects = liveSdkObjects(); });
    return objects;
}

// The engine's reply, with the live-object count checked around it.
bridge::OpenDAQResult balanced(IsolateCommand command, const QVariantList& items)
{
    // The reply is still alive at the second count, so SDK objects held inside it would show up as
    // a difference too. Objects that a first use creates for good must therefore exist before this
    // line, as hookRootInformation arranges for the root.
    const auto before = liveObjectsOnWorker();
    auto result = askEngine(command, items);
    EXPECT_EQ(liveObjectsOnWorker(), before)
        << "SDK objects left alive by " << bridge::commandText(command) << " of "
        << (items.isEmpty() ? std::string() : items.front().toString().toStdString());
    return result;
}

// Gives both outcomes as one text, so a test that expects a failure can compare strings and an
// unexpected success shows up as the word success.
std::string failureText(const bridge::OpenDAQResult& result)
{
    return result.isFailure() ? result.exception()->toString() : std::string("success");
}

// Depth first, with the node itself tested before anything below it, so the first match in that
// order wins. The result points into the tree passed in and is valid only as long as that tree;
// null means that nothing matched.
const Node* findNode(const Node& node, const std::function<bool(const Node&)>& test)
{
    if (test(node))
        return &node;
    for (const auto* list :
         {&node.children, &node.outputSignals, &node.functionBlocks, &node.inputPorts}) {
        for (const auto& child : *list) {
            if (const auto* found = findNode(child, test))
                return found;
        }
    }
    return nullptr;
}

// Returns its own copy of the subtree, so callers may keep references into it for as long as they
// hold the returned node.
Node componentOf(const QString& id)
{
    const auto result = balanced(IsolateCommand::getComponent, {id});
    EXPECT_TRUE(result.isSuccess()) << id.toStdString() << ": " << failureText(result);
    return result.value().value<Node>();
}

// ---- The walk

TEST(SdkTree, TheLocalRootAndItsOwnIdBothWalkTheRootDevice)
{
    // Connecting comes first, because the last expectation looks for this device below the root.
    ASSERT_FALSE(sdkQuenby().isEmpty());
    const Node byAlias = componentOf(QStringLiteral("/quorvanem"));
    EXPECT_EQ(byAlias.interfaceType, QStringLiteral("IDevice"));
    ASSERT_FALSE(byAlias.globalId.isEmpty());
    // The second walk uses the id reported by the first. Both must reach the same device with the
    // same number of children, whichever way it was addressed.
    const Node byId = componentOf(byAlias.globalId);
    EXPECT_EQ(byId.globalId, byAlias.globalId);
    EXPECT_EQ(byId.children.size(), byAlias.children.size());
    EXPECT_TRUE(byAlias.signals.empty());
    EXPECT_NE(findNode(byAlias, [](const Node& n) { return n.globalId == sdkQuenby(); }), nullptr);
}

TEST(SdkTree, AChannelByFullIdCarriesTagsSignalsAndDescriptors)
{
    ASSERT_FALSE(sdkQuenby().isEmpty());
    const Node channel = componentOf(sdkQuenby() + QStringLiteral("/IO/AI0"));
    EXPECT_EQ(channel.interfaceType, QStringLiteral("IChannel"));
    EXPECT_EQ(channel.tags, QStringLiteral("[AI]"));
    ASSERT_FALSE(channel.outputSignals.empty());
    const Node& signal = channel.outputSignals.front();
    EXPECT_EQ(signal.interfaceType, QStringLiteral("ISignal"));
    ASSERT_TRUE(signal.dataDescriptor.has_value());
    // Only the opening brace is checked: it shows that the descriptor is JSON object text without
    // tying the test to the signal's settings.
    EXPECT_TRUE(signal.dataDescriptor->startsWith(QLatin1Char('{')));
    EXPECT_FALSE(signal.domainSignalId.isEmpty());
    EXPECT_TRUE(signal.domainDataDescriptor.has_value());
}

TEST(SdkTree, UnknownIdsAndEmptyTargetsFailWithTheirId)
{
    // The parent id is real and just the last part is wrong, so the lookup fails at the component
    // itself and not for want of a connection.
    ASSERT_FALSE(sdkQuenby().isEmpty());
    const QString unknown = sdkQuenby() + QStringLiteral("/IO/Nope");
    const auto result = balanced(IsolateCommand::getComponent, {unknown});
    EXPECT_EQ(failureText(result),
              "OpenDAQGeneralException: Get component " + unknown.toStdString() + " failed!");
    // The same request through the facade: the engine's exception arrives there as an outcome of
    // kind generic.
    const auto outcome = await(benchFacade().getComponent(unknown));
    EXPECT_EQ(outcome.kind, "generic");
}

TEST(SdkTree, TheMakerDeviceCarriesItsConfigurationFunctions)
{
    ASSERT_FALSE(sdkQuenby().isEmpty());
    const Node device = componentOf(sdkQuenby());
    const bridge::NodeProperty* configuration = nullptr;
    // The pointer refers into device, which therefore has to stay alive until the last use of
    // configuration.
    for (const auto& property : device.properties) {
        if (property.name == QStringLiteral("Configuration"))
            configuration = &property;
    }
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(configuration->valueType, QStringLiteral("object"));
    QStringList names;
    for (const auto& child : configuration->children)
        names.append(child.name + QLatin1Char(':') + child.valueType);
    // Name and type are joined so that one comparison covers both, and the order as well. The
    // entries marked func are those that hand back a value, those marked proc do not.
    EXPECT_EQ(names, (QStringList{"Save:proc", "Load:proc", "New:proc", "Delete:proc",
                                  "GetConfigurations:func", "GetCurrentConfiguration:func",
                                  "Retrieve:func"}));
    // A callable has no value of its own to show; its value text describes the arguments it takes,
    // here the one that Save expects.
    EXPECT_TRUE(configuration->children.front().value.contains(QStringLiteral("configurationName")))
        << configuration->children.front().value.toStdString();
    // The custom "Sync" component is listed among the device's folder items.
    EXPECT_NE(findNode(device, [](const Node& n) { return n.interfaceType == "ISyncSync"; }),
              nullptr);
}

TEST(SdkTree, AStatisticsBlockShowsItsStatusAndItsPortsConnectedSignal)
{
    ASSERT_FALSE(sdkQuenby().isEmpty());
    // The block is added to the shared device and given a signal on its port 0, because a port
    // without a connection would have no child to look at in the walk.
    const auto block =
        await(benchFacade().addFunctionBlock(sdkQuenby(), QStringLiteral("RefFBModuleStatistics")));
    ASSERT_TRUE(block.ok()) << block.text;
    const QString signalId =
        componentOf(sdkQuenby() + QStringLiteral("/IO/AI0")).outputSignals.front().globalId;
    ASSERT_TRUE(await(benchFacade().assignInputPort(0, *block.value, signalId)).ok());
    const Node node = componentOf(*block.value);
    EXPECT_EQ(node.interfaceType, QStringLiteral("IFunctionBlock"));
    ASSERT_TRUE(node.statuses);
    // The cast yields null when the status is absent or is not an enumeration, so the assertion
    // after it covers both cases.
    const auto status = bridge::daqCast<bridge::DaqEnumeration>(
        node.statuses->find(QStringLiteral("ComponentStatus")));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->value().isEmpty());
    EXPECT_FALSE(status->typeName().isEmpty());
    ASSERT_TRUE(node.statusMessages);
    ASSERT_FALSE(node.inputPorts.empty());
    EXPECT_EQ(node.inputPorts.front().interfaceType, QStringLiteral("IInputPort"));
    // The connected signal appears as the single child of its port, under the same global id it
    // has below the channel.
    ASSERT_EQ(node.inputPorts.front().children.size(), 1u);
    EXPECT_EQ(node.inputPorts.front().children.front().globalId, signalId);
    EXPECT_FALSE(node.outputSignals.empty());
    // Other tests use the same device, so the block must not stay behind on it.
    EXPECT_TRUE(await(benchFacade().removeFunctionBlock(sdkQuenby(), *block.value)).ok());
}

// ---- Yields of the walk

// Notes the request's name once it is answered. Not a lambda: g++ 12.
QCoro::Task<> noteAnswer(QCoro::Task<bridge::detail::Answer> request, QString name,
                         QStringList& answered)
{
    // The request and its name are parameters by value, so the coroutine's frame owns them while
    // it is suspended. The list is a reference and has to outlive the request.
    co_await std::move(request);
    answered.append(name);
}

// The request is taken first and the poll is queued behind it; the poll is
// answered first only when the request yields to the worker's queue.
TEST(SdkYields, APollIsAnsweredWhileALongWalkOrALoadingSearchRuns)
{
    ASSERT_FALSE(sdkQuenby().isEmpty());
    struct Case
    {
        const char* what;
        IsolateCommand command;
        QVariantList items;
        // A fresh mirror holds no properties, so the search loads them.
        bool freshMirror;
    };
    const Case cases[] = {
        {"walk", IsolateCommand::getComponent, {QStringLiteral("/quorvanem")}, false},
        {"search", IsolateCommand::searchComponents, {QStringLiteral("samplerate"), true}, true},
    };
    for (const auto& c : cases) {
        // Holds the worker until both requests are waiting. Without it the long request could be
        // finished before the poll was even queued, and the order of the answers would prove
        // nothing.
        std::binary_semaphore gate(0);
        auto* engine = benchRun().engine.load();
        const bool fresh = c.freshMirror;
        // Queued before either request, so it occupies the worker first. The capture of gate by
        // reference holds because the worker has passed acquire before this round of the loop can
        // end well.
        QMetaObject::invokeMethod(
            engine,
            [&gate, engine, fresh] {
                gate.acquire();
                // Rebuilt after the gate opens but before the search is taken, so nothing can load
                // properties into the mirror in between.
                if (fresh)
                    engine->rebuildComponentTree();
            },
            Qt::QueuedConnection);
        QStringList answered;
        // Errors are swallowed here, but they do not pass unnoticed: a request that throws adds no
        // name, and the wait for two names below then fails.
        common::runDetached(noteAnswer(benchFacade().request(engineRow(c.command), c.items),
                                       QStringLiteral("long"), answered),
                            [](const std::exception_ptr&) {});
        common::runDetached(
            noteAnswer(
                benchFacade().request(engineRow(IsolateCommand::getStoringStatus), {sdkQuenby()}),
                QStringLiteral("poll"), answered),
            [](const std::exception_ptr&) {});
        // From here the worker takes the long request first, as it was queued first. The poll can
        // overtake it only at a yield.
        gate.release();
        ASSERT_TRUE(runUntil([&answered] { return answered.size() == 2; }, std::chrono::minutes(2)))
            << c.what;
        EXPECT_EQ(answered, (QStringList{"poll", "long"})) << c.what;
    }
    qint64 yields = 0;
    // As the later test of the yields shows, the first one falls on the twenty-fifth node, so a
    // count of at least one means the walk reached that size.
    onEngine([&yields](bridge::OpenDAQ& engine) { yields = engine.lastWalkYields(); });
    EXPECT_GE(yields, 1) << "the root's walk is longer than one budget";
}

// ---- Device structures and operation modes

// The first read of a device's information hooks the device's own event
// forwarder to it, an SDK object that lives as long as the device. The plug-in
// reads a device's on connecting it; the local root's is read here.
void hookRootInformation()
{
    // The value is discarded, as the read is made for its lasting effect. Call this before a
    // counted read of the root, or the forwarder created by that read would be reported as an
    // object left alive.
    onEngine([](bridge::OpenDAQ& engine) {
        if (const auto instance = engine.sharedInstance(engine._daq()))
            (void)instance->rootDevice()->info();
    });
}

// Goes through the counted request, so a describe that leaks fails even where the caller looks at
// nothing but the contents.
bridge::DeviceStructure structureOf(const QString& id)
{
    const auto result = balanced(IsolateCommand::getDeviceChannelsAndFunctionBlocks, {id});
    EXPECT_TRUE(result.isSuccess()) << id.toStdString() << ": " << failureText(result);
    return result.value().value<bridge::DeviceStructure>();
}

TEST(SdkStructure, MakerNonMakerAndGatewayDevices)
{
    ASSERT_FALSE(sdkQuenby().isEmpty());
    const auto maker = structureOf(sdkQuenby());
    // The device entry is a map from id to name that holds just the device asked for; the devices
    // below it are listed apart, in subDevices.
    ASSERT_EQ(maker.device.size(), 1u);
    EXPECT_EQ(maker.device.begin()->first, sdkQuenby());
    EXPECT_GE(maker.channels.size(), 2u);
    EXPECT_TRUE(maker.channels.contains(sdkQuenby() + QStringLiteral("/IO/AI0")));
    EXPECT_FALSE(maker.functionBlocks.empty());
    EXPECT_TRUE(maker.canAddFunctionBlocks);
    // The sync component is listed for this device, while the same path below the next one must be
    // missing.
    EXPECT_TRUE(maker.syncComponents.contains(sdkQuenby() + QStringLiteral("/Sync")));

    // Connected as view only, which shows that describing a device does not need control of it.
    const QString axelor =
        connectBenchDevice(QStringLiteral("daq.nd://127.0.0.1:7423"), bridge::ClientType::viewOnly);
    ASSERT_FALSE(axelor.isEmpty());
    const auto other = structureOf(axelor);
    EXPECT_FALSE(other.syncComponents.contains(axelor + QStringLiteral("/Sync")));
    EXPECT_EQ(other.device.begin()->second, QStringLiteral("Axelor Logger"));

    const QString gateway = connectBenchDevice(gatewayConnection);
    ASSERT_FALSE(gateway.isEmpty());
    const auto withSubDevices = structureOf(gateway);
    EXPECT_FALSE(withSubDevices.subDevices.empty());
    // The slash is part of the prefix, so the gateway itself or a device whose id merely begins
    // with the same letters would not pass.
    for (const auto& [id, name] : withSubDevices.subDevices)
        EXPECT_TRUE(id.startsWith(gateway + QLatin1Char('/'))) << id.toStdString();

    hookRootInformation();
    // The root device lists no function blocks of its own.
    const auto root = structureOf(QStringLiteral("/quorvanem"));
    EXPECT_TRUE(root.functionBlocks.empty());
    EXPECT_TRUE(root.subDevices.contains(sdkQuenby()));
    // An empty id describes the first connected device.
    EXPECT_EQ(structureOf(QString()).device, structureOf(sdkQuenby()).device);

    // This id exists, since the channels lie below it, but it names a folder and not a device, and
    // that must fail instead of returning an empty structure.
    const auto unknown = balanced(IsolateCommand::getDeviceChannelsAndFunctionBlocks,
                                  {sdkQuenby() + QStringLiteral("/IO")});
    EXPECT_EQ(failureText(unknown),
              "OpenDAQGeneralException: Get device channels and function blocks failed!");
    const auto facade = await(benchFacade().getDeviceChannelsAndFunctionBlocks(sdkQuenby()));
    ASSERT_TRUE(facade.ok()) << facade.text;
    // The structure of the same device taken at the start must be equal to the facade's, so
    // nothing is lost in the conversion between the two.
    EXPECT_EQ(*facade.value, maker);
}

TEST(SdkStructure, AnEmptyIdFailsWithNothingConnectedAndDescribesTheRootForAGroup)
{
    // Only the first connection counts: start with none.
    const auto dropped = benchRun().clientTypes;
    // The loop runs over a copy, so disconnecting may change the shared table without disturbing
    // it. The copy also keeps each connection's client type for the reconnection at the end.
    for (const auto& connection : dropped.keys())
        ASSERT_TRUE(disconnectBenchDevice(connection)) << connection.toStdString();
    bool none = false;
    onEngine([&none](bridge::OpenDAQ& engine) { none = engine.connectedDevices().isEmpty(); });
    ASSERT_TRUE(none);
    // With nothing connected an empty id has no first device to stand for, so it fails. The same
    // request further down succeeds because a group is connected by then.
    EXPECT_EQ(
        failureText(balanced(IsolateCommand::getDeviceChannelsAndFunctionBlocks, {QString()})),
        "OpenDAQGeneralException: Get device channels and function blocks failed!");

    const QString group = QStringLiteral("SdkGroup");
    const auto created = await(benchFacade().createMultidevice(group, {QStringLiteral("QV-1001")}));
    ASSERT_TRUE(created.ok()) << created.text;
    // The last argument goes with a group's name given in place of a connection string, and the
    // disconnect below has to pass it as well.
    const auto connected = await(benchFacade().connect(group, bridge::ClientType::control, true));
    ASSERT_TRUE(connected.ok()) << connected.text;
    // The empty id is about to describe the root, so its forwarder must exist before the counted
    // calls.
    hookRootInformation();
    const auto structure = structureOf(QString());
    EXPECT_TRUE(structure.functionBlocks.empty());
    ASSERT_EQ(structure.device.size(), 1u);
    EXPECT_EQ(structure.device.begin()->first, QStringLiteral("/quorvanem"));
    EXPECT_EQ(structure, structureOf(QStringLiteral("/quorvanem")));

    // The group is disconnected before it is deleted. After that the earlier connections come back
    // with their former client types, because later tests expect to find them.
    EXPECT_TRUE(await(benchFacade().disconnect(group, true)).ok());
    EXPECT_TRUE(await(benchFacade().deleteMultidevice(group)).ok());
    for (const auto& [connection, type] : dropped.asKeyValueRange())
        EXPECT_FALSE(connectBenchDevice(connection, type).isEmpty()) << connection.toStdString();
}

TEST(SdkModes, ReadAndChangeByFullAndRelativeIdsAndTheRootRecursively)
{
    using bridge::OperationMode;
    ASSERT_FALSE(sdkVantor().isEmpty());
    // Reads go through the facade, while changes go to the engine with the object count checked.
    // Each change is thus confirmed by a separate request.
    const auto read = [](const QString& id) {
        return await(benchFacade().getDeviceOperationMode(id));
    };
    const auto change = [](const QString& id, OperationMode mode) {
        return balanced(IsolateCommand::changeDeviceOperationMode, {id, QVariant::fromValue(mode)});
    };
    ASSERT_TRUE(read(sdkVantor()).ok()) << read(sdkVantor()).text;
    ASSERT_TRUE(change(sdkVantor(), OperationMode::idle).isSuccess());
    EXPECT_EQ(*read(sdkVantor()).value, OperationMode::idle);
    // Drops the root's part of the id. For /quorvanem/Dev/X the search from index 1 finds the
    // slash at index 10, and mid(11) leaves Dev/X.
    const QString relative = sdkVantor().mid(sdkVantor().indexOf(QLatin1Char('/'), 1) + 1);
    const auto byRelative = change(relative, OperationMode::operation);
    EXPECT_TRUE(byRelative.isSuccess()) << failureText(byRelative);
    EXPECT_EQ(*read(sdkVantor()).value, OperationMode::operation);

    // The root refuses to tell its mode, yet accepts a change and passes it on to the devices
    // below. That is why the effect is read from a connected device and not from the root.
    const auto rootRead = await(benchFacade().getDeviceOperationMode(QStringLiteral("/quorvanem")));
    EXPECT_EQ(rootRead.text, "OpenDAQGeneralException: Error fetching device operation mode");
    ASSERT_TRUE(change(QStringLiteral("/quorvanem"), OperationMode::idle).isSuccess());
    EXPECT_EQ(*read(sdkVantor()).value, OperationMode::idle);
    // Puts the devices back to work. Everything below the root was idled, including devices that
    // this test does not look at.
    ASSERT_TRUE(change(QStringLiteral("/quorvanem"), OperationMode::operation).isSuccess());

    const auto missing = change(sdkVantor() + QStringLiteral("/Nope"), OperationMode::idle);
    EXPECT_EQ(failureText(missing), "OpenDAQGeneralException: Cannot find the device with id " +
                                        sdkVantor().toStdString() + "/Nope");

    ASSERT_FALSE(sdkQuenby().isEmpty());
    // The simulated device now refuses mode changes. The fault stays until it is switched off, so
    // it has to be cleared before other tests change a mode on this device.
    ASSERT_TRUE(injectBenchFault("QV-1001", "OperationModeFails", "true"));
    const auto refused = change(sdkQuenby(), OperationMode::idle);
    // Finding the text at position 0 makes this a prefix test. What follows the colon is not
    // compared.
    EXPECT_EQ(
        failureText(refused).rfind("OpenDAQGeneralException: Error setting operation mode: ", 0),
        0u)
        << failureText(refused);
    ASSERT_TRUE(injectBenchFault("QV-1001", "OperationModeFails", "false"));
    const auto facade =
        await(benchFacade().changeDeviceOperationMode(sdkVantor(), OperationMode::operation));
    ASSERT_TRUE(facade.ok()) << facade.text;
    EXPECT_TRUE(*facade.value);
}

// ---- Callables, display paths, write listeners

TEST(SdkCallables, CallsWithZeroOneAndThreeArgumentsAndTheirTexts)
{
    ASSERT_FALSE(sdkQuenby().isEmpty());
    // The arguments are wrapped in a QVariant so that the list travels as one third item. With no
    // arguments that item is still there, holding an empty list.
    const auto call = [](const char* path, const QVariantList& arguments) {
        return balanced(IsolateCommand::callProperty,
                        {sdkQuenby(), QString::fromUtf8(path), QVariant(arguments)});
    };
    const auto names = call("Configuration.GetConfigurations", {});
    ASSERT_TRUE(names.isSuccess()) << failureText(names);
    // The calls depend on each other: saving makes the configuration current, and Retrieve then
    // needs it to exist.
    EXPECT_TRUE(call("Configuration.Save", {QStringLiteral("sdkroad")}).isSuccess());
    const auto current = call("Configuration.GetCurrentConfiguration", {});
    EXPECT_EQ(current.value().toString(), QStringLiteral("sdkroad"));
    const auto retrieved = call("Configuration.Retrieve", {QStringLiteral("sdkroad")});
    EXPECT_FALSE(retrieved.value().toString().isEmpty()) << failureText(retrieved);
    // Three arguments of three types for a callable that takes one. The failure carries the prefix
    // of a call that was attempted, unlike the lookup errors further down.
    const auto three = call("Configuration.Delete", {QStringLiteral("a"), 1, true});
    EXPECT_EQ(failureText(three).rfind("OpenDAQGeneralException: callProperty failed: ", 0), 0u)
        << failureText(three);
    // Removes the configuration saved above, so a repeated run starts without it.
    EXPECT_TRUE(call("Configuration.Delete", {QStringLiteral("sdkroad")}).isSuccess());

    // Two different faults on the same integer property: here it is the target and cannot be
    // called, below it is a step of the path and has nothing inside it.
    EXPECT_EQ(failureText(call("SampleRate", {})),
              "OpenDAQGeneralException: property \"SampleRate\" is not callable (got int)");
    EXPECT_EQ(failureText(call("SampleRate.Inner", {})),
              "OpenDAQGeneralException: \"SampleRate\" is not an object-property (got int)");
    EXPECT_EQ(failureText(call("Configuration.Nope", {})).rfind("OpenDAQGeneralException: ", 0),
              0u);
    // The error text names the component relative to the root, so the root's prefix and its slash
    // are cut from the id before the expected text is built.
    const QString device = sdkQuenby().mid(QStringLiteral("/quorvanem/").size());
    const auto missing =
        balanced(IsolateCommand::callProperty, {sdkQuenby() + QStringLiteral("/X"),
                                                QStringLiteral("A"), QVariant(QVariantList())});
    EXPECT_EQ(failureText(missing), "OpenDAQGeneralException: component \"" + device.toStdString() +
                                        "/X\" not found under root \"/quorvanem\"");

    const auto arguments = await(
        benchFacade().getCallableArguments(sdkQuenby(), QStringLiteral("Configuration.Save")));
    ASSERT_TRUE(arguments.ok()) << arguments.text;
    EXPECT_EQ(*arguments.value, (bridge::CallableArgumentList{{"configurationName", "string"}}));
    // A callable without arguments answers with an empty list, which is a success and differs from
    // the unknown name below.
    const auto none =
        await(benchFacade().getCallableArguments(sdkQuenby(), QStringLiteral("Configuration.New")));
    EXPECT_TRUE(none.value->isEmpty());
    const auto unknown = await(
        benchFacade().getCallableArguments(sdkQuenby(), QStringLiteral("Configuration.Nope")));
    EXPECT_EQ(unknown.text, "OpenDAQGeneralException: property \"Nope\" not found on " +
                                sdkQuenby().toStdString());
}

TEST(SdkPaths, DisplayPathsLeaveFoldersOutAndHiddenAncestorsHideTheChain)
{
    ASSERT_FALSE(sdkQuenby().isEmpty());
    // The id has a folder, IO, between device and channel. The expected path has three entries,
    // root, device and channel, so the folder must have been left out.
    const QString channel = sdkQuenby() + QStringLiteral("/IO/AI1");
    const auto path = await(benchFacade().getComponentPath(channel));
    ASSERT_TRUE(path.ok()) << path.text;
    ASSERT_EQ(path.value->size(), 3);
    EXPECT_EQ(path.value->at(0).kind, QStringLiteral("device"));
    EXPECT_EQ(path.value->at(1), (bridge::ComponentPathEntry{"device", "Quenby Q8"}));
    EXPECT_EQ(path.value->at(2), (bridge::ComponentPathEntry{"channel", "AI1"}));
    // An unknown id gives an empty path and no error, so a caller has to check for emptiness.
    EXPECT_TRUE(
        await(benchFacade().getComponentPath(channel + QStringLiteral("/Nope"))).value->isEmpty());

    const QString signal = componentOf(channel).outputSignals.front().globalId;
    EXPECT_TRUE(*await(benchFacade().isComponentChainVisible(signal)).value);
    // An id that is not found counts as visible: only a known hidden component hides a chain.
    EXPECT_TRUE(*await(benchFacade().isComponentChainVisible(QStringLiteral("/no/such"))).value);
    // Hides the channel and leaves the signal's own flag alone, so the signal's chain can turn
    // invisible only through its ancestor.
    ASSERT_TRUE(*await(benchFacade().setAttribute(channel, QStringLiteral("visible"),
                                                  QStringLiteral("false")))
                     .value);
    // The answer follows the change with a delay, so it is asked for repeatedly until it turns.
    EXPECT_TRUE(
        runUntil([&] { return !*await(benchFacade().isComponentChainVisible(signal)).value; }));
    // Hidden after the walk: the search leaves it and what is below it out.
    const auto hits = await(benchFacade().searchComponents(QStringLiteral("ai1")));
    ASSERT_TRUE(hits.ok()) << hits.text;
    // The prefix matches the channel itself and everything below it.
    for (const auto& hit : *hits.value)
        EXPECT_FALSE(hit.component.globalId.startsWith(channel))
            << hit.component.globalId.toStdString();
    ASSERT_TRUE(*await(benchFacade().setAttribute(channel, QStringLiteral("visible"),
                                                  QStringLiteral("true")))
                     .value);
    // Waits until the change has taken effect, so that the next test does not find the channel
    // still hidden.
    EXPECT_TRUE(
        runUntil([&] { return *await(benchFacade().isComponentChainVisible(signal)).value; }));
}

TEST(SdkWrites, ListenersShareOneSubscriptionAndAThrowingOneStopsNoOther)
{
    ASSERT_FALSE(sdkQuenby().isEmpty());
    const QString id = sdkQuenby();
    const QString path = QStringLiteral("SampleRate");
    QVariantList heard;
    // Listeners are held by shared pointer because functions cannot be compared: the very pointer
    // that was added is handed in again to remove it.
    const auto thrower = std::make_shared<const std::function<void(const QVariant&)>>(
        [](const QVariant&) { throw std::runtime_error("listener fault"); });
    const auto recorder = std::make_shared<const std::function<void(const QVariant&)>>(
        [&heard](const QVariant& value) { heard.append(value); });
    const auto key = bridge::detail::propertyWriteKey(id, path);
    bool shared = false;
    onEngine([&](bridge::OpenDAQ& engine) {
        engine.addPropertyWriteListener(id, path, thrower);
        auto& registration = engine.propertyWriteRegistrations().at(key);
        // The subscription's address is noted before the second listener is added. If adding one
        // subscribed anew, the address would differ or two subscriptions would exist for one
        // property.
        const auto* subscription = registration.subscription.get();
        engine.addPropertyWriteListener(id, path, recorder);
        shared = subscription != nullptr && registration.subscription.get() == subscription &&
                 registration.listeners.size() == 2;
    });
    EXPECT_TRUE(shared);
    // The value is written as text and is heard as the number 2000. The throwing listener was
    // added first, and the recorder must hear the write all the same.
    ASSERT_TRUE(await(benchFacade().setProperty(id, path, QStringLiteral("2000"))).ok());
    EXPECT_TRUE(runUntil([&heard] { return !heard.isEmpty(); }));
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.front().toLongLong(), 2000);
    bool kept = false;
    bool dropped = false;
    onEngine([&](bridge::OpenDAQ& engine) {
        // Removing the first of two listeners must leave the registration standing; removing the
        // last one takes it away together with its subscription.
        engine.removePropertyWriteListener(id, path, thrower);
        kept = engine.propertyWriteRegistrations().contains(key);
        engine.removePropertyWriteListener(id, path, recorder);
        dropped = !engine.propertyWriteRegistrations().contains(key);
    });
    EXPECT_TRUE(kept);
    EXPECT_TRUE(dropped);
    // Restores the former rate with no listener left on the property.
    ASSERT_TRUE(await(benchFacade().setProperty(id, path, QStringLiteral("1000"))).ok());

    QString failure;
    onEngine([&](bridge::OpenDAQ& engine) {
        // Caught inside the function, so the error does not leave the worker's call and its text
        // can be carried out through the captured string.
        try {
            engine.addPropertyWriteListener(id, QStringLiteral("Nope"), recorder);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    });
    EXPECT_TRUE(failure.startsWith(QStringLiteral(
        "OpenDAQGeneralException: native OnPropertyValueWrite subscribe for \"Nope\" failed: ")))
        << failure.toStdString();
}

// ---- Search

TEST(SdkSearch, FuzzyScores)
{
    struct Case
    {
        const char* word;
        const char* candidate;
        std::optional<double> score;
    };
    // No value means no match, while 0.0 is a match without merit: an empty word fits everything,
    // but a word never fits an empty candidate. The same two letters score 8.0 at the start of ai1
    // and 5.75 inside main, and case does not count. Both numbers are exact in binary, so they can
    // be compared for equality.
    const Case cases[] = {
        {"ai", "ai1", 8.0}, {"ai", "main", 5.75}, {"xz", "ai1", std::nullopt},
        {"", "ai1", 0.0},   {"AI", "ai1", 8.0},   {"ai", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bridge::fuzzyScore(QString::fromUtf8(c.word), QString::fromUtf8(c.candidate)),
                  c.score)
            << c.word << " / " << c.candidate;
}

TEST(SdkSearch, BreadthFirstFoldersFlattenedAndHiddenSubtreesDropped)
{
    using opendaq::ComponentKind;
    // Sets only what the ordering looks at; the parent of an entry follows from its id.
    const auto entry = [](const char* id, ComponentKind kind, bool visible = true) {
        bridge::Component component;
        component.globalId = QString::fromUtf8(id);
        component.kind = kind;
        component.visible = visible;
        return component;
    };
    // Listed depth first, with each parent ahead of its children, so the expected order cannot
    // come about by copying the list.
    const std::vector<bridge::Component> mirror = {
        entry("/r", ComponentKind::device),
        entry("/r/Dev", ComponentKind::folder),
        entry("/r/Dev/X", ComponentKind::device),
        entry("/r/Dev/X/IO", ComponentKind::folder),
        entry("/r/Dev/X/IO/AI1", ComponentKind::channel),
        entry("/r/Dev/X/IO/AI1/Sig", ComponentKind::signal),
        entry("/r/Dev/X/IO/AI2", ComponentKind::channel, false),
        entry("/r/Dev/X/IO/AI2/Sig", ComponentKind::signal),
        entry("/r/Dev/X/Sync", ComponentKind::component),
    };
    QStringList order;
    for (const auto& component : bridge::searchableBreadthFirstOrder(mirror))
        order.append(component.globalId);
    // A folder's children move up to the folder's own level. X follows the root directly, AI1 and
    // Sync share the next level, and the signal below AI1 comes last. AI2 is hidden and takes its
    // signal along, though that signal is itself marked visible.
    EXPECT_EQ(order, (QStringList{"/r", "/r/Dev/X", "/r/Dev/X/IO/AI1", "/r/Dev/X/Sync",
                                  "/r/Dev/X/IO/AI1/Sig"}));
    QStringList ancestors;
    // The ancestors run from the root down to the direct parent. The component asked about is not
    // among them, and neither are the two folders.
    for (const auto& ancestor :
         bridge::folderFreeAncestors(bridge::indexComponents(mirror), "/r/Dev/X/IO/AI1/Sig"))
        ancestors.append(ancestor.globalId);
    EXPECT_EQ(ancestors, (QStringList{"/r", "/r/Dev/X", "/r/Dev/X/IO/AI1"}));
}

TEST(SdkSearch, AncestorWordsAttributesStatesAndLoadedProperties)
{
    ASSERT_FALSE(sdkQuenby().isEmpty());
    const auto search = [](const char* query, bool includeProperties) {
        const auto result = balanced(IsolateCommand::searchComponents,
                                     {QString::fromUtf8(query), includeProperties});
        EXPECT_TRUE(result.isSuccess()) << failureText(result);
        return result.value().value<bridge::ComponentSearchResultList>();
    };
    // A query of blanks has no words, so it finds nothing rather than everything.
    EXPECT_TRUE(search("   ", true).isEmpty());

    // "ai0" is met by the channel; its signals need an ancestor for it.
    const QString channel = sdkQuenby() + QStringLiteral("/IO/AI0");
    const auto channelOnly = search("ai0", false);
    bool channelFound = false;
    // With a single word each hit must have matched in its own right. A component below a matching
    // one is not a hit on that ground alone.
    for (const auto& hit : channelOnly) {
        channelFound = channelFound || hit.component.globalId == channel;
        EXPECT_NE(hit.component.kind, opendaq::ComponentKind::folder);
        EXPECT_TRUE(hit.matchedComponent);
    }
    EXPECT_TRUE(channelFound);
    const QString signalName = componentOf(channel).outputSignals.front().name;
    // Now there are two words: the signal's name is met by the signal and ai0 by the channel above
    // it. A component may borrow words from its ancestors as long as it meets one itself.
    const auto withAncestor = search(("ai0 " + signalName.toStdString()).c_str(), false);
    bool signalFound = false;
    for (const auto& hit : withAncestor) {
        // The slash keeps the channel itself out, so only what lies below it is examined.
        if (!hit.component.globalId.startsWith(channel + QLatin1Char('/')))
            continue;
        signalFound = true;
        ASSERT_FALSE(hit.path.isEmpty());
        // The path ends at the direct parent and does not repeat the hit.
        EXPECT_EQ(hit.path.back().globalId, channel);
        for (const auto& level : hit.path)
            EXPECT_NE(level.kind, QStringLiteral("folder"));
    }
    EXPECT_TRUE(signalFound);

    // Attribute words need three letters; the state word follows the flag.
    const auto attributes = search("vis", true);
    ASSERT_FALSE(attributes.isEmpty());
    EXPECT_EQ(attributes.front().matchedAttributes.front().attribute, QStringLiteral("Visible"));
    // Two letters are one too few, so no hit may owe anything to an attribute, whatever else it
    // matched.
    for (const auto& hit : search("vi", false))
        EXPECT_TRUE(hit.matchedAttributes.isEmpty());
    // True only if the channel was matched itself, not merely listed because of something else.
    const auto finds = [&channel](const bridge::ComponentSearchResultList& hits) {
        return std::any_of(hits.begin(), hits.end(), [&channel](const auto& hit) {
            return hit.component.globalId == channel && hit.matchedComponent;
        });
    };
    // The channel is active at this point, so act finds it and ina does not. The same ina must
    // find it once the flag is off.
    EXPECT_TRUE(finds(search("act", false)));
    EXPECT_FALSE(finds(search("ac", false)));
    EXPECT_FALSE(finds(search("ina", false)));
    ASSERT_TRUE(*await(benchFacade().setAttribute(channel, QStringLiteral("active"),
                                                  QStringLiteral("false")))
                     .value);
    // Searches again until the changed flag has reached the data that is searched.
    EXPECT_TRUE(runUntil([&] { return finds(search("ina", false)); }));
    ASSERT_TRUE(*await(benchFacade().setAttribute(channel, QStringLiteral("active"),
                                                  QStringLiteral("true")))
                     .value);

    // A property name hit loads properties and writes them back to the mirror.
    const auto properties = search("samplerate", true);
    bool deviceHit = false;
    for (const auto& hit : properties) {
        if (hit.component.globalId != sdkQuenby())
            continue;
        deviceHit = true;
        ASSERT_FALSE(hit.matchedProperties.isEmpty());
        EXPECT_EQ(hit.matchedProperties.front().path, QStringList{"SampleRate"});
        // The returned component already carries the loaded properties, and the check further down
        // looks for the same in the mirror's own entry.
        EXPECT_TRUE(hit.component.cached());
    }
    EXPECT_TRUE(deviceHit);
    bool cached = false;
    onEngine([&cached](bridge::OpenDAQ& engine) {
        // The lookup gives null for an unknown id, so the pointer is tested before the entry is
        // asked whether it is cached.
        const auto* entry = engine.componentMirror().find(sdkQuenby());
        cached = entry != nullptr && entry->cached();
    });
    EXPECT_TRUE(cached);
    const auto facade = await(benchFacade().searchComponents(QStringLiteral("AI0")));
    ASSERT_TRUE(facade.ok()) << facade.text;
    EXPECT_FALSE(facade.value->isEmpty());
}

// ---- A fixture in the plug-in's instance

// Like a component reached over the network: its properties offer no
// value-write event.
class WithoutWriteEvents final : public daq::ComponentImpl<daq::IComponent>
{
public:
    using ComponentImpl::ComponentImpl;

    // No event together with a success code says that the property has none, which is different
    // from a failed query. The subscription then has to do without one.
    daq::ErrCode getOnPropertyValueWrite(daq::IString*, daq::IEvent** event) override
    {
        *event = nullptr;
        return OPENDAQ_SUCCESS;
    }
};

// A folder added to the local root's IO folder, filled before it is added
// and removed again when this goes.
class RootIoFolder
{
public:
    using Fill = std::function<void(const daq::ContextPtr&, const daq::FolderConfigPtr&)>;

    // Everything runs within one engine call, so the folder is created, filled and added without
    // other work of the worker in between. The fill function is called on the worker too and must
    // not wait for it.
    RootIoFolder(const char* localId, const Fill& fill)
    {
        onEngine([&](bridge::OpenDAQ& engine) {
            const auto instance = engine.sharedInstance(engine._daq());
            const auto root = instance->rootDevice();
            // Borrowed because the root device keeps its own reference. The wrapper is used just
            // to ask the same object for its folder interface.
            const auto rootFolder =
                daq::BaseObjectPtr::borrow(static_cast<daq::IBaseObject*>(root->handle()))
                    .asPtr<daq::IFolder>();
            m_io = rootFolder.getItem("IO").asPtr<daq::IFolderConfig>();
            m_folder = daq::Folder(rootFolder.getContext(), m_io, localId);
            fill(rootFolder.getContext(), m_folder);
            m_io.addItem(m_folder);
            id = QString::fromStdString(m_folder.getGlobalId().toStdString());
        });
    }

    ~RootIoFolder()
    {
        // The pointers are released here, on the worker, so they are already empty when the
        // members are destroyed on the test's thread. The folder leaves its parent before its last
        // reference here is given up.
        onEngine([this](bridge::OpenDAQ&) {
            m_io.removeItem(m_folder);
            m_folder.release();
            m_io.release();
        });
    }

    // A copy would remove the same folder a second time when it was destroyed.
    RootIoFolder(const RootIoFolder&) = delete;
    RootIoFolder& operator=(const RootIoFolder&) = delete;

    QString id;

private:
    daq::FolderConfigPtr m_io;
    daq::FolderConfigPtr m_folder;
};

// One property of each kind the bench lacks; the folder's one item,
// "Remote", is nameless and has no write events.
class KindsFixture
{
public:
    // The folder is filled while m_folder is still being constructed, so the function given to it
    // uses no member of this object; addKinds is static for the same reason.
    KindsFixture()
        : m_folder("Kinds", [](const daq::ContextPtr& context, const daq::FolderConfigPtr& folder) {
              addKinds(folder);
              // The created object arrives with a reference of its own, which adopt takes over.
              // Borrowing it instead would leave that reference unreleased.
              const auto remote =
                  daq::ComponentPtr::adopt(daq::createObject<daq::IComponent, WithoutWriteEvents>(
                      context, folder, daq::String("Remote")));
              remote.addProperty(daq::IntProperty("Gain", 1));
              // The name is emptied after creation, so a display path has to fall back on the
              // local id, Remote.
              remote.setName(daq::String(""));
              folder.addItem(remote);
          })
    {}

    QString folderId() const { return m_folder.id; }
    // Composed from the local id, which stays in the global id although the name was emptied.
    QString remoteId() const { return m_folder.id + QStringLiteral("/Remote"); }

private:
    static void addKinds(const daq::FolderConfigPtr& folder)
    {
        auto gains = daq::Dict<daq::IString, daq::IFloat>();
        gains.set("a", 1.5);
        folder.addProperty(daq::PropertyBuilder("Gains", daq::ctDict)
                               .setKeyType(daq::ctString)
                               .setItemType(daq::ctFloat)
                               .setDefaultValue(gains)
                               .build());
        auto types = daq::TypeManager();
        // Both fields default to 0.0. The value built below sets only X, so the expected text
        // shows 1.0 for X and the default for Y.
        types.addType(daq::StructType(
            "KindsPoint", daq::List<daq::IString>({"X", "Y"}),
            daq::List<daq::IBaseObject>({0.0, 0.0}),
            daq::List<daq::IType>({daq::SimpleType(daq::ctFloat), daq::SimpleType(daq::ctFloat)})));
        auto fields = daq::Dict<daq::IString, daq::IBaseObject>();
        fields.set("X", 1.0);
        folder.addProperty(daq::PropertyBuilder("Points", daq::ctList)
                               .setItemType(daq::ctStruct)
                               .setDefaultValue(daq::List<daq::IStruct>(
                                   {daq::Struct("KindsPoint", fields, types)}))
                               .build());
        folder.addProperty(daq::RatioProperty("Scale", daq::Ratio(1, 2)));
        folder.addProperty(daq::PropertyBuilder("Impedance", daq::ctComplexNumber)
                               .setDefaultValue(daq::ComplexNumber(1.0, -2.5))
                               .build());
        // The names are numbered in the order given, Idle 0 and Run 1. The value is given by name,
        // so the expected text shows Run and not its number.
        folder.addProperty(daq::EnumerationProperty(
            "Mode", daq::EnumerationWithType(
                        daq::EnumerationType("KindsMode", daq::List<daq::IString>({"Idle", "Run"})),
                        "Run")));
        // No value and no type are given, which is the one case here that must come out read-only
        // and with an empty text.
        folder.addProperty(daq::PropertyBuilder("Anything", daq::ctUndefined).build());
        folder.addProperty(daq::PropertyBuilder("Rate", daq::ctFloat)
                               .setDefaultValue(daq::Floating(2.5))
                               .setSuggestedValues(daq::List<daq::IBaseObject>({1.0, 2.5}))
                               .build());
        // The default is an index into the list: 1 selects the second entry, 1 V, and the node's
        // value shows the index.
        folder.addProperty(
            daq::SelectionProperty("Range", daq::List<daq::IBaseObject>({"10 V", "1 V"}), 1));
        folder.addProperty(daq::PropertyBuilder("Samples", daq::ctList)
                               .setItemType(daq::ctFloat)
                               .setDefaultValue(daq::List<daq::IFloat>({std::nan(""), 1.0}))
                               .build());
    }

    RootIoFolder m_folder;
};

// A folder of n - 1 plain components is a walk of n nodes.
TEST(SdkYields, AWalkYieldsOnceEveryTwentyFiveNodes)
{
    struct Case
    {
        int nodes;
        qint64 yields;
    };
    // The yields are the nodes divided by 25, rounded down: 24 give none, 25 the first and 50 the
    // second. The pair of 24 and 25 fixes the limit exactly.
    for (const Case c : {Case{24, 0}, Case{25, 1}, Case{50, 2}}) {
        // The folder is removed at the end of each round, so the next one can use the same local
        // id.
        const RootIoFolder folder(
            "Walk", [&c](const daq::ContextPtr& context, const daq::FolderConfigPtr& walk) {
                // Counting from 1 leaves room for the folder itself: 24 components and the folder
                // make a walk of 25 nodes.
                for (int item = 1; item < c.nodes; ++item)
                    walk.addItem(
                        daq::Component(context, walk, daq::String("C" + std::to_string(item))));
            });
        const Node node = componentOf(folder.id);
        EXPECT_EQ(node.children.size(), std::size_t(c.nodes - 1));
        qint64 yields = -1;
        // Must follow the walk directly, as the engine reports on its latest one. The starting
        // value of -1 differs from all expected counts, so zero yields have to be reported and not
        // just left over.
        onEngine([&yields](bridge::OpenDAQ& engine) { yields = engine.lastWalkYields(); });
        EXPECT_EQ(yields, c.yields) << c.nodes << " nodes";
    }
}

TEST(SdkNodeProperties, EachKindTheBenchLacksThroughAFixtureInTheInstance)
{
    // Lives to the end of the test and then takes its folder out of the root again.
    const KindsFixture fixture;
    ASSERT_FALSE(fixture.folderId().isEmpty());
    const Node folder = componentOf(fixture.folderId());
    EXPECT_EQ(folder.interfaceType, QStringLiteral("IFolder"));
    const QString floatId = QString::fromUtf8(bridge::floatIntfId.data());
    const QString stringId = QString::fromUtf8(bridge::stringIntfId.data());
    struct Case
    {
        const char* name;
        QString valueType;
        QString value;
        QString selection;
        QString suggested;
    };
    // Each row holds the property's name, its type and the texts expected for value, selection and
    // suggestions; an empty text means that the node must have none.
    const Case cases[] = {
        {"Gains", "dict",
         "{\"__type\":\"Dict\",\"keyIntfID\":\"" + stringId + "\",\"valueIntfID\":\"" + floatId +
             "\",\"values\":[{\"key\":\"a\",\"value\":1.5}]}",
         "", ""},
        // The SDK's own text, which names the struct interface.
        {"Points", "list",
         "{\"__type\":\"List\",\"itemIntfID\":\"{2B9F7790-512A-591E-86AC-886E9DE68A52}\","
         "\"values\":[{\"__type\":\"Struct\",\"typeName\":\"KindsPoint\",\"fields\":{\"__type\":"
         "\"Dict\",\"values\":[{\"key\":\"X\",\"value\":1.0},{\"key\":\"Y\",\"value\":0.0}]}}]}",
         "", ""},
        {"Scale", "ratio", "{\"__type\":\"Ratio\",\"num\":1,\"den\":2}", "", ""},
        {"Impedance", "complex", "{\"__type\":\"ComplexNumber\",\"real\":1.0,\"imaginary\":-2.5}",
         "", ""},
        {"Mode", "enum",
         "{\"__type\":\"Enumeration\",\"typeName\":\"KindsMode\",\"value\":\"Run\"}",
         "{\"__type\":\"EnumerationType\",\"typeName\":\"KindsMode\",\"enumerators\":{\"__type\":"
         "\"Dict\",\"values\":[{\"key\":\"Idle\",\"value\":0},{\"key\":\"Run\",\"value\":1}]}}",
         ""},
        {"Anything", "undefined", "", "", ""},
        {"Rate", "float", "2.5", "", "{\"__type\":\"List\",\"values\":[1.0,2.5]}"},
        {"Range", "int", "1", "{\"__type\":\"List\",\"values\":[\"10 V\",\"1 V\"]}", ""},
        // JSON has no NaN: it becomes a text instead of failing the walk.
        {"Samples", "list",
         "{\"__type\":\"List\",\"itemIntfID\":\"" + floatId + "\",\"values\":[\"NaN\",1.0]}", "",
         ""},
    };
    for (const auto& c : cases) {
        const bridge::NodeProperty* property = nullptr;
        for (const auto& candidate : folder.properties) {
            if (candidate.name == QString::fromUtf8(c.name))
                property = &candidate;
        }
        ASSERT_NE(property, nullptr) << c.name;
        EXPECT_EQ(property->valueType, c.valueType) << c.name;
        // Compared as standard strings, so a mismatch prints both texts in readable form.
        EXPECT_EQ(property->value.toStdString(), c.value.toStdString()) << c.name;
        EXPECT_EQ(property->selectionValues.toStdString(), c.selection.toStdString()) << c.name;
        EXPECT_EQ(property->suggestedValues.toStdString(), c.suggested.toStdString()) << c.name;
        // Derived from the type instead of standing in the table: the undefined property is the
        // only one expected to be read-only.
        EXPECT_EQ(property->readOnly, c.valueType == QStringLiteral("undefined")) << c.name;
    }
}

TEST(SdkPaths, FoldersAreLeftOutAndANamelessComponentShowsItsLocalId)
{
    // The mirror fills at the first connection.
    ASSERT_FALSE(sdkQuenby().isEmpty());
    const KindsFixture fixture;
    ASSERT_FALSE(fixture.folderId().isEmpty());
    std::optional<bridge::ComponentPathEntryList> path;
    // The fixture was added a moment ago and the path is empty until the mirror holds it, so the
    // question is repeated. The last answer stays in path for the checks below.
    ASSERT_TRUE(runUntil([&] {
        path = await(benchFacade().getComponentPath(fixture.remoteId())).value;
        return path && !path->isEmpty();
    })) << "the mirror learns of the fixture";
    // The folders IO and Kinds lie between the two entries and are missing from the path.
    ASSERT_EQ(path->size(), 2);
    EXPECT_EQ(path->at(0).kind, QStringLiteral("device"));
    EXPECT_EQ(path->at(1), (bridge::ComponentPathEntry{"component", "Remote"}));
}

// A write of a subscribed property reaches the facade's stream once, through
// the SDK's write event where the property has one and from the core event
// where it has none.
TEST(SdkWrites, SubscribedWritesReachTheStreamWithAndWithoutAWriteEvent)
{
    ASSERT_FALSE(sdkQuenby().isEmpty());
    const KindsFixture fixture;
    ASSERT_FALSE(fixture.folderId().isEmpty());
    struct Case
    {
        QString id;
        QString path;
        QString value;
        QString before;
        bool sdkSubscription;
    };
    // The first property has a write event and the second, on the fixture's component, has none.
    // Each row also holds the value to restore afterwards.
    const Case cases[] = {
        {sdkQuenby(), QStringLiteral("SampleRate"), QStringLiteral("2000"), QStringLiteral("1000"),
         true},
        {fixture.remoteId(), QStringLiteral("Gain"), QStringLiteral("7"), QStringLiteral("1"),
         false},
    };
    // Watches from before the first subscription and is cleared for each case, so a count belongs
    // to one property alone.
    QSignalSpy written(&benchFacade(), &bridge::OpenDAQFlutter::onPropertyWrite);
    for (const auto& c : cases) {
        written.clear();
        const auto subscribed = await(benchFacade().subscribePropertyWrite(c.id, c.path));
        ASSERT_TRUE(subscribed.ok()) << c.id.toStdString() << ": " << subscribed.text;
        // Starts as the opposite of what is expected, so the check fails if the function below
        // does not set it.
        bool hasSubscription = !c.sdkSubscription;
        onEngine([&](bridge::OpenDAQ& engine) {
            const auto& registrations = engine.propertyWriteRegistrations();
            const auto found = registrations.find(bridge::detail::propertyWriteKey(c.id, c.path));
            // A registration exists in both cases; what differs is whether it holds an SDK
            // subscription.
            hasSubscription = found != registrations.end() && found->second.subscription != nullptr;
        });
        EXPECT_EQ(hasSubscription, c.sdkSubscription) << c.path.toStdString();
        const auto set = await(benchFacade().setProperty(c.id, c.path, c.value));
        ASSERT_TRUE(set.ok()) << c.path.toStdString() << ": " << set.text;
        ASSERT_TRUE(runUntil([&written] { return written.count() > 0; })) << c.path.toStdString();
        // Whatever else was queued has arrived by now.
        onEngine([](bridge::OpenDAQ&) {});
        // Waiting for the first event would not reveal a second one. The empty engine call lets
        // earlier work on the worker finish and this line delivers what it sent, so a write
        // reported by both routes would count as two.
        QCoreApplication::processEvents();
        ASSERT_EQ(written.count(), 1) << c.path.toStdString();
        const auto event = written.at(0).at(0).value<bridge::PropertyWriteEvent>();
        EXPECT_EQ(event.globalId, c.id);
        EXPECT_EQ(event.propertyPath, c.path);
        // The value was written as text but must arrive as a 64-bit integer.
        EXPECT_EQ(event.value, bridge::SendableValue(std::int64_t(c.value.toLongLong())))
            << event.toString().toStdString();
        // Unsubscribed before the old value is written back, so restoring it is not a subscribed
        // write.
        EXPECT_TRUE(await(benchFacade().unsubscribePropertyWrite(c.id, c.path)).ok());
        EXPECT_TRUE(await(benchFacade().setProperty(c.id, c.path, c.before)).ok());
    }
}

// ---- Typed JSON of property models without precomputed texts

bridge::ComponentProperty modelOf(opendaq::CoreType type, bridge::SendableValue value)
{
    // Leaves valueJson unset, so the conversion has to build the text from the value and the
    // types.
    bridge::ComponentProperty property;
    property.name = QStringLiteral("P");
    property.valueType = type;
    property.value = std::move(value);
    return property;
}

TEST(SdkNodeProperties, EachKindGetsItsValueSelectionAndSuggestionTexts)
{
    using bridge::SendableList;
    using bridge::SendablePairs;
    using opendaq::CoreType;
    const QString intId = QString::fromUtf8(bridge::integerIntfId.data());
    const QString floatId = QString::fromUtf8(bridge::floatIntfId.data());
    const QString stringId = QString::fromUtf8(bridge::stringIntfId.data());

    auto integers = modelOf(CoreType::list, SendableList{1, 2});
    integers.itemType = CoreType::integer;
    // An item type of struct adds no interface id to the expected text, unlike the integer list
    // above, and the fields are written as a plain object.
    auto structs = modelOf(CoreType::list, SendableList{SendablePairs{{"X", 1.0}}});
    structs.itemType = CoreType::struct_;
    auto dictionary = modelOf(CoreType::dict, SendablePairs{{"a", 1.5}});
    dictionary.keyType = CoreType::string;
    dictionary.itemType = CoreType::float_;
    auto mode = modelOf(CoreType::enumeration, "Run");
    // The value is the name Run, while the enumeration lists all names with their numbers; the
    // first gives the value text and the second the selection text.
    mode.enumeration = bridge::EnumerationInfo{{{"Idle", 0}, {"Run", 1}}, QStringLiteral("Mode")};
    auto choice = modelOf(CoreType::integer, 1);
    // The two lists go to separate texts: the selection holds what the index 1 chooses from, the
    // suggestions hold values to enter.
    choice.selectionValues = SendableList{"a", "b"};
    choice.suggestedValues = SendableList{1, 5};
    auto precomputed = modelOf(CoreType::list, SendableList{1});
    // A text that is already present must win: the value is a list holding 1, yet the expected
    // result is this text unchanged.
    precomputed.valueJson = QStringLiteral("{\"given\":true}");

    struct Case
    {
        const char* what;
        bridge::ComponentProperty model;
        QString valueType;
        QString value;
        QString selection;
        QString suggested;
    };
    const Case cases[] = {
        {"integer list", integers, "list",
         "{\"__type\":\"List\",\"itemIntfID\":\"" + intId + "\",\"values\":[1,2]}", "", ""},
        {"struct list", structs, "list", "{\"__type\":\"List\",\"values\":[{\"X\":1.0}]}", "", ""},
        {"string to float", dictionary, "dict",
         "{\"__type\":\"Dict\",\"keyIntfID\":\"" + stringId + "\",\"valueIntfID\":\"" + floatId +
             "\",\"values\":[{\"key\":\"a\",\"value\":1.5}]}",
         "", ""},
        {"ratio", modelOf(CoreType::ratio, opendaq::Ratio(1, 2)), "ratio",
         "{\"__type\":\"Ratio\",\"num\":1,\"den\":2}", "", ""},
        {"complex", modelOf(CoreType::complexNumber, opendaq::Complex(1.0, -2.5)), "complex",
         "{\"__type\":\"ComplexNumber\",\"real\":1.0,\"imaginary\":-2.5}", "", ""},
        {"enumeration", mode, "enum",
         "{\"__type\":\"Enumeration\",\"typeName\":\"Mode\",\"value\":\"Run\"}",
         "{\"__type\":\"EnumerationType\",\"typeName\":\"Mode\",\"enumerators\":{\"__type\":"
         "\"Dict\","
         "\"values\":[{\"key\":\"Idle\",\"value\":0},{\"key\":\"Run\",\"value\":1}]}}",
         ""},
        {"undefined", modelOf(CoreType::undefined, "x"), "undefined", "", "", ""},
        {"float", modelOf(CoreType::float_, 1.0), "float", "1.0", "", ""},
        {"integer choice", choice, "int", "1", "{\"__type\":\"List\",\"values\":[\"a\",\"b\"]}",
         "{\"__type\":\"List\",\"values\":[1,5]}"},
        {"precomputed", precomputed, "list", "{\"given\":true}", "", ""},
    };
    for (const auto& c : cases) {
        // A plain conversion that needs no engine or device. The float row expects 1.0 and not 1,
        // so the text still shows which kind of number it was.
        const auto node = bridge::componentPropertyToNodeProperty(c.model);
        EXPECT_EQ(node.valueType, c.valueType) << c.what;
        EXPECT_EQ(node.value, c.value) << c.what;
        EXPECT_EQ(node.selectionValues, c.selection) << c.what;
        EXPECT_EQ(node.suggestedValues, c.suggested) << c.what;
    }
    // Even without any value an undefined property converts, and it comes out read-only.
    EXPECT_TRUE(bridge::componentPropertyToNodeProperty(modelOf(CoreType::undefined, {})).readOnly);
    const auto list = bridge::componentPropertyToNodeProperty(dictionary);
    // The item and key types are carried over into the bridge's own enumeration along with the
    // text.
    EXPECT_EQ(list.itemType, bridge::CoreType::ctFloat);
    EXPECT_EQ(list.keyType, bridge::CoreType::ctString);
    // What JSON cannot hold becomes its text instead of failing the walk.
    auto notANumber =
        modelOf(CoreType::list, SendableList{std::numeric_limits<double>::quiet_NaN()});
    // Only the start is compared: the quotation mark after the bracket shows that the entry became
    // a text, whatever its spelling. No interface id appears, because the model names no item
    // type.
    const auto encoded = bridge::componentPropertyToNodeProperty(notANumber).value;
    EXPECT_TRUE(encoded.startsWith(QStringLiteral("{\"__type\":\"List\",\"values\":[\"")))
        << encoded.toStdString();
}

} // namespace
