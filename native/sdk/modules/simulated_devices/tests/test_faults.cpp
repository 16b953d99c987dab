/*
 * Exercises the switches that make the simulated bench misbehave and the manual clock that moves
 * its time. The first two tests work on benches built here. The third reaches the bench inside the
 * loaded module through two exported functions, looked up by name, and watches the effects from a
 * normal client. An injected fault stays in force until it is withdrawn or used up, so the order
 * of the steps matters.
 */
#include "fault_injection.h"
#include "sim_test_support.h"

#include <dlfcn.h>
#include <opendaq/packet_reader.h>

using namespace daq;
using namespace daq::sim;
using namespace daq::sim::testing;
namespace fs = std::filesystem;

// The rows run in order on one bench, and each starts from the state the previous ones left. For
// example, the row that turns ConnectYieldsNoDevice off means something only after the row that
// turned it on.
TEST(Faults, InjectedByNameTable)
{
    const auto folder = testFolder();
    auto bench = defaultBench(folder);
    // Hides the connection string of the same name for the rest of this test. The holds functions
    // capture this device by reference and therefore see its state after the injection.
    auto& q8 = *bench->findBySerial("QV-1001");
    struct Case
    {
        const char* serial;
        const char* fault;
        const char* argument;
        ErrCode expected;
        // Checked after the injection; nullptr means that the returned code is the whole
        // expectation.
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"QV-1001", "ConnectionLost", nullptr, OPENDAQ_SUCCESS,
         [&] {
             // This row passes a null argument where the following ones pass an empty string; a
             // fault that needs no argument accepts either.
             return q8.connectionStatus() == 1;
         }},
        {"QV-1001", "ConnectionUnrecoverable", "", OPENDAQ_SUCCESS,
         [&] {
             // Reached straight from the lost state of the row before, without a recovery in
             // between.
             return q8.connectionStatus() == 2;
         }},
        {"QV-1001", "ConnectionRecovered", "", OPENDAQ_SUCCESS,
         [&] {
             return q8.connectionStatus() == 0;
         }},
        {"QV-1001", "ConnectYieldsNoDevice", "true", OPENDAQ_SUCCESS,
         [&] {
             return q8.faults().connectYieldsNoDevice;
         }},
        {"QV-1001", "ConnectYieldsNoDevice", "false", OPENDAQ_SUCCESS,
         [&] {
             return !q8.faults().connectYieldsNoDevice;
         }},
        {"QV-1001", "OperationModeFails", "true", OPENDAQ_SUCCESS,
         [&] {
             return q8.faults().operationModeFails;
         }},
        {"QV-1001", "RefuseRemoval", "true", OPENDAQ_SUCCESS,
         [&] {
             return q8.faults().refuseRemoval;
         }},
        {"QV-1001", "RefuseDisconnect", "", OPENDAQ_SUCCESS,
         [&] {
             // The order of the three terms matters: the refusal is set, taking it returns true
             // and uses it up, and afterwards the switch is off again.
             return q8.faults().refuseDisconnect && q8.takeDisconnectRefusal() &&
                    !q8.faults().refuseDisconnect;
         }},
        {"QV-1001", "RefuseFunctionBlockType", "QNStoringVrk", OPENDAQ_SUCCESS,
         [&] {
             // A name adds an entry to the refused types, and the empty argument in the next row
             // empties the list.
             return q8.faults().refusedFunctionBlockTypes.size() == 1;
         }},
        {"QV-1001", "RefuseFunctionBlockType", "", OPENDAQ_SUCCESS,
         [&] {
             return q8.faults().refusedFunctionBlockTypes.empty();
         }},
        {"QV-1001", "SampleRateChange", "AI0:100", OPENDAQ_SUCCESS,
         [&] {
             // The argument is split at the colon into signal and rate. The rows after this one
             // cover a rate that is refused, one that is no number and one that is missing.
             return q8.value("AI0.SampleRate") == nlohmann::json(100);
         }},
        {"QV-1001", "SampleRateChange", "AI0:3", OPENDAQ_ERR_INVALIDPARAMETER, nullptr},
        {"QV-1001", "SampleRateChange", "AI0:fast", OPENDAQ_ERR_INVALIDPARAMETER, nullptr},
        {"QV-1001", "SampleRateChange", "AI0", OPENDAQ_ERR_INVALIDPARAMETER, nullptr},
        {"QV-1001", "DescriptorChange", "AI0", OPENDAQ_SUCCESS, nullptr},
        {"QV-1001", "DomainWithoutResolution", "AI0:true", OPENDAQ_SUCCESS, nullptr},
        {"QV-1001", "DomainWithoutResolution", "AI0:false", OPENDAQ_SUCCESS, nullptr},
        {"QV-1001", "DomainWithoutResolution", "AI0", OPENDAQ_ERR_INVALIDPARAMETER, nullptr},
        {"QV-1001", "DomainWithoutResolution", "AI0:maybe", OPENDAQ_ERR_INVALIDPARAMETER, nullptr},
        {"QV-1001", "RefuseRemoval", "maybe", OPENDAQ_ERR_INVALIDPARAMETER, nullptr},
        {"QV-1001", "Meteor", "", OPENDAQ_ERR_INVALIDPARAMETER, nullptr},
        {"NOPE", "ConnectionLost", "", OPENDAQ_ERR_NOTFOUND, nullptr},
    };
    for (const auto& c : cases) {
        // The null argument is replaced in the message, because streaming a null character pointer
        // is undefined.
        EXPECT_EQ(injectFault(*bench, c.serial, c.fault, c.argument), c.expected)
            << c.fault << " " << (c.argument ? c.argument : "(null)");
        // Rows that are meant to fail leave error information behind; clearing it keeps it from
        // being attached to a later row.
        clearErrorInfo();
        if (c.holds) {
            EXPECT_TRUE(c.holds()) << c.fault;
        }
    }
    // A null serial number is an argument error, distinct from the unknown serial "NOPE", which
    // gives not found.
    EXPECT_EQ(injectFault(*bench, nullptr, "ConnectionLost", ""), OPENDAQ_ERR_ARGUMENT_NULL);
    clearErrorInfo();
    fs::remove_all(folder);
}

// A bench built without a clock runs in real time and throws when asked to advance. With a manual
// clock at 5'000'000, a step of 1000 gives 5'001'000 microseconds.
TEST(Faults, OnlyAManualClockIsMovedByHand)
{
    const auto folder = testFolder();
    auto spec = parseBench(defaultBenchText());
    spec.folder = folder;
    Bench realTime(spec);
    EXPECT_THROW(realTime.advance(1000), InvalidStateException);
    Bench manual(spec, std::make_shared<ManualClock>(5'000'000));
    manual.advance(1000);
    EXPECT_EQ(manual.clock().nowMicros(), 5'001'000);
    fs::remove_all(folder);
}

TEST(Faults, TheLoadedModuleTakesFaultsAndClockStepsForItsOwnBench)
{
    LoadedClient client;
    const auto device = client.root.addDevice("daq.nd://127.0.0.1:7420");
    // RTLD_NOLOAD returns a handle only if the library is already in the process. This guarantees
    // the copy whose bench the client uses, where a fresh load would hide a wrong path.
    void* handle =
        dlopen((fs::path(loadedModuleFolder()) / "quorvane_sim_native.module.so").c_str(),
               RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the module manager loaded the module";
    using Inject = ErrCode (*)(const char*, const char*, const char*);
    // dlsym returns an untyped address, so the signature given here must match the exported
    // function exactly; the compiler cannot check it.
    const auto inject = reinterpret_cast<Inject>(dlsym(handle, "quorvaneSimInjectFault"));
    ASSERT_NE(inject, nullptr);
    // Reads the status through the client's device, so a change proves that the injection reached
    // the bench this client is connected to.
    const auto status = [&] {
        return device.getStatusContainer().getStatus("ConnectionStatus").getIntValue();
    };
    EXPECT_EQ(inject("QV-1001", "ConnectionLost", ""), OPENDAQ_SUCCESS);
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(inject("QV-1001", "ConnectionRecovered", ""), OPENDAQ_SUCCESS);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(inject("QV-9999", "ConnectionLost", ""), OPENDAQ_ERR_NOTFOUND);
    clearErrorInfo();

    // The clock of the loaded bench moves only when the test moves it.
    using Advance = ErrCode (*)(Int);
    const auto advance = reinterpret_cast<Advance>(dlsym(handle, "quorvaneSimAdvanceClock"));
    ASSERT_NE(advance, nullptr);
    const auto reader =
        PacketReader(device.findComponent("IO/AI0/Sig/AI0").asPtr<ISignal, SignalPtr>());
    // Discards what has queued up since the reader was made, so the count below covers only the
    // clock step.
    reader.readAll();
    // Two seconds at 1000 samples a second give the 2000 samples expected below, however they are
    // divided into packets.
    EXPECT_EQ(advance(2'000'000), OPENDAQ_SUCCESS);
    size_t samples = 0;
    for (const auto& packet : reader.readAll())
        if (const auto data = packet.asPtrOrNull<IDataPacket, DataPacketPtr>(); data.assigned())
            samples += data.getSampleCount();
    EXPECT_EQ(samples, 2000u);
    // The clock takes no step backwards; the call reports this as a code instead of throwing.
    EXPECT_EQ(advance(-1), OPENDAQ_ERR_INVALIDPARAMETER);
    clearErrorInfo();

    // One refused disconnect: the device stays beneath its parent, connected; the next goes.
    EXPECT_EQ(inject("QV-1001", "RefuseDisconnect", ""), OPENDAQ_SUCCESS);
    EXPECT_THROW(client.root.removeDevice(device), InvalidOperationException);
    ASSERT_EQ(client.root.getDevices().getCount(), 1u);
    // The count alone would not show which device remained, so its global id is compared as well.
    EXPECT_EQ(client.root.getDevices()[0].getGlobalId(), device.getGlobalId());
    EXPECT_EQ(status(), 0);
    // The refusal was used up by the failed attempt, so the same call now succeeds.
    client.root.removeDevice(device);
    EXPECT_EQ(client.root.getDevices().getCount(), 0u);
    // Gives back the reference taken by dlopen. The module manager still holds its own, so the
    // module stays loaded while the client is torn down.
    dlclose(handle);
}
