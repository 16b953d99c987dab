#include "bench.h"

#include "device_seed.h"

#include <coretypes/exceptions.h>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <opendaq/add_device_config.h>

namespace daq::sim {

namespace {

std::string withoutTrailingSlash(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

// "daq.nd://127.0.0.1:7420" as the streaming protocol offers it: "daq.ns://127.0.0.1:7420".
std::string withPrefix(const std::string& connectionString, const std::string& prefix)
{
    const auto at = connectionString.find("://");
    return at == std::string::npos ? connectionString : prefix + connectionString.substr(at);
}

ServerCapabilityPtr capability(const DeviceSpec& spec, const char* id, ProtocolType type,
                               const char* prefix)
{
    auto cap = ServerCapability(String(id), String(id), type);
    cap.setPrefix(String(prefix));
    for (const auto& cs : spec.connectionStrings)
        cap.addConnectionString(String(withPrefix(cs, prefix)));
    cap.addAddress(String(spec.ipv4));
    cap.addAddress(String(spec.ipv6));
    return cap;
}

std::unique_ptr<SftpEndpoint> listenFor(const SftpEndpointConfig& config, std::string& error)
{
    try {
        return std::make_unique<SftpEndpoint>(config);
    } catch (const std::exception& refused) {
        error = refused.what();
        return nullptr;
    }
}

} // namespace

Bench::Bench(BenchSpec spec, std::shared_ptr<SimClock> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>()), m_folder(spec.folder),
      m_dataThread(m_clock)
{
    const auto start = m_clock->nowMicros();
    for (auto& device : spec.devices) {
        // Where a device keeps them: "configurations" of its own folder.
        auto folder = device.folder.empty() ? spec.folder / device.serialNumber / "configurations"
                                            : device.folder;
        m_devices.push_back(std::make_shared<DeviceState>(std::move(device), folder, start));
    }
}

std::filesystem::path Bench::filesOf(const DeviceState& device) const
{
    return m_folder / device.spec().serialNumber;
}

void Bench::serveFiles(int port, const SftpLogin& login, bool seed)
{
    if (login.username.empty() || login.password.empty()) {
        std::cerr << "bench: no SFTP login is set; the devices serve no files\n";
        return;
    }
    const auto hostKey = m_folder / "sftp_host_ed25519_key";
    try {
        loadOrMakeSftpHostKey(hostKey);
    } catch (const std::exception& error) {
        std::cerr << "bench: the devices serve no files: " << error.what() << "\n";
        return;
    }
    for (const auto& device : m_devices) {
        const auto& spec = device->spec();
        if (!spec.isMaker() || spec.ipv4.empty())
            continue;
        const auto root = filesOf(*device);
        std::error_code ec;
        const bool fresh = !std::filesystem::exists(root, ec);
        std::filesystem::create_directories(root / "configurations", ec);
        if (seed && fresh)
            seedDeviceFiles(*device, device->folder());
        SftpEndpointConfig config{spec.ipv4, port, root, login, hostKey};
        std::string refusal;
        auto server = listenFor(config, refusal);
        if (!server && port != 0) {
            // Held by another process, a second app's bench above all: serving at a port the
            // kernel picks (which the device's info announces) keeps this process's app off
            // the other one's files.
            config.port = 0;
            std::string again;
            server = listenFor(config, again);
            if (server)
                std::cerr << "bench: " << spec.serialNumber << " " << refusal
                          << "; it serves its files at " << spec.ipv4 << ":" << server->port()
                          << " instead\n";
            else
                refusal += "; " + again;
        }
        if (!server) {
            std::cerr << "bench: " << spec.serialNumber << " serves no files: " << refusal << "\n";
            continue;
        }
        device->setSftpPort(server->port());
        m_sftp.push_back(std::move(server));
    }
}

int benchSftpPort()
{
    if (const char* port = std::getenv("QUORVANEM_BENCH_SFTP_PORT"); port && *port) {
        if (std::string(port) == "off")
            return -1;
        const int value = std::atoi(port);
        return value > 0 && value < 65536 ? value : -1;
    }
    // The port the app's client is pointed at for this run, so both ends agree; otherwise one
    // that needs no root (a real device's 22 does).
    if (const char* port = std::getenv("QUORVANEM_SFTP_PORT"); port && *port) {
        const int value = std::atoi(port);
        return value > 0 && value < 65536 ? value : -1;
    }
    return kBenchSftpPort;
}

SftpLogin benchSftpLogin()
{
    SftpLogin login{QUORVANEM_SFTP_DEFAULT_LOGIN, QUORVANEM_SFTP_DEFAULT_LOGIN};
    if (const char* user = std::getenv("QUORVANEM_BENCH_SFTP_USER"); user && *user)
        login.username = user;
    if (const char* password = std::getenv("QUORVANEM_BENCH_SFTP_PASSWORD"); password && *password)
        login.password = password;
    return login;
}

std::shared_ptr<Bench> Bench::native()
{
    // Shared by every module object and instance of the process, so state survives them.
    static std::mutex mutex;
    static std::shared_ptr<Bench> bench;
    std::lock_guard lock(mutex);
    if (!bench) {
        // Tests of programs that load the module may ask for a clock they move themselves.
        const char* clock = std::getenv("QUORVANEM_BENCH_CLOCK");
        std::shared_ptr<SimClock> chosen;
        if (clock != nullptr && std::string(clock) == "manual")
            chosen = std::make_shared<ManualClock>(SystemClock().nowMicros());
        bench = std::make_shared<Bench>(processBenchSpec(), chosen);
        if (const int port = benchSftpPort(); port > 0) {
            const char* seed = std::getenv("QUORVANEM_BENCH_SEED");
            bench->serveFiles(port, benchSftpLogin(), seed && std::string(seed) == "1");
        }
    }
    return bench;
}

void Bench::advance(int64_t micros)
{
    auto* manual = dynamic_cast<ManualClock*>(m_clock.get());
    if (manual == nullptr)
        throw InvalidStateException("The bench runs in real time.");
    if (micros < 0)
        throw InvalidParameterException("A clock only moves forward.");
    manual->advance(micros);
    pump();
}

std::shared_ptr<DeviceState> Bench::find(const std::string& connectionString) const
{
    const auto wanted = withoutTrailingSlash(connectionString);
    for (const auto& device : m_devices)
        for (const auto& cs : device->spec().connectionStrings)
            if (cs == wanted)
                return device;
    return nullptr;
}

std::shared_ptr<DeviceState> Bench::findBySerial(const std::string& serialNumber) const
{
    for (const auto& device : m_devices)
        if (device->spec().serialNumber == serialNumber)
            return device;
    return nullptr;
}

DictPtr<IString, IDeviceType> nativeDeviceTypes()
{
    auto types = Dict<IString, IDeviceType>();
    types.set("OpenDAQNativeConfiguration",
              DeviceType(String("OpenDAQNativeConfiguration"),
                         String("openDAQ native configuration"),
                         String("Devices reached with the native configuration protocol"),
                         String("daq.nd"), createDefaultAddDeviceConfig()));
    return types;
}

PropertyObjectPtr addDeviceConfig(ClientType type)
{
    auto config = createDefaultAddDeviceConfig();
    config.getPropertyValue("Device")
        .asPtr<IPropertyObject>()
        .getPropertyValue("OpenDAQNativeConfiguration")
        .asPtr<IPropertyObject>()
        .getPropertyValue("TransportLayerConfig")
        .asPtr<IPropertyObject>()
        .setPropertyValue("ClientType", Integer(static_cast<Int>(type)));
    return config;
}

ConnectedClientInfoPtr makeClientInfo(const ClientRecord& client)
{
    return ConnectedClientInfo(String(client.address), ProtocolType::Configuration,
                               String("OpenDAQNativeConfiguration"),
                               String(clientTypeName(client.type)), String(client.hostName));
}

DeviceInfoConfigPtr makeDeviceInfo(const DeviceState& device, const std::string& connectionString)
{
    const auto& spec = device.spec();
    const auto cs = connectionString.empty() ? spec.connectionStrings.front() : connectionString;
    auto info = DeviceInfo(String(cs), String(spec.name));
    info.setManufacturer(String(spec.manufacturer));
    info.setModel(String(spec.model));
    info.setSerialNumber(String(spec.serialNumber));
    info.setLocation(String(spec.location));
    if (const int port = device.sftpPort(); port > 0) {
        const auto address = spec.ipv4 + ":" + std::to_string(port);
        auto sftp = ServerCapability(String(kSftpCapability), String(kSftpCapability),
                                     ProtocolType::Unknown);
        sftp.setPrefix(String("sftp"));
        sftp.addConnectionString(String("sftp://" + address));
        sftp.addAddress(String(spec.ipv4));
        info.addServerCapability(sftp);
    }
    if (!spec.server) {
        info.setDeviceType(String("daqref"));
        return info;
    }
    info.setDeviceType(String("OpenDAQNativeConfiguration"));
    info.addServerCapability(
        capability(spec, "OpenDAQNativeConfiguration", ProtocolType::Configuration, "daq.nd"));
    info.addServerCapability(
        capability(spec, "OpenDAQNativeStreaming", ProtocolType::Streaming, "daq.ns"));
    for (const auto& client : device.clients())
        info.addConnectedClient(makeClientInfo(client));
    return info;
}

} // namespace daq::sim
