#pragma once

// One facade over the real plug-in and the simulated bench for a test
// executable: the bench on its manual clock in a folder of its own, the
// engine's debounce tick on a manual clock moved on the worker.

#include "engine/opendaq.h"
#include "native_records.h"
#include "outcome.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace bridge_test {

struct BenchRun
{
    BenchRun();

    QTemporaryDir folder;
    QString documents;
    std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
    std::atomic<bridge::OpenDAQ*> engine{nullptr};
    std::unique_ptr<bridge::OpenDAQFlutter> facade;
    Outcome<Done> started;
    // Connected bench devices by connection string: their ids and client types. Checked
    // against the engine's connected list before each use.
    QMap<QString, QString> connected;
    QMap<QString, bridge::ClientType> clientTypes;
};

BenchRun& benchRun();
bridge::OpenDAQFlutter& benchFacade();

// The row of a request whose reply is read whatever it holds.
bridge::detail::RequestRow engineRow(bridge::IsolateCommand command);
// The engine's reply to a command, whatever it holds.
bridge::OpenDAQResult askEngine(bridge::IsolateCommand command, const QVariantList& items);

// Runs `work` with the engine on the worker thread.
void onEngine(const std::function<void(bridge::OpenDAQ& engine)>& work);

// Connects one bench device by its connection string, unless it is connected
// already, and gives its global id.
QString connectBenchDevice(const QString& connectionString,
                           bridge::ClientType type = bridge::ClientType::control);
// Whether the device was connected and now is not.
bool disconnectBenchDevice(const QString& connectionString);

inline const QString quenbyConnection = QStringLiteral("daq.nd://127.0.0.1:7420");
inline const QString vantorConnection = QStringLiteral("daq.nd://127.0.0.4:7421");
inline const QString gatewayConnection = QStringLiteral("daq.nd://127.0.0.5:7422");

// QV-1001 connected as by connectBenchDevice: its global id.
inline QString quenbyDevice()
{
    return connectBenchDevice(quenbyConnection);
}

} // namespace bridge_test
