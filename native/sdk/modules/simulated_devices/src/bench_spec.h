#pragma once

#include "component_statuses.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace daq::sim {

// What one output of a channel carries.
enum class SignalKind
{
    Scalar,     // float64 samples on a linear time domain
    Array,      // float64 arrays with a labelled dimension
    Struct,     // a struct of float64 fields
    Text,       // strings (descriptor only: the SDK's packets carry no text yet)
    Boolean,    // 0/1 samples of an 8-bit type
    NoDomain,   // a scalar value without a domain signal
    Navigation, // the navigation channel's GPS signals
};

struct ChannelSpec
{
    std::string localId;
    std::string name;
    // Folder below "IO" the channel sits in ("AI" for reference channels); empty: "IO" itself.
    std::string folder;
    std::vector<std::string> tags;
    SignalKind signalKind = SignalKind::Scalar;
    // The value signal's local id; the time signal is this plus "Time". Empty: the channel id.
    std::string signalId;
    std::string waveform = "Sine";
    int64_t sampleRate = 1000;
    double frequency = 1.0;
    double amplitude = 1.0;
    double offset = 0.0;
    double noiseAmplitude = 0.0;
    std::string unit;
    int64_t arraySize = 8;
    // Reference channels expose the generator settings as their own properties.
    bool generatorProperties = false;
    // An analog input that carries one property of every kind the app shows (showcase.h).
    bool showcase = false;
};

struct PropertySpec
{
    std::string name;
    std::string type; // "int", "float", "string", "bool", "selection"
    nlohmann::json value;
    std::vector<std::string> selection;
    nlohmann::json min;
    nlohmann::json max;
    std::string unit;
    bool readOnly = false;
};

struct ClientSpec
{
    std::string address;
    std::string hostName;
    std::string clientType = "Control"; // "Control", "ExclusiveControl", "ViewOnly"
};

struct LogSpec
{
    std::string id;
    std::string name;
    std::string description;
    int64_t lines = 100;
};

// A type the device offers; without a name (a bench entry of the id alone) the device names it
// as the module that makes it does.
struct FunctionBlockTypeSpec
{
    std::string id;
    std::string name;
    std::string description;
};

// A block the device already runs; the variant reaches its module as the creation config's
// "Variant" (empty: the module's standard one).
struct FunctionBlockSpec
{
    std::string typeId;
    std::string variant;
};

// Faults a test may ask of a device before it connects.
struct FaultSpec
{
    bool connectYieldsNoDevice = false;
    bool operationModeFails = false;
    std::vector<std::string> refusedFunctionBlockTypes;
    bool refuseRemoval = false;
    // The next disconnect (removal of the device from its parent) is refused, once.
    bool refuseDisconnect = false;
};

struct DeviceSpec
{
    // Local id of the device's component; the serial number unless given.
    std::string localId;
    std::string serialNumber;
    std::string name;
    std::string model;
    std::string manufacturer;
    std::string location;
    // Connection strings of the device itself ("daq.nd://..." or "daqref://device0").
    std::vector<std::string> connectionStrings;
    std::string ipv4;
    std::string ipv6;
    int64_t port = 7420;
    // Reached through a server (native protocol): capabilities, clients and their limits.
    // Reference devices are local and have none.
    bool server = true;
    // Listed by discovery at the top; sub-devices of a gateway are reached through it only.
    bool discoverable = true;
    bool acquiring = true;
    int64_t clientLimit = 8;
    std::vector<std::string> operationModes{"Idle", "Operation", "SafeOperation"};
    std::string operationMode = "Operation";
    std::vector<ChannelSpec> channels;
    std::vector<PropertySpec> properties;
    std::vector<FunctionBlockTypeSpec> functionBlockTypes;
    // Function blocks the device already runs (made by the modules of the type).
    std::vector<FunctionBlockSpec> functionBlocks;
    std::vector<ClientSpec> clients;
    std::vector<LogSpec> logs;
    std::vector<std::string> customComponents;
    std::vector<ComponentStatusSpec> componentStatuses;
    // Serial numbers of bench devices that sit below this one (a gateway's sub-devices).
    std::vector<std::string> subDevices;
    bool offersDeviceTypes = false;
    int64_t connectionStatus = 0;
    int64_t syncError = 0;
    int64_t syncTracking = 0;
    bool locked = false;
    // Whether the device has the "Configuration" object (the maker's devices do).
    bool configurationObject = false;
    // Where its "<name>.json" configurations live; empty: below the bench's folder.
    std::filesystem::path folder;
    FaultSpec faults;

    bool isMaker() const;
};

struct BenchSpec
{
    std::vector<DeviceSpec> devices;
    // Root of the devices' own folders.
    std::filesystem::path folder;
};

// Reads a bench file's text; a malformed bench throws InvalidParameterException naming what is
// wrong. Relative folders are taken from baseFolder.
BenchSpec parseBench(const std::string& jsonText, const std::filesystem::path& baseFolder = {});
BenchSpec loadBenchFile(const std::filesystem::path& file);
// The bench built into the module: every kind of device once.
const std::string& defaultBenchText();

// The bench this process serves: the file named by QUORVANEM_BENCH, else the built-in one;
// the device folders go below QUORVANEM_BENCH_FOLDER or the bench's "folder", else the
// temporary folder. QUORVANEM_BENCH_CLOCK=manual gives the bench a clock that only moves when
// the module's quorvaneSimAdvanceClock export moves it.
BenchSpec processBenchSpec();

// Sample rates must give a whole number of microsecond ticks between samples.
bool isValidSampleRate(int64_t rate);

} // namespace daq::sim
