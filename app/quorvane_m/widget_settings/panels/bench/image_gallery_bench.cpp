// The image gallery over 100 photographs of 4000 × 3000: its tiles decoded
// at their own size (the gallery's way) beside full decoding then scaling,
// in the same run, and the time until the sheet shows, which waits for no
// picture. The ratio counter should stay at most 0.2.

#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/widget_settings/image_gallery.h"
#include "quorvanem/common/async.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kPictures = 100;
constexpr int kDistinct = 4;
const QSize kPhoto{4000, 3000};
// A tile of a 900-wide sheet with four columns.
const QSize kTile{210, 219};

// Creates the one QApplication on first use and does nothing on later calls. QApplication keeps
// references to argc and argv, so they are static, and the object is left alive until the process
// ends.
void ensureWidgets()
{
    static int argc = 1;
    static char name[] = "image_gallery_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // Has to come before the constructor below, which picks the platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// A few photograph-like pictures (gradients under fine noise), each linked
// under 25 names: 100 files to decode.
struct PhotoFolder
{
    QTemporaryDir folder;
    QStringList paths;

    PhotoFolder()
    {
        // A fixed seed gives the same noise, and so comparable decoding work, in every run.
        QRandomGenerator random(7);
        QStringList sources;
        for (int i = 0; i < kDistinct; ++i) {
            QImage photo(kPhoto, QImage::Format_RGB32);
            QPainter painter(&photo);
            QLinearGradient gradient(0, 0, kPhoto.width(), kPhoto.height());
            gradient.setColorAt(0, QColor::fromHsv(i * 80, 150, 220));
            // The modulo keeps the hue below 360: for i = 3 the gradient starts at 240 and ends at
            // 380 % 360 = 20.
            gradient.setColorAt(1, QColor::fromHsv((i * 80 + 140) % 360, 200, 60));
            painter.fillRect(photo.rect(), gradient);
            // Painting has to be finished before the loop below writes to the pixels directly.
            painter.end();
            for (int y = 0; y < kPhoto.height(); y += 3) {
                auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
                // Each third pixel of each third row gets a grey offset. bounded(0x20) gives 0 to
                // 31, and the multiplication copies it into the three colour bytes: 5 becomes
                // 0x050505. The XOR therefore changes at most the low five bits of each channel
                // and leaves the top byte alone.
                for (int x = 0; x < kPhoto.width(); x += 3)
                    line[x] ^= random.bounded(0x20) * 0x010101;
            }
            const QString source = folder.filePath(QString("source_%1.jpg").arg(i));
            photo.save(source, "JPEG", 90);
            sources << source;
        }
        // The sources stay one level above this folder, so the gallery is pointed at the 100 links
        // alone.
        QDir().mkpath(folder.filePath("widget_images"));
        for (int i = 0; i < kPictures; ++i) {
            const QString path = folder.filePath(QString("widget_images/photo_%1.jpg").arg(i));
            // The modulo spreads the links evenly: photo_0, photo_4, photo_8 and so on lead to
            // source_0.
            QFile::link(sources[i % kDistinct], path);
            paths << path;
        }
    }
    QString imagesFolder() const { return folder.filePath("widget_images"); }
};

PhotoFolder& photos()
{
    // Built on the first call and shared by both benchmarks. Each calls photos() before its loop,
    // so drawing and encoding the pictures stay out of the measured time. The temporary folder is
    // removed when this object is destroyed at exit.
    static PhotoFolder folder;
    return folder;
}

qint64 decodeAllScaled()
{
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : photos().paths)
        benchmark::DoNotOptimize(widget_settings::decodeGalleryTile(path, kTile));
    return timer.nsecsElapsed();
}

// The reference way: all 12 million pixels are decoded before scaling. KeepAspectRatioByExpanding
// covers the tile instead of fitting inside it, so 4000 × 3000 becomes 292 × 219 for a tile of 210
// × 219.
qint64 decodeAllFull()
{
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : photos().paths)
        benchmark::DoNotOptimize(
            QImage(path).scaled(kTile, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return timer.nsecsElapsed();
}

void BM_GalleryTilesScaledAgainstFull(benchmark::State& state)
{
    ensureWidgets();
    photos();
    qint64 scaled = 0;
    qint64 full = 0;
    // Both ways run in each iteration, so a change in the machine's load tends to touch both sums
    // and disturbs the ratio less.
    for (auto _ : state) {
        scaled += decodeAllScaled();
        full += decodeAllFull();
    }
    // The sums are nanoseconds over all iterations: 500,000,000 over 2 runs gives 250 ms. The
    // ratio needs no such division, as the run count cancels out.
    const double runs = double(state.iterations());
    state.counters["scaled_ms"] = scaled / runs / 1e6;
    state.counters["full_ms"] = full / runs / 1e6;
    state.counters["ratio"] = double(scaled) / double(full);
}
BENCHMARK(BM_GalleryTilesScaledAgainstFull)->Unit(benchmark::kMillisecond)->Iterations(2);

// From the call to a laid-out sheet: no picture is decoded on the way.
void BM_GallerySheetShows(benchmark::State& state)
{
    ensureWidgets();
    photos();
    QWidget window;
    window.resize(1280, 800);
    window.show();
    platform::ScriptedFileDialogs dialogs;
    qint64 callNs = 0;
    qint64 eventsNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The lambda takes the task by value, so the task lives in the coroutine's frame while the
        // sheet is open. A reference would dangle once the call returned and its temporary was
        // gone.
        common::runDetached(
            [](QCoro::Task<std::optional<QString>> sheet) -> QCoro::Task<> {
                co_await std::move(sheet);
            }(widget_settings::showImageGalleryBottomSheet(&window, photos().imagesFolder(),
                                                           dialogs)),
            nullptr);
        callNs += timer.nsecsElapsed();
        // The call and the event processing after it are timed apart, so work that the call merely
        // posts shows up in events_ms.
        timer.restart();
        QCoreApplication::processEvents();
        eventsNs += timer.nsecsElapsed();
        auto* sheet = window.findChild<widget_settings::ImageGallerySheet*>();
        benchmark::DoNotOptimize(sheet);
        // Closing the sheet is not part of showing it, so it is kept out of the benchmark's own
        // time.
        state.PauseTiming();
        if (sheet)
            state.counters["decoded_when_shown"] = sheet->decodedCount();
        // Each round has to end without a sheet, or findChild() in the next one could return the
        // old one. No event loop runs here, so the deferred deletions are then delivered
        // explicitly.
        for (auto* overlay : window.findChildren<ui_kit::ModalOverlay*>())
            overlay->cancel();
        // The sheet goes; its pool ends its queued decodings without work.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["call_ms"] = callNs / double(state.iterations()) / 1e6;
    state.counters["events_ms"] = eventsNs / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_GallerySheetShows)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
