// A 300-entry setups grid getting its 300 pictures one by one: the UI
// thread's time per arriving picture (the state change, the tile's new
// picture and the paint it causes) beside repainting one tile, in the same
// run. Pictures arrive decoded, as the page decodes them off the UI thread.
// The ratio counter should stay at most 3.

#include "quorvane/platform/preferences_store.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/setup_tile.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/common/clock.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kEntries = 300;

void ensureWidgets()
{
    static int argc = 1;
    static char name[] = "setups_grid_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

class NoViews final : public setups::SetupViewsSource
{
public:
    QString viewsKey() const override { return {}; }
    void loadConfig(std::vector<common::Json>) override {}
    std::vector<common::Json> currentViews() const override { return {}; }
    QCoro::Task<> captureCurrentThumbnail() override { co_return; }
};

QByteArray picturePng(int index)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index % 360, 120, 200));
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The page over services that are never started: it only draws what it is given.
struct Scene
{
    QTemporaryDir folder;
    platform::PreferencesStore preferences{folder.filePath("preferences.json")};
    shell::LocalStorageRepository storage{preferences};
    common::ManualClock clock;
    signals_feature::SignalsRepository signalStore;
    connection::OpenDAQRepository repository{connection::OpenDAQRepository::makeFacade(),
                                             &signalStore};
    connection::OpenDAQDeviceRepository devices{repository, clock};
    connection::DeviceLockCubit locks{devices};
    connection::DiscoveryRepository discovery{storage};
    shell::SetupsFolderCubit setupsFolder{storage, [this] {
                                              return folder.path();
                                          }};
    shell::UserRepository users;
    setups::SftpRepository sftp{setups::SftpRepositorySettings{}};
    setups::QmsRepository qms{sftp};
    NoViews views;
    platform::ScriptedFileDialogs dialogs;
    std::unique_ptr<setups::DeviceSetupsPage> page;
    std::vector<QByteArray> bytes;
    std::vector<QImage> images;

    Scene()
    {
        setups::DeviceSetupsPageDeps deps{repository,
                                          devices,
                                          locks,
                                          discovery,
                                          storage,
                                          setupsFolder,
                                          users,
                                          sftp,
                                          qms,
                                          views,
                                          [](const common::Json& view) { return view; },
                                          dialogs,
                                          {},
                                          {},
                                          {},
                                          {},
                                          nullptr};
        connection::OpenDAQDevice device;
        device.id = QStringLiteral("/bench/Dev/QV-1001");
        device.deviceSerialNumber = QStringLiteral("QV-1001");
        page = std::make_unique<setups::DeviceSetupsPage>(
            deps, setups::DeviceSetupsInputs{device, *device.id, std::nullopt, std::nullopt},
            nullptr, false);
        setups::DeviceSetupsState state;
        state.sftpConnected = true;
        for (int i = 0; i < kEntries; ++i) {
            const QString name = QStringLiteral("Setup_%1").arg(i, 3, 10, QLatin1Char('0'));
            state.deviceSetups << name;
            state.configurations << name;
            state.thumbnailsLoading.insert(name);
            bytes.push_back(picturePng(i));
            images.push_back(QImage::fromData(bytes.back()));
        }
        page->present(state);
        page->resize(1280, 800);
        page->show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QString nameOf(int index) const
    {
        return QStringLiteral("Setup_%1").arg(index, 3, 10, QLatin1Char('0'));
    }
};

void BM_PictureAgainstOneTileRepaint(benchmark::State& state)
{
    ensureWidgets();
    Scene scene;
    // The tiles on screen; the first one is the repaint's baseline.
    std::vector<int> visible;
    for (int i = 0; i < kEntries; ++i) {
        auto* tile = scene.page->tileOf(scene.nameOf(i));
        if (tile && !tile->visibleRegion().isEmpty())
            visible.push_back(i);
    }
    if (visible.empty()) {
        state.SkipWithError("no tile on screen");
        return;
    }
    auto* baseline = scene.page->tileOf(scene.nameOf(visible.front()));
    qint64 pictureNs = 0;
    qint64 repaintNs = 0;
    std::int64_t pictures = 0;
    std::size_t next = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        // All 300 arrive in order; only those on screen cost a paint.
        const int index = int(next % kEntries);
        timer.start();
        scene.page->showPicture(scene.nameOf(index), scene.bytes[std::size_t(index)],
                                scene.images[std::size_t(index)], false);
        QCoreApplication::processEvents();
        pictureNs += timer.nsecsElapsed();
        ++pictures;
        ++next;

        timer.start();
        baseline->update();
        QCoreApplication::processEvents();
        repaintNs += timer.nsecsElapsed();
    }
    // The worst case beside it: a picture for a tile on screen each time.
    qint64 visibleNs = 0;
    for (std::size_t i = 0; i < 300; ++i) {
        const int index = visible[i % visible.size()];
        timer.start();
        scene.page->showPicture(scene.nameOf(index), scene.bytes[std::size_t(index)],
                                scene.images[std::size_t(index)], false);
        QCoreApplication::processEvents();
        visibleNs += timer.nsecsElapsed();
    }
    const double repaint = double(repaintNs) / double(std::max<std::int64_t>(1, pictures));
    const double picture = double(pictureNs) / double(std::max<std::int64_t>(1, pictures));
    const double onScreen = double(visibleNs) / 300.0;
    state.counters["picture_us"] = picture / 1000.0;
    state.counters["picture_on_screen_us"] = onScreen / 1000.0;
    state.counters["tile_repaint_us"] = repaint / 1000.0;
    state.counters["ratio_on_screen"] = onScreen / std::max(1.0, repaint);
}
BENCHMARK(BM_PictureAgainstOneTileRepaint)->Iterations(kEntries)->Unit(benchmark::kMicrosecond);

} // namespace
