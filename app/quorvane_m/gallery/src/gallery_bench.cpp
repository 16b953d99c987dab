/*
 * Runs the one shared bench behind the gallery's connected screens. Construction starts the
 * repository and device discovery; connectTo() then replaces the current connection, and
 * connectQuenby() also reads the signal catalogue, which sampledAnalogSignals() picks from. The
 * work underneath is asynchronous, so settle() and waitFor() spin a local event loop to let
 * scenario code go step by step. Both therefore deliver other events while they wait. Two helpers
 * at the end make the dark pages that scenarios fill.
 */
#include "gallery_bench.h"

#include "quorvane_m/signals/signals_feature.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

namespace gallery {

// Both callables capture `this` and read `repository` only when called. The header declares the
// repository and the signal store ahead of the bloc and the merger, so they exist before either is
// built.
GalleryBench::GalleryBench()
    : signalsBloc([this] { return signals_feature::loadCatalogue(repository); }, signalStore),
      merger([this](const std::vector<common::SignalInfo>& catalogue,
                    const std::vector<std::string>& ids) {
          signals_feature::requestFetch(repository.facade(), catalogue, ids);
      })
{
    QDir(folder.path()).mkpath("documents");
    // A folder set from outside wins; otherwise the bench gets one inside the temporary folder.
    // This happens before repository.start() runs.
    if (!qEnvironmentVariableIsSet("QUORVANEM_BENCH_FOLDER"))
        ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath("bench").toUtf8(), 1);
    // An exception from the start ends in the catch and skips the discovery event, so the bench is
    // still constructed, only without a started repository.
    settle([this]() -> QCoro::Task<> {
        try {
            const QString documents = folder.filePath("documents");
            co_await repository.start(documents);
            auto addTask = discoveryBloc.add(connection::DiscoveryStartEvent{});
            co_await std::move(addTask);
        } catch (...) {
        }
    }());
}

void GalleryBench::settle(QCoro::Task<> task)
{
    // A finished task would call quit() before exec() begins, where it has no effect, and the loop
    // would then run for the full 30 seconds.
    if (task.isReady())
        return;
    QEventLoop loop;
    auto ended = task.then([&loop] { loop.quit(); });
    // With the loop as its context object, the timer is dropped when the loop goes, so an early
    // end leaves no late call behind.
    QTimer::singleShot(std::chrono::seconds(30), &loop, &QEventLoop::quit);
    loop.exec();
}

bool GalleryBench::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is tested before the first wait and then about every 20 ms. The final test
    // after the loop decides the result, so a condition that comes true just at the limit still
    // counts.
    while (!done() && elapsed.elapsed() < limit.count()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

void GalleryBench::connectTo(const QString& connectionString, connection::ClientType type)
{
    // The disconnect is settled first, so the connect event meets no connection in the middle of
    // closing.
    settle(connectBloc.add(connection::DisconnectEvent{}));
    connection::ConnectToDeviceEvent event;
    event.connectionString = connectionString;
    event.device = discovery.findBySerialNumber(serialOf(connectionString));
    event.clientType = type;
    settle(connectBloc.add(event));
}

void GalleryBench::connectQuenby()
{
    connectTo(kQuenby, connection::ClientType::control);
    settle(signalsBloc.handle(signals_feature::GetSignalsEvent{}));
}

void GalleryBench::ensureQuenby()
{
    // Reconnects when there is no connection, when another device is connected, or when it is
    // QV-1001 without control. The null test comes before the fields are read.
    const auto device = devices.device();
    if (!connectBloc.isConnected() || !device ||
        device->deviceSerialNumber.value_or(QString()) != QLatin1String("QV-1001") ||
        device->clientType != connection::ClientType::control)
        connectQuenby();
}

QStringList GalleryBench::sampledAnalogSignals(int count) const
{
    QStringList ids;
    // Keeps the store's order and may return fewer than `count` ids. Signals whose delta is below
    // 1, that have dimensions, a status other than ok or no "/AI" in their id are passed over.
    for (const auto& info : signalStore.signalList())
        if (info.delta >= 1 && info.dimensionCount == 0 && ids.size() < count &&
            info.status == common::SignalInfoStatus::ok &&
            QString::fromStdString(info.id).contains(QLatin1String("/AI")))
            ids << QString::fromStdString(info.id);
    return ids;
}

QString GalleryBench::serialOf(const QString& connectionString)
{
    // Only the port decides; the host is ignored, and an unlisted port gives an empty serial
    // number.
    if (connectionString.endsWith(":7420"))
        return "QV-1001";
    if (connectionString.endsWith(":7423"))
        return "AX-3001";
    if (connectionString.endsWith(":7422"))
        return "QV-GW01";
    return {};
}

connection::ConnectPage* GalleryBench::page(QWidget* parent)
{
    return new connection::ConnectPage(
        {repository, devices, discovery, discoveryBloc, connectBloc, locks, status}, parent);
}

GalleryBench& bench()
{
    // The first call constructs the bench and so blocks while its start settles; later calls
    // return the same object.
    return untilApplicationEnds<GalleryBench>();
}

std::unique_ptr<QWidget> galleryFrame(int width, int height)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName("GalleryPage");
    page->setStyleSheet("#GalleryPage { background: #121212; }");
    page->resize(width, height);
    return page;
}

std::unique_ptr<QWidget> galleryBackdrop(const QString& name, const QString& text)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(name);
    // The name serves as both object name and selector, so it has to be valid as a style sheet id.
    page->setStyleSheet(
        QStringLiteral("#%1 { background: #121212; } QLabel { color: white; }").arg(name));
    auto* column = new QVBoxLayout(page.get());
    auto* label = new QLabel(text, page.get());
    label->setStyleSheet("font-size: 20px; font-weight: bold");
    column->addWidget(label);
    column->addStretch(1);
    page->resize(800, 600);
    return page;
}

} // namespace gallery
