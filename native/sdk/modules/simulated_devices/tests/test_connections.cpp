/*
 * Checks what happens between clients that share one simulated bench: who may connect beside whom,
 * which refusals they get, and which changes outlive a connection or reach another client. The
 * fixture gives each test its own folder and bench; the Clients made on that bench then act on its
 * devices, and the effects are read through another client or from the bench itself. The second
 * argument of connect picks the client type: 0 control, 1 exclusive control, 2 view only.
 * Connections end when a device is removed or its Client is destroyed, so scopes and declaration
 * order matter here.
 */
#include "sim_test_support.h"

using namespace daq;
using namespace daq::sim;
using namespace daq::sim::testing;
namespace fs = std::filesystem;

namespace {

class Connections : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so the folder is deleted while m_bench still exists.
    void TearDown() override { fs::remove_all(m_folder); }
    // Must stay above m_bench: members are initialized in declaration order, and the bench is
    // built from this path.
    fs::path m_folder = testFolder();
    std::shared_ptr<Bench> m_bench = defaultBench(m_folder);
};

// Returns the types in the order in which the device lists its clients. The info is fetched on
// each call, so two calls around a connect or a removal can be compared.
std::vector<std::string> clientTypes(const DevicePtr& device)
{
    std::vector<std::string> out;
    for (const auto& item : device.getInfo().getConnectedClientsInfo())
        out.push_back(ConnectedClientInfoPtr(item).getClientTypeName().toStdString());
    return out;
}

// Core events of a device, by name, with their "Path" parameter when they have one.
struct EventLog
{
    std::vector<std::string> events;
    // The handler captures this, so the log must neither move nor be destroyed while the device
    // can still raise events. Events from before the call are not recorded.
    void attach(const DevicePtr& device)
    {
        device.getOnComponentCoreEvent() +=
            EventHandler([this](const BaseObjectPtr&, const EventArgsPtr& a) {
                const CoreEventArgsPtr args = a.asPtr<ICoreEventArgs>();
                std::string text = args.getEventName().toStdString();
                const auto params = args.getParameters();
                // An empty path adds nothing, which leaves the bare event name. That lets tests
                // compare or count such an event by its exact text, as with
                // "PropertyValueChanged".
                if (params.hasKey("Path") && !params.get("Path").toString().empty())
                    text += " " + params.get("Path").toString();
                // Connection status events are told apart by this name, giving for example
                // "ConnectionStatusChanged ConfigurationStatus".
                if (params.hasKey("StatusName"))
                    text += " " + params.get("StatusName").toString();
                events.push_back(text);
            });
    }
};

} // namespace

TEST_F(Connections, TwoClientsSeeEachOtherInActiveClientConnections)
{
    EventLog log; // outlives the clients, whose endings it hears
    Client first(m_bench);
    Client second(m_bench);
    const auto a = first.connect(q8, 0);
    // Attached after the first client's own connection, so the only arrival it hears is the second
    // client's.
    log.attach(a);
    const auto b = second.connect(q8v6, 2);
    // The bench's view-only workshop client, then both of ours, on both devices alike.
    EXPECT_EQ(clientTypes(a), (std::vector<std::string>{"ViewOnly", "Control", "ViewOnly"}));
    EXPECT_EQ(clientTypes(b), clientTypes(a));
    // Index 2 is the second client's own entry, after the bench's client at 0 and the first client
    // at 1. Its address is the IPv6 loopback because it connected through q8v6.
    const ConnectedClientInfoPtr mine(b.getInfo().getConnectedClientsInfo().getItemAt(2));
    EXPECT_EQ(mine.getAddress().toStdString(), "::1");
    EXPECT_EQ(mine.getProtocolType(), ProtocolType::Configuration);
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"PropertyAdded DaqDeviceInfo.activeClientConnections"}));
    second.root.removeDevice(b);
    EXPECT_EQ(clientTypes(a), (std::vector<std::string>{"ViewOnly", "Control"}));
    EXPECT_EQ(log.events.back(), "PropertyRemoved DaqDeviceInfo.activeClientConnections");
}

// Exclusive control shuts out both plain control and a second exclusive client, but not a viewer.
// The refusal is tied to the connection and ends with it.
TEST_F(Connections, ControlIsRefusedWhileAnotherHoldsExclusiveControl)
{
    Client first(m_bench);
    Client second(m_bench);
    const auto exclusive = first.connect(vantor, 1);
    EXPECT_EQ(codeOf([&] { second.connect(vantor, 0); }), OPENDAQ_ERR_CONTROL_CLIENT_REJECTED);
    EXPECT_EQ(codeOf([&] { second.connect(vantor, 1); }), OPENDAQ_ERR_CONTROL_CLIENT_REJECTED);
    // Pins the number behind the name, so a changed constant is noticed even where both sides of a
    // comparison use the name.
    EXPECT_EQ(OPENDAQ_ERR_CONTROL_CLIENT_REJECTED, 0x80010004u);
    // Watching is still allowed, and control is free again once the exclusive client leaves.
    const auto viewer = second.connect(vantor, 2);
    // Both connections are ended before control is requested again, so success here shows that
    // neither leaves a claim on the device.
    first.root.removeDevice(exclusive);
    second.root.removeDevice(viewer);
    EXPECT_EQ(codeOf([&] { second.connect(vantor, 0); }), OPENDAQ_SUCCESS);
}

// Each row connects the clients in before, then tries one more connection of type clientType and
// compares its error code. All rows share the fixture's bench.
TEST_F(Connections, RefusalsTable)
{
    struct Case
    {
        const char* what;
        const char* connectionString;
        // Client types connected first, each by a Client of its own. The axelor rows leave this
        // empty because the bench already has another client on that device.
        std::vector<int64_t> before;
        int64_t clientType;
        ErrCode expected;
    };
    const Case cases[] = {
        {"other program holds exclusive control",
         axelor,
         {},
         0,
         OPENDAQ_ERR_CONTROL_CLIENT_REJECTED},
        {"view only beside exclusive control", axelor, {}, 2, OPENDAQ_SUCCESS},
        {"exclusive control beside a control client",
         vantor,
         {0},
         1,
         OPENDAQ_ERR_CONTROL_CLIENT_REJECTED},
        {"client limit of two", vantor, {2, 2}, 2, OPENDAQ_ERR_CONNECTION_LIMIT_REACHED},
        {"unknown client type", vantor, {}, 7, OPENDAQ_ERR_INVALIDPARAMETER},
        {"nothing answers", "daq.nd://127.0.0.1:9999", {}, 0, OPENDAQ_ERR_NOTFOUND},
    };
    EXPECT_EQ(OPENDAQ_ERR_CONNECTION_LIMIT_REACHED, 0x80010002u);
    for (const auto& c : cases) {
        // Lives for one row only, so its connections are gone before the next. If the control
        // client of the third row stayed on vantor, the second viewer of the limit row would
        // already be the third client.
        std::vector<std::unique_ptr<Client>> others;
        for (const auto type : c.before) {
            others.push_back(std::make_unique<Client>(m_bench));
            others.back()->connect(c.connectionString, type);
        }
        Client client(m_bench);
        // In the limit row, the two viewers in before fill the device and this third one gets
        // OPENDAQ_ERR_CONNECTION_LIMIT_REACHED.
        EXPECT_EQ(codeOf([&] { client.connect(c.connectionString, c.clientType); }), c.expected)
            << c.what;
    }
}

// Connection settings given in the add-device config must arrive in the bench's record of the
// client. The three times differ, so values stored in each other's place would show.
TEST_F(Connections, MonitoringValuesAreRecordedOnTheConnection)
{
    Client client(m_bench);
    auto config = createDefaultAddDeviceConfig();
    // The settings are made on objects nested in config: the request timeout at the protocol
    // level, the monitoring values one level deeper. The checks hold only if these writes are
    // visible through config, which is what addDevice receives.
    const auto native = config.getPropertyValue("Device")
                            .asPtr<IPropertyObject>()
                            .getPropertyValue("OpenDAQNativeConfiguration")
                            .asPtr<IPropertyObject>();
    native.setPropertyValue("ConfigProtocolRequestTimeout", Integer(20000));
    const auto transport = native.getPropertyValue("TransportLayerConfig").asPtr<IPropertyObject>();
    transport.setPropertyValue("MonitoringEnabled", Boolean(true));
    transport.setPropertyValue("InactivityTimeout", Integer(30000));
    transport.setPropertyValue("HeartbeatPeriod", Integer(500));
    client.root.addDevice(String(q8), config);
    const auto clients = m_bench->find(q8)->clients();
    // The bench's own client is entry 0 and this connection entry 1. The assertion stops the test
    // before a missing entry would be indexed.
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_TRUE(clients[1].monitoringEnabled);
    EXPECT_EQ(clients[1].inactivityTimeout, 30000);
    EXPECT_EQ(clients[1].heartbeatPeriod, 500);
    EXPECT_EQ(clients[1].requestTimeout, 20000);
    EXPECT_FALSE(clients[1].external);
}

// Device state belongs to the bench, not to the connection: a second client, arriving by the other
// address, finds what the first one left.
TEST_F(Connections, ValuesLocksAndModesSurviveReconnecting)
{
    {
        // The inner scope destroys this client, which disconnects it before the next one connects.
        Client client(m_bench);
        const auto device = client.connect(q8);
        device.setPropertyValue("Gain", Floating(2.5));
        device.setPropertyValue("Label", String("Left wing"));
        device.setOperationMode(OperationModeType::SafeOperation);
        device.lock();
        // A lock also binds the client that set it. The refused 3.0 must leave no trace, which the
        // later read of 2.5 confirms.
        EXPECT_EQ(codeOf([&] { device.setPropertyValue("Gain", Floating(3.0)); }),
                  OPENDAQ_ERR_DEVICE_LOCKED);
    }
    Client again(m_bench);
    const auto device = again.connect(q8v6);
    EXPECT_EQ(device.getPropertyValue("Gain").asPtr<IFloat>().getValue(), 2.5);
    EXPECT_EQ(device.getPropertyValue("Label").toString(), "Left wing");
    EXPECT_EQ(device.getOperationMode(), OperationModeType::SafeOperation);
    EXPECT_TRUE(device.isLocked());
    // The lock was set through a connection that no longer exists, so a later client must be able
    // to release it.
    device.unlock();
    // The client is gone from the device once it disconnected.
    EXPECT_EQ(clientTypes(device), (std::vector<std::string>{"ViewOnly", "Control"}));
}

// Follows ConnectionStatus through 0 for connected, 1 for reconnecting and 2 for a loss without
// recovery.
TEST_F(Connections, LostConnectionRaisesStatusEventsAndRecovers)
{
    EventLog log;
    Client client(m_bench);
    const auto device = client.connect(q8);
    log.attach(device);
    const auto statuses = device.getStatusContainer();
    EXPECT_EQ(statuses.getStatus("ConnectionStatus").getIntValue(), 0);
    m_bench->find(q8)->loseConnection();
    EXPECT_EQ(statuses.getStatus("ConnectionStatus").getIntValue(), 1);
    EXPECT_EQ(statuses.getStatus("ConnectionStatus").getValue().toStdString(), "Reconnecting");
    EXPECT_EQ(device.getConnectionStatusContainer().getStatus("ConfigurationStatus").getIntValue(),
              1);
    m_bench->find(q8)->recoverConnection();
    EXPECT_EQ(statuses.getStatus("ConnectionStatus").getIntValue(), 0);
    // The loss and the recovery each raise the same pair, first for the configuration connection
    // and then for the device status. The comparison comes before the second loss, which would add
    // further entries.
    EXPECT_EQ(log.events, (std::vector<std::string>{
                              "ConnectionStatusChanged ConfigurationStatus", "StatusChanged",
                              "ConnectionStatusChanged ConfigurationStatus", "StatusChanged"}));
    // With false the loss is final, so the status goes to 2 instead of the 1 seen above.
    m_bench->find(q8)->loseConnection(false);
    EXPECT_EQ(statuses.getStatus("ConnectionStatus").getIntValue(), 2);
}

TEST_F(Connections, AConnectThatYieldsNoDevice)
{
    // Changes one switch in a copy and writes the whole set back, so the other faults keep their
    // settings.
    auto faults = m_bench->find(q8)->faults();
    faults.connectYieldsNoDevice = true;
    m_bench->find(q8)->setFaults(faults);
    Client client(m_bench);
    EXPECT_EQ(codeOf([&] { client.connect(q8); }), OPENDAQ_ERR_NOTFOUND);
    EXPECT_EQ(client.root.getDevices().getCount(), 0u);
    // Only the bench's own client remains: the failed attempt leaves no entry on the device, just
    // as it leaves no device under the root.
    EXPECT_EQ(m_bench->find(q8)->clients().size(), 1u);
}

// Client a makes the changes and the view-only client b observes them, first for single values,
// mode and lock, then for a whole saved configuration.
TEST_F(Connections, WhatOneClientChangesReachesTheOthers)
{
    EventLog log;
    Client first(m_bench);
    Client second(m_bench);
    const auto a = first.connect(q8, 0);
    const auto b = second.connect(q8v6, 2);
    log.attach(b);
    const auto gain = [&](const DevicePtr& d) {
        return d.getPropertyValue("Gain").asPtr<IFloat>().getValue();
    };
    a.setPropertyValue("Gain", Floating(3.0));
    EXPECT_EQ(gain(b), 3.0);
    // Exactly one event for one change; a notification delivered twice would fail here.
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "PropertyValueChanged"), 1);
    a.setOperationMode(OperationModeType::Idle);
    EXPECT_EQ(b.getOperationMode(), OperationModeType::Idle);
    a.lock();
    EXPECT_TRUE(b.isLocked());
    // Needed for the rest of the test, since a locked device refuses property changes.
    a.unlock();
    EXPECT_FALSE(b.isLocked());
    // A loaded configuration reaches every client as well.
    const auto call = [&](const char* name, const BaseObjectPtr& arg) {
        // Save and Load are properties that hold procedures, so each is read from the device first
        // and then called with the configuration's name.
        a.getPropertyValue(String(std::string("Configuration.") + name))
            .asPtr<IProcedure, ProcedurePtr>()(arg);
    };
    call("Save", String("three"));
    // Moves Gain away from the saved 3.0, so that the 3.0 read after Load can only come from the
    // saved configuration.
    a.setPropertyValue("Gain", Floating(5.0));
    EXPECT_EQ(gain(b), 5.0);
    call("Load", String("three"));
    EXPECT_EQ(gain(a), 3.0);
    EXPECT_EQ(gain(b), 3.0);
    // Clearing returns to the default of 1.0, not to the loaded 3.0, and this reaches b too.
    a.clearPropertyValue("Gain");
    EXPECT_EQ(gain(b), 1.0);
}
