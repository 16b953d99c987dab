#pragma once

#include "bench_spec.h"
#include "clock.h"
#include "data_thread.h"
#include "device_state.h"
#include "sftp_endpoint.h"

#include <memory>
#include <opendaq/device_info.h>
#include <opendaq/device_type.h>
#include <string>
#include <vector>

namespace daq::sim {

/*
 * The simulated devices one process can reach, with their state and the thread that feeds
 * their signals. A bench outlives the modules and instances that use it, so a device keeps its
 * state across disconnect and reconnect.
 */
class Bench
{
public:
    explicit Bench(BenchSpec spec, std::shared_ptr<SimClock> clock = nullptr);
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // The bench of the native protocol for this process (see processBenchSpec).
    static std::shared_ptr<Bench> native();

    const std::vector<std::shared_ptr<DeviceState>>& devices() const { return m_devices; }
    // Null when no device answers the connection string (trailing "/" ignored).
    std::shared_ptr<DeviceState> find(const std::string& connectionString) const;
    std::shared_ptr<DeviceState> findBySerial(const std::string& serialNumber) const;

    SimClock& clock() const { return *m_clock; }
    // Moves a manual clock on and produces what is then due; InvalidState on a real clock.
    void advance(int64_t micros);
    DataThread& dataThread() { return m_dataThread; }
    // Produces what is due now on the caller's thread (tests with a manual clock).
    void pump() { m_dataThread.pump(); }

    // The SFTP root of a device: its folder below the bench's, holding "configurations".
    std::filesystem::path filesOf(const DeviceState& device) const;
    // Every maker's device serves its files over SFTP at its own IPv4 address and `port`, with
    // the bench's host key (made once per bench folder). With `seed`, a device folder made now
    // gets what a device leaves the factory with: a configuration "Default" and its setup
    // archive. A device whose address and port are taken serves at a free port of its address
    // instead and says so on stderr; its info names where it serves (kSftpCapability).
    void serveFiles(int port, const SftpLogin& login, bool seed);
    const std::vector<std::unique_ptr<SftpEndpoint>>& fileServers() const { return m_sftp; }

private:
    std::shared_ptr<SimClock> m_clock;
    std::filesystem::path m_folder;
    std::vector<std::shared_ptr<DeviceState>> m_devices;
    DataThread m_dataThread;
    // Last, so the servers stop before the devices they serve go.
    std::vector<std::unique_ptr<SftpEndpoint>> m_sftp;
};

// The port the bench's devices serve SFTP on: QUORVANEM_BENCH_SFTP_PORT ("off": none), else
// the app's QUORVANEM_SFTP_PORT, else kBenchSftpPort (./run.sh points the app there). The login
// is the build's default login unless QUORVANEM_BENCH_SFTP_USER and
// QUORVANEM_BENCH_SFTP_PASSWORD say otherwise.
constexpr int kBenchSftpPort = 7222;
// The server capability of a device that serves its files: "sftp://<IPv4 address>:<port>".
constexpr const char* kSftpCapability = "SFTP";
int benchSftpPort();
SftpLogin benchSftpLogin();

// What discovery and the connected device tell about a bench device. connectionString is the
// one the client used (the first of the device's when empty).
DeviceInfoConfigPtr makeDeviceInfo(const DeviceState& device,
                                   const std::string& connectionString = {});
ConnectedClientInfoPtr makeClientInfo(const ClientRecord& client);
// The device types of the native protocol ("OpenDAQNativeConfiguration", prefix "daq.nd").
DictPtr<IString, IDeviceType> nativeDeviceTypes();
// The default add-device config with the native configuration's client type set.
PropertyObjectPtr addDeviceConfig(ClientType type);

} // namespace daq::sim
