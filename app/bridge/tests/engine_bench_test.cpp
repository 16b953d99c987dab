// The engine over the real plug-in and the simulated bench, through the facade
// as the app meets it. The bench runs on its manual clock in a folder of its
// own; the engine's debounce tick runs on a manual clock moved on the worker.

#include "bench_run.h"
#include "engine/opendaq.h"
#include "outcome.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <quorvanem/common/json.h>

using namespace bridge;
using namespace bridge_test;
namespace fs = std::filesystem;

namespace {

// One started facade for the whole executable, ended after the last test.
using Run = BenchRun;

// Each call gives the same run, so the tests share one engine, one bench and one set of stored
// groups. What a test leaves connected or stored changes the lists and counts that a later test
// reads.
Run& run()
{
    return ProcessWide<Run>::get();
}

// The reply itself, whatever it holds.
detail::RequestRow replyRow(IsolateCommand command)
{
    // A refused command comes back as an ordinary reply, so a test can read the exception inside
    // it. A missing reply raises instead, with the text given here.
    return {command, QMetaType(), detail::NoReplyOutcome::raise, "no reply",
            detail::FailureOutcome::returnReply};
}

// The engine's answer to a request sent with replyRow.
OpenDAQResult resultOf(const Outcome<detail::Answer>& outcome)
{
    // A raised request becomes a failure that carries its text, so callers have one type to check
    // whichever way the request went wrong.
    if (!outcome.ok())
        return OpenDAQResult::generalFailure("the request raised: " + outcome.text);
    // An answer holds either the engine's whole reply or a bare value. The reply is handed on
    // unchanged, failures included; a bare value is wrapped as a success.
    if (outcome.value->kind == detail::Answer::Kind::reply)
        return *outcome.value->reply;
    return OpenDAQResult::success(outcome.value->value);
}

// Needs a run that has started, which is why each test asserts started.ok() before its first
// request.
OpenDAQFlutter& facade()
{
    return *run().facade;
}

// Sends the raw command without the facade's typed methods and waits for its answer. The compiler
// can't check the items, so their order and variant types must be those the command takes.
OpenDAQResult ask(IsolateCommand command, const QVariantList& items)
{
    return resultOf(await(facade().request(replyRow(command), items)));
}

// Gives the first entry with this serial number, or null when there is none. The pointer is
// borrowed from the entry, so the list it came from must stay alive while the pointer is used.
const bridge::ConnectionInfo* bySerial(const bridge::ConnectionInfoList& devices,
                                       const QString& serial)
{
    for (const auto& device : devices) {
        if (device->deviceSerialNumber == serial)
            return device.get();
    }
    return nullptr;
}

// Two things can go wrong: the request raises, or it answers with a ConnectionFailure. Both give
// an empty list, so a check on the size catches either.
bridge::ConnectionInfoList devicesOf(const Outcome<ConnectionResult>& outcome)
{
    if (!outcome.ok())
        return {};
    const auto* success = std::get_if<ConnectionSuccess>(&*outcome.value);
    return success ? success->devices : bridge::ConnectionInfoList{};
}

// Gives nullopt for a raised request and also for a connection that succeeded. An empty optional
// equals no error value, so a comparison with the expected error fails in both cases.
std::optional<ConnectionError> errorOf(const Outcome<ConnectionResult>& outcome)
{
    if (!outcome.ok())
        return std::nullopt;
    const auto* failure = std::get_if<ConnectionFailure>(&*outcome.value);
    return failure ? std::optional(failure->error) : std::nullopt;
}

// Connects one bench device by its first connection string and gives its id.
QString connectDevice(const QString& connectionString, ClientType type = ClientType::control)
{
    // The last argument is false for a single device; the group tests pass true together with the
    // group's name.
    const auto devices = devicesOf(await(facade().connect(connectionString, type, false)));
    // The reply lists the devices connected earlier before the new one, so the new one is at the
    // back. With quenby connected, connecting vantor gives two entries and back() is vantor. An
    // empty text stands for a failed connection or a missing id, and callers assert against it.
    return devices.isEmpty() ? QString() : devices.back()->id.value_or(QString());
}

// These name devices of the simulated bench. quenby and axelor share an address and differ in the
// port alone, so the port is part of what identifies a device.
const QString quenby = QStringLiteral("daq.nd://127.0.0.1:7420");
const QString vantor = QStringLiteral("daq.nd://127.0.0.4:7421");
const QString gateway = QStringLiteral("daq.nd://127.0.0.5:7422");
const QString axelor = QStringLiteral("daq.nd://127.0.0.1:7423");

TEST(BenchStart, TheInstanceWritesItsLogIntoTheDocumentsFolder)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    ASSERT_NE(run().engine.load(), nullptr);
    // The file can only be here if the documents folder given at the start reached the instance.
    // The command below then reads the same path back through the engine.
    EXPECT_TRUE(fs::exists(fs::path(run().documents.toStdString()) / "opendaq.log"));

    const auto documents = ask(IsolateCommand::getAppDocumentsPath, {});
    ASSERT_TRUE(documents.isSuccess());
    EXPECT_EQ(documents.value().toString(), run().documents);
}

TEST(BenchStart, ConnectionTimeoutsAreTaken)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const auto outcome = await(facade().setConnectionTimeouts(5000, 10000));
    EXPECT_TRUE(outcome.ok()) << outcome.text;
    // Zero and a negative timeout are sent as a raw command, and neither is refused: the reply is
    // a success holding true. The qint64 wrappers make the variants hold 64-bit integers, where
    // plain literals would give int.
    const auto reply = ask(IsolateCommand::setConnectionTimeouts, {qint64(0), qint64(-5)});
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_EQ(reply.value(), QVariant(true));
}

// Runs discovery twice over the same bench, so that the serial number DevSer0 is seen to be absent
// with false and present with true.
TEST(BenchRoad, DiscoveryListsBothAddressFamiliesAndReferenceDevicesOnlyWhenAsked)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const auto found = await(facade().discovery(false));
    ASSERT_TRUE(found.ok()) << found.text;
    const bridge::ConnectionInfo* device = bySerial(*found.value, QStringLiteral("QV-1001"));
    ASSERT_NE(device, nullptr);
    // For a device that answers on both address families the entry's own connection string is the
    // IPv4 one. The IPv6 string is found in the server capability, next to the IPv4 string again.
    EXPECT_EQ(device->deviceConnectionString, quenby);
    EXPECT_EQ(device->deviceName, QStringLiteral("Quenby Q8"));
    EXPECT_EQ(device->deviceIpv4, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(device->deviceIpv6, QStringLiteral("::1"));
    // Id and manufacturer are filled in by connecting: the next test connects this same device and
    // finds both.
    EXPECT_EQ(device->id, std::nullopt) << "a discovered entry has no id";
    EXPECT_EQ(device->deviceManufacturer, std::nullopt);
    EXPECT_FALSE(device->isGroupedDevice);
    ASSERT_FALSE(device->serverCapabilities.isEmpty());
    EXPECT_EQ(device->serverCapabilities[0].connectionStringIPv4, quenby);
    EXPECT_EQ(device->serverCapabilities[0].connectionStringIPv6,
              QStringLiteral("daq.nd://[::1]:7420"));
    // Another client already holds this device, and discovery shows that client and its type
    // before any attempt to connect.
    const bridge::ConnectionInfo* exclusive = bySerial(*found.value, QStringLiteral("AX-3001"));
    ASSERT_NE(exclusive, nullptr);
    ASSERT_FALSE(exclusive->connectedClients.isEmpty());
    EXPECT_EQ(exclusive->connectedClients[0].clientType, QStringLiteral("ExclusiveControl"));
    EXPECT_EQ(bySerial(*found.value, QStringLiteral("DevSer0")), nullptr);

    const auto withReferences = await(facade().discovery(true));
    ASSERT_TRUE(withReferences.ok()) << withReferences.text;
    EXPECT_NE(bySerial(*withReferences.value, QStringLiteral("DevSer0")), nullptr);
}

// Fixes two rules that the other tests lean on: the order of the devices in a connect reply, which
// connectDevice uses, and the number that disconnect gives back.
TEST(BenchRoad, ConnectReportsEarlierDevicesAgainAndDisconnectRepeats)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const auto first = devicesOf(await(facade().connect(quenby, ClientType::control, false)));
    ASSERT_EQ(first.size(), 1);
    const bridge::ConnectionInfo& device = *first[0];
    EXPECT_EQ(device.deviceSerialNumber, QStringLiteral("QV-1001"));
    EXPECT_EQ(device.deviceManufacturer, QStringLiteral("Quorvane"));
    // A connected device's id is a path below the local root, whose own id is "/quorvanem".
    EXPECT_TRUE(device.id.value_or(QString()).startsWith(QStringLiteral("/quorvanem/")));
    EXPECT_EQ(device.canManipulateSubdevices, std::optional(false));
    EXPECT_FALSE(device.isGroupedDevice);

    const auto second = devicesOf(await(facade().connect(vantor, ClientType::viewOnly, false)));
    ASSERT_EQ(second.size(), 2) << "the earlier device is reported again";
    EXPECT_EQ(second[0]->deviceSerialNumber, QStringLiteral("QV-1001"));
    // The device just connected comes last, after those that were there before.
    EXPECT_EQ(second[1]->deviceSerialNumber, QStringLiteral("QV-1002"));

    const QString vantorId = second[1]->id.value_or(QString());
    const auto disconnected = await(facade().disconnect(vantorId, false));
    ASSERT_TRUE(disconnected.ok()) << disconnected.text;
    // Zero means that the device was disconnected. The repeat below gives 1 as a normal value and
    // raises nothing, so a caller has to look at the number and not just at ok().
    EXPECT_EQ(*disconnected.value, 0);
    const auto again = await(facade().disconnect(vantorId, false));
    ASSERT_TRUE(again.ok()) << again.text;
    EXPECT_EQ(*again.value, 1) << "a device without a connection is refused";
    // Takes the first device out as well, since later tests expect an engine list without it.
    EXPECT_EQ(*await(facade().disconnect(*device.id, false)).value, 0);
}

// The ids of the engine's connected list, read on the worker, joined by ", ".
std::string engineDeviceIds()
{
    // The list is filled by reference inside runOn, so the function must have run on the worker
    // before the ids are joined. One device gives its bare id, two give "a, b", and an empty
    // engine list gives an empty text; the tests compare with these.
    QStringList ids;
    OpenDAQ* engine = run().engine.load();
    runOn(engine, [engine, &ids] {
        for (const auto& device : engine->connectedDevices())
            ids.append(device.id.value_or(QString()));
    });
    return ids.join(QStringLiteral(", ")).toStdString();
}

// Connects two devices, removes the one connected first and then makes the other report a fault.
// Its status must still arrive, and the structure must describe it alone.
TEST(BenchRoad, ADisconnectLeavesTheOtherDevicesHeard)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const QString quenbyId = connectDevice(quenby);
    const QString vantorId = connectDevice(vantor);
    ASSERT_FALSE(quenbyId.isEmpty());
    ASSERT_FALSE(vantorId.isEmpty());
    ASSERT_EQ(*await(facade().disconnect(quenbyId, false)).value, 0);
    EXPECT_EQ(engineDeviceIds(), vantorId.toStdString());

    // The spy has to exist before the fault is injected, because a signal emitted earlier would
    // not be recorded.
    QSignalSpy statuses(&facade(), &OpenDAQFlutter::onDeviceStatusChanged);
    ASSERT_TRUE(injectBenchFault("QV-1002", "ConnectionLost"));
    ASSERT_TRUE(runUntil([&] { return !statuses.isEmpty(); })) << "the other device is heard";
    // The newest status is read, so the check still holds if the fault brings more than one.
    const auto lost = statuses.last().at(0).value<bridge::DeviceStatusEvent>();
    EXPECT_EQ(lost.deviceId, vantorId);
    EXPECT_EQ(lost.connectionStatus, bridge::ConnectionStatus::RECONNECTING);
    // Ends the injected fault, as the bench is shared and later tests connect this device again.
    EXPECT_TRUE(injectBenchFault("QV-1002", "ConnectionRecovered"));

    // An empty id asks about whatever is connected. The map must hold one entry, keyed by the id
    // of the device that stayed.
    const auto structure = await(facade().getDeviceChannelsAndFunctionBlocks(QString()));
    ASSERT_TRUE(structure.ok()) << structure.text;
    ASSERT_EQ(structure.value->device.size(), 1u);
    EXPECT_EQ(structure.value->device.begin()->first, vantorId);
    EXPECT_EQ(*await(facade().disconnect(vantorId, false)).value, 0);
    EXPECT_TRUE(engineDeviceIds().empty());
}

// Writing a group disconnects its members on the native side without any disconnect request. The
// test checks that the engine drops them from its own lists too, and then connects the group
// itself.
TEST(BenchRoad, GroupsTakeTheDevicesTheyRemoveOutOfTheEngineLists)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const QString group = QStringLiteral("ListGroup");
    const QStringList members{QStringLiteral("QV-1002"), QStringLiteral("QV-1001")};
    const auto emptyIdFailure = "OpenDAQGeneralException: Get device channels and function "
                                "blocks failed!";
    // The group's create and its update each remove a connected single device.
    for (const auto command :
         {IsolateCommand::createMultidevice, IsolateCommand::updateMultidevice}) {
        SCOPED_TRACE(bridge::commandText(command));
        // Connected again in each round: the create removes it in the first, and the update needs
        // a connected member of its own to remove in the second.
        ASSERT_FALSE(connectDevice(quenby).isEmpty());
        // The client type goes in through QVariant::fromValue, since an enumeration of this kind
        // has no implicit conversion to QVariant, unlike the name and the list of members.
        const auto written =
            ask(command, {group, members, QVariant::fromValue(ClientType::control)});
        ASSERT_TRUE(written.isSuccess()) << written.exception()->toString();
        EXPECT_TRUE(engineDeviceIds().empty());
        // With nothing connected, the empty id has no device to stand for and the request raises.
        // A leftover entry would have been described here instead.
        const auto none = await(facade().getDeviceChannelsAndFunctionBlocks(QString()));
        EXPECT_EQ(none.text, emptyIdFailure) << "no stale device is described";
    }

    ASSERT_FALSE(devicesOf(await(facade().connect(group, ClientType::control, true))).isEmpty());
    // A connected group appears in the engine's list as the local root, not as its two members.
    EXPECT_EQ(engineDeviceIds(), "/quorvanem");
    const auto signalList = await(facade().getSignals({}));
    ASSERT_TRUE(signalList.ok()) << signalList.text;
    int memberSignals = 0;
    for (const auto& info : *signalList.value) {
        const QString id = QString::fromStdString(info.id);
        // Signals whose id names neither member are passed over, as the label is expected only of
        // signals that belong to a device of the group.
        if (!id.contains(members[0]) && !id.contains(members[1]))
            continue;
        ++memberSignals;
        EXPECT_TRUE(info.deviceLabel.has_value()) << info.id << " has a group letter";
    }
    // Without this count the loop would also pass when no member signal was listed at all.
    EXPECT_GT(memberSignals, 0);
    const auto structure = await(facade().getDeviceChannelsAndFunctionBlocks(QString()));
    ASSERT_TRUE(structure.ok()) << structure.text;
    ASSERT_EQ(structure.value->device.size(), 1u);
    EXPECT_EQ(structure.value->device.begin()->first, QStringLiteral("/quorvanem"));

    // A group is disconnected by its name with true, whereas a single device goes by its id with
    // false.
    EXPECT_EQ(*await(facade().disconnect(group, true)).value, 0);
    EXPECT_TRUE(engineDeviceIds().empty());
    // A stored group would go on showing up in discovery, and the later group test expects its own
    // group to be the last entry there.
    EXPECT_TRUE(*await(facade().deleteMultidevice(group)).value);
}

TEST(BenchRoad, RefusedConnectionsGiveTheirConnectionErrors)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    // The device is reachable but refuses another controlling client, which has an error of its
    // own. The address tried next belongs to no bench device and gives the general undefined
    // error.
    EXPECT_EQ(errorOf(await(facade().connect(axelor, ClientType::control, false))),
              ConnectionError::tooManyClients);
    EXPECT_EQ(errorOf(await(facade().connect(QStringLiteral("daq.nd://127.0.0.9:1"),
                                             ClientType::control, false))),
              ConnectionError::undefined);

    ASSERT_TRUE(injectBenchFault("QV-1002", "ConnectYieldsNoDevice", "true"));
    const auto noDevice = await(facade().connect(vantor, ClientType::control, false));
    // The fault is switched off before the outcome is judged, so the device can be connected again
    // by later tests whatever the comparison says.
    ASSERT_TRUE(injectBenchFault("QV-1002", "ConnectYieldsNoDevice", "false"));
    EXPECT_EQ(errorOf(noDevice), ConnectionError::undefined);
}

// Covers the two ways to deal with devices below another one: listing what a connected gateway
// offers, and adding a device under the local root by its connection string.
TEST(BenchRoad, TheGatewayListsItsDevicesAndTheRootTakesASubdevice)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const QString gatewayId = connectDevice(gateway);
    ASSERT_FALSE(gatewayId.isEmpty());
    const auto listed = await(facade().deviceDiscovery(gatewayId));
    ASSERT_TRUE(listed.ok()) << listed.text;
    EXPECT_NE(bySerial(*listed.value, QStringLiteral("QV-2001")), nullptr);
    EXPECT_NE(bySerial(*listed.value, QStringLiteral("QV-2002")), nullptr);
    for (const auto& device : *listed.value)
        EXPECT_FALSE(device->isGroupedDevice);

    // An id that matches no device makes the request raise, and the text repeats the id that was
    // asked for.
    const auto unknown = await(facade().deviceDiscovery(QStringLiteral("/quorvanem/Dev/Nope")));
    EXPECT_EQ(unknown.kind, "unsupported");
    EXPECT_EQ(unknown.text,
              "OpenDAQGeneralException: Error getting available devices for /quorvanem/Dev/Nope");

    const auto added =
        await(facade().connectSubdevice(QStringLiteral("/quorvanem"), vantor, ClientType::control));
    ASSERT_TRUE(added.ok()) << added.text;
    ASSERT_TRUE(std::holds_alternative<ConnectionSuccess>(*added.value));
    // Adding a subdevice succeeds with an empty device list, unlike connect, which reports the
    // devices. A caller must not take the empty list for a failure.
    EXPECT_TRUE(std::get<ConnectionSuccess>(*added.value).devices.isEmpty());

    EXPECT_EQ(*await(facade().disconnect(gatewayId, false)).value, 0);
}

// Follows one group through its whole life in order: create, discover, connect, status events,
// disconnect, delete. Each step relies on the state left by the one before it.
TEST(BenchRoad, AGroupFromCreationThroughItsStatusEventsToDeletion)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const QString group = QStringLiteral("BenchGroup");
    const auto created = await(facade().createMultidevice(group, {QStringLiteral("QV-1001")}));
    ASSERT_TRUE(created.ok()) << created.text;
    EXPECT_EQ(*created.value, 0) << "a group is stored, not connected";

    const auto found = await(facade().discovery(false));
    ASSERT_TRUE(found.ok()) << found.text;
    ASSERT_FALSE(found.value->isEmpty());
    // This refers into the discovery result, so found must stay alive. A group is connected by its
    // name, which is why the name stands where a device has its connection string.
    const bridge::ConnectionInfo& entry = *found.value->back();
    EXPECT_TRUE(entry.isGroupedDevice) << "the group comes after the devices";
    EXPECT_EQ(entry.deviceConnectionString, group);

    const auto connected = devicesOf(await(facade().connect(group, ClientType::control, true)));
    ASSERT_FALSE(connected.isEmpty());
    for (const auto& device : connected)
        EXPECT_TRUE(device->isGroupedDevice);

    const auto info = await(facade().getGroupDeviceInfo());
    ASSERT_TRUE(info.ok()) << info.text;
    EXPECT_TRUE(info.value->serialNumbers.contains(QStringLiteral("QV-1001")));
    EXPECT_TRUE(info.value->connectedSerialNumbers.contains(QStringLiteral("QV-1001")));
    // Each connected member is expected to have both an id and a serial number, so the two lists
    // are equally long.
    EXPECT_EQ(info.value->connectedDeviceIds.size(), info.value->connectedSerialNumbers.size());

    // Status changes of a member reach the local root's callback.
    QSignalSpy statuses(&facade(), &OpenDAQFlutter::onDeviceStatusChanged);
    const auto statusAfter = [&](const char* fault) {
        // The count is taken before the fault is injected, so the wait ends on a newer status and
        // not on one from an earlier call.
        const auto seen = statuses.count();
        EXPECT_TRUE(injectBenchFault("QV-1001", fault)) << fault;
        EXPECT_TRUE(runUntil([&] { return statuses.count() > seen; })) << fault;
        // If nothing arrived, a default event is returned and last() is not called on an empty
        // spy. The checks inside use EXPECT because ASSERT returns without a value, which a lambda
        // with a result cannot do.
        return statuses.isEmpty() ? bridge::DeviceStatusEvent{}
                                  : statuses.last().at(0).value<bridge::DeviceStatusEvent>();
    };
    EXPECT_EQ(statusAfter("ConnectionLost").connectionStatus,
              bridge::ConnectionStatus::RECONNECTING);
    EXPECT_EQ(statusAfter("ConnectionUnrecoverable").connectionStatus,
              bridge::ConnectionStatus::UNRECOVERABLE);
    const auto recovered = statusAfter("ConnectionRecovered");
    EXPECT_EQ(recovered.connectionStatus, bridge::ConnectionStatus::CONNECTED);
    EXPECT_TRUE(recovered.valid);
    EXPECT_FALSE(recovered.deviceId.isEmpty());

    // Ten status changes 50 ms apart give one catalogue refresh after the last.
    run().advance(std::chrono::milliseconds(1000));
    // Starts collecting only after the clock has moved 1000 ms, so a refresh owed to the earlier
    // faults has already run and is not counted.
    DebugLines lines;
    const auto refreshes = [&] {
        return lines.lines().count(
            QStringLiteral("Refreshing the signal catalogue after core events"));
    };
    // Even rounds lose the connection and odd ones recover it, so the tenth change leaves the
    // member connected. Each round waits for its status before the clock moves on.
    for (int change = 0; change < 10; ++change) {
        statusAfter(change % 2 == 0 ? "ConnectionLost" : "ConnectionRecovered");
        run().advance(std::chrono::milliseconds(50));
    }
    // 500 ms have passed in all, but at any tick the last change was at most 50 ms old, so no tick
    // found the quiet time it needs.
    EXPECT_EQ(refreshes(), 0);
    // The last change is now 450 ms old. With a tick every 200 ms at least one falls after the 200
    // ms limit, and once it has refreshed, a second tick finds nothing to do.
    run().advance(std::chrono::milliseconds(400));
    EXPECT_EQ(refreshes(), 1);

    const auto disconnected = await(facade().disconnect(group, true));
    ASSERT_TRUE(disconnected.ok()) << disconnected.text;
    EXPECT_EQ(*disconnected.value, 0);
    const auto deleted = await(facade().deleteMultidevice(group));
    ASSERT_TRUE(deleted.ok()) << deleted.text;
    EXPECT_TRUE(*deleted.value);
    // The plug-in's refusal text reaches the caller.
    const auto refused = await(facade().deleteMultidevice(QStringLiteral("Bad/name")));
    // A name with a slash is refused. The outcome is of the kind "unsupported", and the refusal
    // follows the exception's class name in the text.
    EXPECT_EQ(refused.kind, "unsupported");
    EXPECT_EQ(refused.text, "OpenDAQGeneralException: Invalid configuration name.");
}

TEST(BenchAdministration, ConfigurationsOfADeviceOfTheRootAndOfTheInstance)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const QString device = connectDevice(quenby);
    ASSERT_FALSE(device.isEmpty());

    const auto saved = await(facade().saveConfiguration(device));
    ASSERT_TRUE(saved.ok()) << saved.text;
    EXPECT_TRUE(common::tryParseJson(saved.value->toStdString()).has_value()) << "JSON text";
    // The text just saved is loaded into the same device, so the round trip needs no configuration
    // file of the test's own.
    const auto loaded = await(facade().loadConfiguration(device, *saved.value));
    ASSERT_TRUE(loaded.ok()) << loaded.text;
    EXPECT_TRUE(*loaded.value);

    const auto root = await(facade().saveConfiguration(QString()));
    ASSERT_TRUE(root.ok()) << "the empty id names the local root: " << root.text;
    EXPECT_FALSE(root.value->isEmpty());

    const auto missing = await(facade().saveConfiguration(QStringLiteral("/quorvanem/Dev/Nope")));
    EXPECT_EQ(missing.kind, "unsupported");
    EXPECT_EQ(missing.text,
              "OpenDAQGeneralException: Save configuration from /quorvanem/Dev/Nope failed!");
    // The configuration is a valid one saved above, so the unknown id is what makes this fail.
    const auto notLoaded =
        await(facade().loadConfiguration(QStringLiteral("/quorvanem/Dev/Nope"), *saved.value));
    EXPECT_EQ(notLoaded.text,
              "OpenDAQGeneralException: Load configuration to /quorvanem/Dev/Nope failed!");

    // The instance as a whole is saved with a command that takes no id, unlike the device and root
    // cases above.
    const auto instance = ask(IsolateCommand::saveInstanceConfiguration, {});
    ASSERT_TRUE(instance.isSuccess()) << instance.exception()->toString();
    EXPECT_TRUE(common::tryParseJson(instance.value().toString().toStdString()).has_value());
    const auto broken =
        ask(IsolateCommand::loadInstanceConfiguration, {QStringLiteral("not JSON")});
    ASSERT_TRUE(broken.isFailure());
    EXPECT_EQ(broken.exception()->className(), "OpenDAQGeneralException");
    // The bare class name with nothing after it would mean that the reason for the refusal was
    // lost on the way.
    EXPECT_NE(broken.exception()->toString(), "OpenDAQGeneralException: ") << "the plug-in's text";

    EXPECT_EQ(*await(facade().disconnect(device, false)).value, 0);
}

// Reads the logs of a connected device page by page, then locks and unlocks it, and last asks for
// the locks with nothing connected.
TEST(BenchAdministration, LogFilesPagedReadsAndLocks)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const QString device = connectDevice(quenby);
    ASSERT_FALSE(device.isEmpty());

    const auto infos = ask(IsolateCommand::getDeviceLogFileInfos, {device});
    ASSERT_TRUE(infos.isSuccess()) << infos.exception()->toString();
    const auto files = infos.value().value<LogFileInfoList>();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].id, QStringLiteral("system.log"));
    EXPECT_EQ(files[0].name, QStringLiteral("System log"));
    EXPECT_GT(files[0].size, 0);

    // The command takes the size before the offset.
    const auto readLog = [&](const QString& logId, qint64 size, qint64 offset) {
        return ask(IsolateCommand::getDeviceLog, {device, logId, size, offset});
    };
    const auto page = readLog(QStringLiteral("system.log"), 64, 0);
    ASSERT_TRUE(page.isSuccess());
    EXPECT_EQ(page.value().toString().size(), 64);
    // Starts where the first page ended, at offset 64. If the offset were ignored, both reads
    // would give the same text.
    const auto next = readLog(QStringLiteral("system.log"), 64, 64);
    ASSERT_TRUE(next.isSuccess());
    EXPECT_NE(next.value().toString(), page.value().toString());
    // An unknown log, a size of 2^32 and an offset of -2^40 must all fail. Cut to 32 bits, both
    // numbers would become 0 and the last read would pass for a normal first page. The shifts are
    // done on qint64 because int is too narrow for them.
    for (const auto& failed : {readLog(QStringLiteral("missing.log"), 64, 0),
                               readLog(QStringLiteral("system.log"), qint64(1) << 32, 0),
                               readLog(QStringLiteral("system.log"), 64, -(qint64(1) << 40))}) {
        ASSERT_TRUE(failed.isFailure());
        EXPECT_EQ(failed.exception()->toString(),
                  "OpenDAQGeneralException: Error fetching log file");
    }

    const auto locks = await(facade().getDevicesLocked());
    ASSERT_TRUE(locks.ok()) << locks.text;
    ASSERT_TRUE(locks.value->has_value());
    // The default is the opposite of what is expected, so a device missing from the map fails the
    // check and does not pass as unlocked.
    EXPECT_EQ((*locks.value)->value(device, true), false);
    const auto locked = await(facade().setDeviceLock(device, true));
    ASSERT_TRUE(locked.ok()) << locked.text;
    EXPECT_TRUE(*locked.value);
    // Here the default of value() is false, so a missing device fails this check as well.
    EXPECT_EQ((*await(facade().getDevicesLocked()).value)->value(device), true);
    EXPECT_TRUE(*await(facade().setDeviceLock(device, false)).value);

    EXPECT_EQ(*await(facade().disconnect(device, false)).value, 0);
    const auto none = await(facade().getDevicesLocked());
    ASSERT_TRUE(none.ok()) << none.text;
    // With no device the answer is still a map, only an empty one.
    EXPECT_TRUE((*none.value)->isEmpty()) << "no device is connected";
}

} // namespace
