#include "bench_spec.h"

#include <algorithm>
#include <coretypes/exceptions.h>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace daq::sim {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw InvalidParameterException("Bench " + where + ": " + what);
}

const json* member(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string text(const json& object, const char* key, const std::string& where,
                 const std::string& fallback = {})
{
    const auto* value = member(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_string())
        fail(where, std::string("\"") + key + "\" must be a text.");
    return value->get<std::string>();
}

int64_t integer(const json& object, const char* key, const std::string& where, int64_t fallback)
{
    const auto* value = member(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_number_integer())
        fail(where, std::string("\"") + key + "\" must be a whole number.");
    return value->get<int64_t>();
}

double number(const json& object, const char* key, const std::string& where, double fallback)
{
    const auto* value = member(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_number())
        fail(where, std::string("\"") + key + "\" must be a number.");
    return value->get<double>();
}

bool flag(const json& object, const char* key, const std::string& where, bool fallback)
{
    const auto* value = member(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_boolean())
        fail(where, std::string("\"") + key + "\" must be true or false.");
    return value->get<bool>();
}

std::vector<std::string> texts(const json& object, const char* key, const std::string& where,
                               std::vector<std::string> fallback = {})
{
    const auto* value = member(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_array())
        fail(where, std::string("\"") + key + "\" must be a list of texts.");
    std::vector<std::string> out;
    for (const auto& item : *value) {
        if (!item.is_string())
            fail(where, std::string("\"") + key + "\" must be a list of texts.");
        out.push_back(item.get<std::string>());
    }
    return out;
}

const json& list(const json& object, const char* key, const std::string& where)
{
    static const json empty = json::array();
    const auto* value = member(object, key);
    if (value == nullptr)
        return empty;
    if (!value->is_array())
        fail(where, std::string("\"") + key + "\" must be a list.");
    return *value;
}

SignalKind signalKindOf(const std::string& name, const std::string& where)
{
    static const std::pair<const char*, SignalKind> kinds[] = {
        {"scalar", SignalKind::Scalar},        {"array", SignalKind::Array},
        {"struct", SignalKind::Struct},        {"text", SignalKind::Text},
        {"boolean", SignalKind::Boolean},      {"noDomain", SignalKind::NoDomain},
        {"navigation", SignalKind::Navigation}};
    for (const auto& [key, kind] : kinds)
        if (name == key)
            return kind;
    fail(where, "unknown signal kind \"" + name + "\".");
}

ChannelSpec parseChannel(const json& item, const std::string& where)
{
    if (!item.is_object())
        fail(where, "a channel must be an object.");
    ChannelSpec c;
    c.localId = text(item, "id", where);
    if (c.localId.empty() || c.localId.find('/') != std::string::npos)
        fail(where, "a channel needs an \"id\" without \"/\".");
    const auto at = where + " channel \"" + c.localId + "\"";
    c.name = text(item, "name", at, c.localId);
    c.folder = text(item, "folder", at);
    const auto kind = text(item, "kind", at, "AI");
    c.tags = texts(item, "tags", at, {kind});
    std::string defaultSignal = "scalar";
    if (kind == "Nav")
        defaultSignal = "navigation";
    else if (kind == "DO" || kind == "DIPort")
        defaultSignal = "boolean";
    c.signalKind = signalKindOf(text(item, "signal", at, defaultSignal), at);
    c.signalId = text(item, "signalId", at, c.localId);
    c.waveform = text(item, "waveform", at, kind == "CNT" ? "Counter" : "Sine");
    c.sampleRate = integer(item, "sampleRate", at, 1000);
    if (!isValidSampleRate(c.sampleRate))
        fail(at, "the sample rate must divide 1000000 samples per second.");
    c.frequency = number(item, "frequency", at, 1.0);
    c.amplitude = number(item, "amplitude", at, 1.0);
    c.offset = number(item, "offset", at, 0.0);
    c.noiseAmplitude = number(item, "noiseAmplitude", at, 0.0);
    c.unit = text(item, "unit", at, kind == "AI" || kind == "AO" ? "V" : "");
    c.arraySize = integer(item, "arraySize", at, 8);
    if (c.arraySize < 1 || c.arraySize > 4096)
        fail(at, "\"arraySize\" must be between 1 and 4096.");
    c.generatorProperties = flag(item, "generatorProperties", at, false);
    c.showcase = flag(item, "showcase", at, false);
    return c;
}

PropertySpec parseProperty(const json& item, const std::string& where)
{
    if (!item.is_object())
        fail(where, "a property must be an object.");
    PropertySpec p;
    p.name = text(item, "name", where);
    if (p.name.empty() || p.name.find('.') != std::string::npos)
        fail(where, "a property needs a \"name\" without \".\".");
    const auto at = where + " property \"" + p.name + "\"";
    p.type = text(item, "type", at, "int");
    const auto* value = member(item, "value");
    const auto check = [&](bool ok) {
        if (!ok)
            fail(at, "the value does not fit the type \"" + p.type + "\".");
    };
    if (p.type == "int" || p.type == "selection")
        check(value == nullptr || value->is_number_integer());
    else if (p.type == "float")
        check(value == nullptr || value->is_number());
    else if (p.type == "string")
        check(value == nullptr || value->is_string());
    else if (p.type == "bool")
        check(value == nullptr || value->is_boolean());
    else
        fail(at, "unknown type \"" + p.type + "\".");
    if (value != nullptr)
        p.value = *value;
    else if (p.type == "string")
        p.value = "";
    else if (p.type == "bool")
        p.value = false;
    else
        p.value = 0;
    p.selection = texts(item, "values", at);
    if (p.type == "selection" &&
        (p.selection.empty() || p.value.get<int64_t>() < 0 ||
         p.value.get<int64_t>() >= static_cast<int64_t>(p.selection.size())))
        fail(at, "a selection needs \"values\" and a value that indexes them.");
    if (const auto* min = member(item, "min"))
        p.min = *min;
    if (const auto* max = member(item, "max"))
        p.max = *max;
    p.unit = text(item, "unit", at);
    p.readOnly = flag(item, "readOnly", at, false);
    return p;
}

DeviceSpec parseDevice(const json& item, size_t index, const std::filesystem::path& base)
{
    const auto where = "device " + std::to_string(index);
    if (!item.is_object())
        fail(where, "a device must be an object.");
    DeviceSpec d;
    d.serialNumber = text(item, "serialNumber", where);
    if (d.serialNumber.empty())
        fail(where, "a device needs a \"serialNumber\".");
    const auto at = "device \"" + d.serialNumber + "\"";
    d.localId = text(item, "localId", at, d.serialNumber);
    if (d.localId.empty() || d.localId.find('/') != std::string::npos)
        fail(at, "\"localId\" must not be empty or hold \"/\".");
    d.name = text(item, "name", at, d.serialNumber);
    d.model = text(item, "model", at);
    d.manufacturer = text(item, "manufacturer", at);
    d.location = text(item, "location", at);
    d.ipv4 = text(item, "ipv4", at, "127.0.0.1");
    d.ipv6 = text(item, "ipv6", at, "::1");
    d.port = integer(item, "port", at, 7420);
    if (d.port < 1 || d.port > 65535)
        fail(at, "\"port\" must be between 1 and 65535.");
    if (const auto cs = text(item, "connectionString", at); !cs.empty()) {
        d.connectionStrings.push_back(cs);
    } else {
        d.connectionStrings.push_back("daq.nd://" + d.ipv4 + ":" + std::to_string(d.port));
        d.connectionStrings.push_back("daq.nd://[" + d.ipv6 + "]:" + std::to_string(d.port));
    }
    d.discoverable = flag(item, "discoverable", at, true);
    d.acquiring = flag(item, "acquiring", at, true);
    d.clientLimit = integer(item, "clientLimit", at, 8);
    if (d.clientLimit < 1)
        fail(at, "\"clientLimit\" must be at least 1.");
    d.operationModes = texts(item, "operationModes", at, d.operationModes);
    d.operationMode = text(item, "operationMode", at, "Operation");
    for (const auto& mode : d.operationModes)
        if (mode != "Idle" && mode != "Operation" && mode != "SafeOperation")
            fail(at, "unknown operation mode \"" + mode + "\".");
    if (std::find(d.operationModes.begin(), d.operationModes.end(), d.operationMode) ==
        d.operationModes.end())
        fail(at, "the operation mode \"" + d.operationMode + "\" is not offered.");

    std::set<std::string> ids;
    for (const auto& channel : list(item, "channels", at)) {
        d.channels.push_back(parseChannel(channel, at));
        if (!ids.insert(d.channels.back().localId).second)
            fail(at, "the channel id \"" + d.channels.back().localId + "\" is used twice.");
    }
    for (const auto& property : list(item, "properties", at))
        d.properties.push_back(parseProperty(property, at));
    for (const auto& type : list(item, "functionBlockTypes", at)) {
        if (type.is_string()) {
            d.functionBlockTypes.push_back({type.get<std::string>(), {}, {}});
        } else if (type.is_object()) {
            d.functionBlockTypes.push_back(
                {text(type, "id", at), text(type, "name", at), text(type, "description", at)});
        } else {
            fail(at, "a function block type must be a type id or an object.");
        }
        if (d.functionBlockTypes.back().id.empty())
            fail(at, "a function block type needs an \"id\".");
    }
    for (const auto& client : list(item, "clients", at)) {
        if (!client.is_object())
            fail(at, "a client must be an object.");
        ClientSpec c{text(client, "address", at, "192.0.2.1"), text(client, "hostName", at),
                     text(client, "clientType", at, "Control")};
        if (c.clientType != "Control" && c.clientType != "ExclusiveControl" &&
            c.clientType != "ViewOnly")
            fail(at, "unknown client type \"" + c.clientType + "\".");
        d.clients.push_back(c);
    }
    for (const auto& log : list(item, "logs", at)) {
        if (!log.is_object())
            fail(at, "a log must be an object.");
        LogSpec l{text(log, "id", at), text(log, "name", at), text(log, "description", at),
                  integer(log, "lines", at, 100)};
        if (l.id.empty() || l.lines < 0)
            fail(at, "a log needs an \"id\" and a line count of 0 or more.");
        if (l.name.empty())
            l.name = l.id;
        d.logs.push_back(l);
    }
    for (const auto& block : list(item, "functionBlocks", at)) {
        if (block.is_string())
            d.functionBlocks.push_back({block.get<std::string>(), {}});
        else if (block.is_object())
            d.functionBlocks.push_back({text(block, "type", at), text(block, "variant", at)});
        else
            fail(at, "a function block must be a type id or an object.");
        if (d.functionBlocks.back().typeId.empty())
            fail(at, "a function block needs a \"type\".");
    }
    d.customComponents = texts(item, "customComponents", at);
    d.componentStatuses = parseComponentStatuses(item, at);
    d.subDevices = texts(item, "subDevices", at);
    d.offersDeviceTypes = flag(item, "offersDeviceTypes", at, !d.subDevices.empty());
    if (const auto* statuses = member(item, "statuses")) {
        d.connectionStatus = integer(*statuses, "ConnectionStatus", at, 0);
        d.syncError = integer(*statuses, "SyncError", at, 0);
        d.syncTracking = integer(*statuses, "SyncTracking", at, 0);
    }
    d.locked = flag(item, "locked", at, false);
    d.configurationObject = flag(item, "configurationObject", at, d.isMaker());
    if (const auto folder = text(item, "folder", at); !folder.empty())
        d.folder = base / folder;
    if (const auto* faults = member(item, "faults")) {
        d.faults.connectYieldsNoDevice = flag(*faults, "connectYieldsNoDevice", at, false);
        d.faults.operationModeFails = flag(*faults, "operationModeFails", at, false);
        d.faults.refusedFunctionBlockTypes = texts(*faults, "refusedFunctionBlockTypes", at);
        d.faults.refuseRemoval = flag(*faults, "refuseRemoval", at, false);
    }
    return d;
}

std::filesystem::path defaultBenchFolder()
{
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    return temp / "quorvanem-bench";
}

} // namespace

bool DeviceSpec::isMaker() const
{
    return manufacturer == "Quorvane";
}

bool isValidSampleRate(int64_t rate)
{
    return rate > 0 && rate <= 1000000 && 1000000 % rate == 0;
}

BenchSpec parseBench(const std::string& jsonText, const std::filesystem::path& baseFolder)
{
    json root;
    try {
        root = json::parse(jsonText);
    } catch (const json::parse_error& e) {
        fail("file", std::string("not valid JSON (") + e.what() + ").");
    }
    if (!root.is_object())
        fail("file", "the top level must be an object.");
    BenchSpec bench;
    if (const auto folder = text(root, "folder", "file"); !folder.empty())
        bench.folder = baseFolder / folder;
    std::set<std::string> serials;
    std::set<std::string> connectionStrings;
    const auto& devices = list(root, "devices", "file");
    for (size_t i = 0; i < devices.size(); ++i) {
        auto device = parseDevice(devices[i], i, baseFolder);
        if (!serials.insert(device.serialNumber).second)
            fail("file", "the serial number \"" + device.serialNumber + "\" is used twice.");
        for (const auto& cs : device.connectionStrings)
            if (!connectionStrings.insert(cs).second)
                fail("file", "the connection string \"" + cs + "\" is used twice.");
        bench.devices.push_back(std::move(device));
    }
    for (const auto& device : bench.devices)
        for (const auto& sub : device.subDevices)
            if (serials.count(sub) == 0 || sub == device.serialNumber)
                fail("device \"" + device.serialNumber + "\"",
                     "the sub-device \"" + sub + "\" is not another device of the bench.");
    return bench;
}

BenchSpec loadBenchFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw NotFoundException("The bench file \"" + file.string() + "\" cannot be read.");
    std::ostringstream text;
    text << in.rdbuf();
    return parseBench(text.str(), file.parent_path());
}

BenchSpec processBenchSpec()
{
    const char* file = std::getenv("QUORVANEM_BENCH");
    auto bench =
        file != nullptr && *file != '\0' ? loadBenchFile(file) : parseBench(defaultBenchText());
    if (const char* folder = std::getenv("QUORVANEM_BENCH_FOLDER"); folder != nullptr && *folder)
        bench.folder = folder;
    if (bench.folder.empty())
        bench.folder = defaultBenchFolder();
    return bench;
}

} // namespace daq::sim
