/*
 * Shows the FFT, 2D recorder and vector scope views with made-up measurements, without a device
 * behind them. A view is made in a fixed order: signal descriptions and record fields first, then
 * the record with a callback that resolves its signals, then the view, which is sized, started and
 * only then given data through its data channel. The ids in the delivered data are the same ones
 * the record or its repository was given, which is what ties the values to the view. The
 * registered scenarios arrange such views in a grid on a dark page, which takes ownership of them.
 */
#include "quorvane/fft/fft_view.h"
#include "quorvane/recorder_2d/recorder_2d_view.h"
#include "quorvane/vector_scope/vector_scope_view.h"
#include "quorvane/vector_scope/vector_scope_widget.h"
#include "quorvane_m/gallery/scenario_registry.h"

#include <QGridLayout>
#include <QLabel>
#include <cmath>
#include <numbers>

namespace gallery {

namespace {

using namespace instruments;

std::unique_ptr<QWidget> spectrumPage(QSize size)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName("SpectrumGalleryPage");
    page->setStyleSheet("#SpectrumGalleryPage { background: #121212; }");
    page->resize(size);
    return page;
}

QLabel* spectrumCaption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet("color: #9E9E9E; font-size: 13px;");
    return label;
}

// The name is the part of the id after the last slash: "dev/AI0" gives "AI0". Without a slash
// rfind returns npos, adding 1 wraps to 0, and the whole id becomes the name.
common::SignalInfo gallerySignal(const std::string& id, const std::string& unit,
                                 std::uint32_t color)
{
    common::SignalInfo info;
    info.id = id;
    info.name = id.substr(id.rfind('/') + 1);
    info.unit = unit;
    info.color = color;
    info.used = true;
    info.active = true;
    info.min = -10;
    info.max = 10;
    return info;
}

// Answers a view's request for its signals with a fixed list, whatever controller or widget asks.
// The list is copied into the callback, so it does not depend on the caller's vector.
ControlWidgetCallbacks resolving(std::vector<common::SignalInfo> infos)
{
    ControlWidgetCallbacks callbacks;
    callbacks.initializeWidgetFunction = [infos](common::InstrumentDataController&,
                                                 const ControlWidget&) {
        return infos;
    };
    return callbacks;
}

// Sends one flat list of x, y, x, y and so on under a single id. The vector is moved into shared
// ownership and its owner travels with the data, so the numbers stay alive after this function
// returns.
void deliverPairs(ControlWidgetLiveState& view, const std::string& id, std::vector<double> pairs)
{
    auto owner = std::make_shared<std::vector<double>>(std::move(pairs));
    common::LiveData data;
    data.insert_or_assign(id, common::PairList{*owner, owner});
    view.dataChannel().add(data);
}

// 256 lines 10 Hz apart: a peak at 1250 Hz over a falling floor.
std::vector<double> gallerySpectrum()
{
    std::vector<double> pairs;
    for (int i = 0; i < 256; ++i) {
        const double f = i * 10.0;
        // A bell curve of height 4 that falls to 4/e, about 1.47, at 40 Hz on either side of the
        // middle.
        const double peak = 4.0 * std::exp(-std::pow((f - 1250) / 40, 2));
        pairs.push_back(f);
        pairs.push_back(peak + 0.4 / (1 + f / 300) + 0.05 * (i % 5));
    }
    return pairs;
}

// Names the FFT's output signal both in the repository and in the delivered data; the two must
// agree for the spectrum to belong to the view.
const std::string kSpectrumOut = "local/FB/fft_AI0/Sig/out";

// The defaults describe a linear line spectrum with its maximum shown, so a scenario sets only
// what it wants to look different.
struct FftLook
{
    bool histogram = false;
    bool showGlobalMaximum = true;
    int corner = 1;
    FftYAxisType yAxisType = FftYAxisType::lin;
    std::string name = "Spectrum";
};

// Returns a started view without a parent; the caller has to put it into a layout or otherwise own
// it. The input signal is the selected one, while the spectrum arrives under the function block's
// output signal.
FFTWidgetState* fftView(const FftLook& look, QSize size)
{
    auto repository = std::make_shared<FftWidgetRepository>(nullptr, nullptr, nullptr);
    const auto input = gallerySignal("dev/AI0", "V", 0xFF2196F3);
    repository->selectedSignals = {input};
    repository->functionBlockSignals = {gallerySignal(kSpectrumOut, "V", 0xFF2196F3)};
    FFTWidget::Fields fields;
    fields.id = "fft_gallery";
    fields.name = look.name;
    fields.showTitle = true;
    fields.showLegend = false;
    fields.histogram = look.histogram;
    fields.showGlobalMaximum = look.showGlobalMaximum;
    fields.globalMaximumPosition = look.corner;
    fields.yAxisType = look.yAxisType;
    // Equal to the number of pairs gallerySpectrum makes; change both together.
    fields.numberOfLines = 256;
    fields.state = ControlWidgetState::viewing;
    fields.inputSignals =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{input.id});
    auto record = std::make_shared<FFTWidget>(fields, repository, resolving({input}));
    // The cast is unchecked, so createFftView must really return this type for the record.
    auto* view = static_cast<FFTWidgetState*>(createFftView(record));
    view->setFixedSize(size);
    view->start();
    // The first arrival is cut to the ranges of no data; the second sees the spectrum's own.
    deliverPairs(*view, kSpectrumOut, gallerySpectrum());
    deliverPairs(*view, kSpectrumOut, gallerySpectrum());
    return view;
}

std::unique_ptr<QWidget> singleFft(const FftLook& look)
{
    auto page = spectrumPage({640, 360});
    auto* grid = new QGridLayout(page.get());
    grid->addWidget(fftView(look, {600, 320}), 0, 0);
    return page;
}

Recorder2DWidgetState* recorder2DView(int width)
{
    auto repository = std::make_shared<Recorder2DRepository>(nullptr, nullptr);
    const auto block = gallerySignal("dev/Spectrum0", "V", 0xFF4CAF50);
    repository->selectedSignals = {block};
    // Unlike in the FFT, one signal is both the selected one and the block's output, and the data
    // is delivered under its id.
    repository->functionBlockSignals = {block};
    Recorder2DWidget::Fields fields;
    fields.id = "recorder2D_gallery";
    fields.name = "Block";
    fields.showTitle = true;
    fields.state = ControlWidgetState::viewing;
    fields.xAxisTitle = "Hz";
    fields.inputSignals =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{block.id});
    auto record = std::make_shared<Recorder2DWidget>(fields, repository, resolving({block}));
    auto* view = static_cast<Recorder2DWidgetState*>(createRecorder2DView(record));
    view->setFixedSize(width, 220);
    view->start();
    std::vector<double> pairs;
    // Forty points from x = 0 to 97.5 in steps of 2.5: a sine around 3 that climbs by 0.1 with
    // each point.
    for (int i = 0; i < 40; ++i) {
        pairs.push_back(i * 2.5);
        pairs.push_back(3 + 2 * std::sin(i / 4.0) + 0.1 * i);
    }
    deliverPairs(*view, block.id, pairs);
    return view;
}

VectorScopeView* vectorScopeView(int phaseCount, QSize size)
{
    std::vector<std::string> ids;
    std::vector<common::SignalInfo> infos;
    // The order of the roles is the order of the signal ids, and the values further down are
    // matched to it by position. A phase count other than 1 gets the twelve roles of three phases.
    const std::vector<std::string> roles =
        phaseCount == 1 ? std::vector<std::string>{"U", "I", "phi", "f"}
                        : std::vector<std::string>{"U1", "I1", "phi1", "U2",    "I2",    "phi2",
                                                   "U3", "I3", "phi3", "phiU2", "phiU3", "f"};
    for (const auto& role : roles) {
        ids.push_back("dev/" + role);
        infos.push_back(gallerySignal("dev/" + role, "", 0xFFFFC107));
    }
    VectorScopeWidget::Fields fields;
    fields.id = "vector_scope_gallery";
    fields.name = phaseCount == 1 ? "One phase" : "Three phases";
    fields.signalIds = ids;
    fields.phaseCount = phaseCount;
    fields.showResults = true;
    fields.showFrequencyInfo = true;
    fields.voltageScale = 250;
    fields.currentScale = 10;
    fields.state = ControlWidgetState::viewing;
    fields.showLegend = false;
    auto record = std::make_shared<VectorScopeWidget>(fields, resolving(infos));
    auto* view = static_cast<VectorScopeView*>(createVectorScopeView(record));
    view->setFixedSize(size);
    view->start();
    // Must hold one value for each role, in the same order, since the loop below indexes it by the
    // id's position. With three phases, index 5 is "phi2" and gets -15, and index 11 is "f" and
    // gets 49.98.
    const std::vector<double> values =
        phaseCount == 1
            ? std::vector<double>{230, 6.5, 25, 50.02}
            : std::vector<double>{230, 6.5, 25, 229, 5.2, -15, 231, 7.8, 40, 120, 240, 49.98};
    common::LiveData data;
    for (std::size_t i = 0; i < ids.size(); ++i)
        data.insert_or_assign(ids[i], std::optional<double>(values[i]));
    view->dataChannel().add(data);
    return view;
}

} // namespace

void registerSpectrumInstrumentScenarios(ScenarioRegistry& registry)
{
    registry.add("fft_line_and_histogram", [] {
        auto page = spectrumPage({640, 680});
        auto* grid = new QGridLayout(page.get());
        FftLook line;
        line.name = "Line";
        FftLook bars;
        bars.histogram = true;
        bars.name = "Histogram";
        grid->addWidget(fftView(line, {600, 320}), 0, 0);
        grid->addWidget(fftView(bars, {600, 320}), 1, 0);
        return page;
    });
    registry.add("fft_log_scale", [] {
        FftLook look;
        look.yAxisType = FftYAxisType::log;
        look.showGlobalMaximum = false;
        look.name = "Spectrum, log";
        return singleFft(look);
    });
    // One row per width, one column per corner.
    registry.add("fft_global_maximum_corners", [] {
        auto page = spectrumPage({1360, 720});
        auto* grid = new QGridLayout(page.get());
        const std::vector<int> widths{180, 250, 300};
        // Row 0 and column 0 hold the captions, so the views start at row 1 and column 1. Width
        // 250 with corner 2 lands in row 2, column 3.
        for (int corner = 0; corner < 4; ++corner)
            grid->addWidget(spectrumCaption(QString("corner %1").arg(corner)), 0, corner + 1);
        for (std::size_t row = 0; row < widths.size(); ++row) {
            grid->addWidget(spectrumCaption(QString("%1 px").arg(widths[row])),
                            static_cast<int>(row) + 1, 0);
            for (int corner = 0; corner < 4; ++corner) {
                FftLook look;
                look.corner = corner;
                grid->addWidget(fftView(look, {widths[row], 200}), static_cast<int>(row) + 1,
                                corner + 1);
            }
        }
        return page;
    });
    registry.add("recorder_2d_widths", [] {
        auto page = spectrumPage({1280, 520});
        auto* grid = new QGridLayout(page.get());
        const std::vector<int> widths{100, 210, 350, 500};
        for (std::size_t i = 0; i < widths.size(); ++i) {
            // Two widths side by side, each taking a caption row and a view row below it. For i =
            // 3 the integer division gives row 2 and column 1, so the view goes to row 3.
            const int row = static_cast<int>(i / 2) * 2;
            const int column = static_cast<int>(i % 2);
            grid->addWidget(spectrumCaption(QString("%1 px").arg(widths[i])), row, column);
            grid->addWidget(recorder2DView(widths[i]), row + 1, column);
        }
        return page;
    });
    registry.add("vector_scope_phases", [] {
        auto page = spectrumPage({1120, 560});
        auto* grid = new QGridLayout(page.get());
        grid->addWidget(vectorScopeView(1, {520, 520}), 0, 0);
        grid->addWidget(vectorScopeView(3, {560, 520}), 0, 1);
        return page;
    });
}

} // namespace gallery
