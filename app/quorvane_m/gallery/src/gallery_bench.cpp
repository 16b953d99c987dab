#include "gallery_bench.h"

#include "quorvane_m/signals/signals_feature.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>

namespace gallery {

GalleryBench::GalleryBench()
    : signalsBloc([this] { return signals_feature::loadCatalogue(repository); }, signalStore),
      merger([this](const std::vector<common::SignalInfo>& catalogue,
                    const std::vector<std::string>& ids) {
          signals_feature::requestFetch(repository.facade(), catalogue, ids);
      })
{
    QDir(folder.path()).mkpath("documents");
    if (!qEnvironmentVariableIsSet("QUORVANEM_BENCH_FOLDER"))
        ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath("bench").toUtf8(), 1);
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
    if (task.isReady())
        return;
    QEventLoop loop;
    auto ended = task.then([&loop] { loop.quit(); });
    QTimer::singleShot(std::chrono::seconds(30), &loop, &QEventLoop::quit);
    loop.exec();
}

bool GalleryBench::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limit.count()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

void GalleryBench::connectTo(const QString& connectionString, connection::ClientType type)
{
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

QString GalleryBench::serialOf(const QString& connectionString)
{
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

} // namespace gallery
