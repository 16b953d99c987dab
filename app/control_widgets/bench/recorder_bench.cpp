// The recorder's UI time per frame: one recorder of 8 signals with a 60 s window,
// offscreen at 1920 × 1080, after 60 s of history at 100 kS/s per signal, fed every
// 50 ms with 5,000 linear samples per signal and drawn at 60 Hz.

#include "quorvane/recorder/recorder_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace instruments;
using instruments::detail::RecorderState;

constexpr int kSignals = 8;
// 5000 samples of 10 µs fill exactly one delivery interval of 50,000 µs. Change these three
// constants together, or sample time and the clock drift apart during the history.
constexpr int kSamplesPerDelivery = 5000;
constexpr double kDeltaUs = 10; // 100 kS/s
constexpr std::int64_t kDeliveryUs = 50000;
constexpr std::int64_t kFrameUs = 16667;
// Near this value doubles are 0.25 µs apart, so the 10 µs sample steps stay exact.
constexpr double kStartUs = 1.7e15;

// Must run before any widget is made. The static arguments have to outlive the application, which
// keeps referring to them.
void ensureWidgetsApplication()
{
    static int argc = 1;
    static char name[] = "recorder_bench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

std::string signalId(int i)
{
    return "dev/QV-1001/AI" + std::to_string(i);
}

// Drives one real recorder by hand. Time moves only when a method moves it: deliver() and frame()
// advance the clock the recorder reads, while delivery() advances the separate time of the
// samples. The platform callbacks capture `this`, so an object must stay where it was built.
class RecorderBench
{
public:
    RecorderBench()
    {
        ensureWidgetsApplication();
        m_platform.frames = &m_frames;
        m_platform.clockUs = [this] {
            return m_nowUs;
        };
        m_platform.controlHeld = [] {
            return false;
        };
        std::vector<common::SignalInfo> catalogue;
        Recorder::Fields fields;
        for (int i = 0; i < kSignals; ++i) {
            common::SignalInfo info;
            info.id = signalId(i);
            info.name = "AI" + std::to_string(i);
            info.used = true;
            info.delta = 1;
            // The OR keeps the colour opaque even when the product outgrows 24 bits: for i = 7 it
            // is 0x1018200, which gives 0xFF018200.
            info.color = 0xFF000000u | static_cast<std::uint32_t>(0x203040 * (i + 1));
            catalogue.push_back(info);
            fields.signalIds.push_back(info.id);
        }
        fields.name = "Recorder";
        fields.id = "recorder_bench";
        fields.displayWindowInMicroseconds = 60000000;
        auto repository = std::make_shared<RecorderRepository>(60000000, catalogue);
        ControlWidgetCallbacks callbacks;
        callbacks.initializeWidgetFunction = [catalogue](common::InstrumentDataController&,
                                                         const ControlWidget&) {
            return catalogue;
        };
        RecorderCallbacks own;
        // Only notes what the recorder asks for. pausedZoomAnswer builds the reply from it.
        own.getPausedData = [this](const std::string&, const std::vector<std::string>& ids,
                                   std::pair<double, double> range, std::int64_t, double width,
                                   common::PausedDataType type) {
            m_lastRequest = {ids, range, width, type};
        };
        m_record = std::make_shared<Recorder>(fields, repository, callbacks, own);
        m_state = std::make_unique<RecorderState>(m_record, m_platform);
        m_state->resize(1920, 1080);
        m_state->show();
        QCoreApplication::processEvents();
        // 60,000,000 / 50,000 gives 1200 deliveries, or 6,000,000 samples per signal, which fill
        // the window before anything is measured.
        for (int i = 0; i < 60000000 / kDeliveryUs; ++i)
            deliver();
        // The chart's row replaced the waiting text; let the layouts place it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        m_image = QImage(m_state->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // Makes the next 50 ms of samples for each signal without handing them over. Every call moves
    // m_sampleUs on, so successive batches join without a gap or overlap.
    common::LiveData delivery()
    {
        common::LiveData data;
        for (int s = 0; s < kSignals; ++s) {
            // A sine by rotation from one phase per delivery: libm's sine of these long times
            // took nine tenths of the benchmark's time, and running it before each measured
            // delivery made the measured time swing threefold from run to run.
            const double rate = 1e-6 * (s + 1);
            // Taken relative to the start time, and computed afresh per delivery, so rounding
            // errors of the rotation build up over 5000 steps at most. Signal 0 turns 0.00001 rad
            // per sample, 0.05 rad per delivery.
            const double phase = (m_sampleUs - kStartUs) * rate;
            const double stepCos = std::cos(kDeltaUs * rate);
            const double stepSin = std::sin(kDeltaUs * rate);
            double c = std::cos(phase);
            double v = std::sin(phase);
            std::vector<double> values(kSamplesPerDelivery);
            for (int i = 0; i < kSamplesPerDelivery; ++i) {
                values[i] = v;
                // The cosine update below still needs the old sine, so the new one waits in
                // `next`.
                const double next = v * stepCos + c * stepSin;
                c = c * stepCos - v * stepSin;
                v = next;
            }
            data.emplace(signalId(s),
                         common::SignalBatch::linear(std::move(values), m_sampleUs, kDeltaUs));
        }
        m_sampleUs += kSamplesPerDelivery * kDeltaUs;
        return data;
    }
    void deliver()
    {
        m_nowUs += kDeliveryUs;
        m_state->dataChannel().add(common::InstrumentData(delivery()));
    }
    void frame()
    {
        // The clock moves before the tick, so work done in the tick sees the new time.
        m_nowUs += kFrameUs;
        m_frames.tick();
    }
    // The whole recorder into an image.
    void paint()
    {
        // Clears the previous frame. The render below draws without the window background, so old
        // pixels could otherwise show through.
        m_image.fill(Qt::black);
        QPainter painter(&m_image);
        m_state->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // The chart alone, for its share of the paint.
    double chartPaintNs()
    {
        // Allocated before the clock starts, so only the rendering is counted.
        QImage chartImage(m_state->chart()->size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer clock;
        clock.start();
        m_state->chart()->render(&chartImage);
        return static_cast<double>(clock.nsecsElapsed());
    }

    RecorderState& state() { return *m_state; }
    struct Request
    {
        std::vector<std::string> ids;
        std::pair<double, double> range;
        double width = 0;
        common::PausedDataType type = common::PausedDataType::zoom;
    } m_lastRequest;

private:
    // Declared before m_state and so destroyed after it, because the recorder works with both the
    // frame source and the platform.
    recorder::ManualFrameSource m_frames;
    recorder::RecorderPlatform m_platform;
    std::int64_t m_nowUs = 1000000;
    double m_sampleUs = kStartUs;
    std::shared_ptr<Recorder> m_record;
    std::unique_ptr<RecorderState> m_state;
    QImage m_image;
};

// Times `step` (UI work and paint) per iteration, `prepare` untimed before it, and reports
// the chart's share of the UI time.
void timedFrames(benchmark::State& state, RecorderBench& bench,
                 const std::function<void()>& prepare, const std::function<void()>& step)
{
    QElapsedTimer clock;
    double uiNs = 0;
    double chartNs = 0;
    for (auto _ : state) {
        // `prepare` is kept out of both measurements: the library's timer is paused and the local
        // clock has not started.
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        clock.start();
        step();
        uiNs += static_cast<double>(clock.nsecsElapsed());
        state.PauseTiming();
        // Paints the chart a second time, outside the timed part. The share thus compares two
        // separate paints: 6 ms of chart against 8 ms of `step` reports 75.
        chartNs += bench.chartPaintNs();
        state.ResumeTiming();
    }
    state.counters["chart_share_pct"] = uiNs > 0 ? chartNs / uiNs * 100 : 0;
}

void plainFrame(benchmark::State& state)
{
    // Each call builds its own recorder with the full history, before the timed loop begins.
    RecorderBench bench;
    timedFrames(
        state, bench, [] {},
        [&] {
            bench.frame();
            bench.paint();
        });
}

void deliveryFrame(benchmark::State& state)
{
    RecorderBench bench;
    common::LiveData data;
    timedFrames(
        state, bench, [&] { data = bench.delivery(); },
        [&] {
            // Moving avoids timing a copy. The emptied map is not read again, because `prepare`
            // assigns a new delivery before the next step.
            bench.state().dataChannel().add(common::InstrumentData(std::move(data)));
            bench.frame();
            bench.paint();
        });
}

// addData of one delivery against a plain min/max pass over the same 40,000 samples.
void deliveryAddData(benchmark::State& state)
{
    RecorderBench bench;
    double addNs = 0;
    double passNs = 0;
    QElapsedTimer clock;
    double sink = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = bench.delivery();
        SignalBatches batches;
        // Unpacks the variants into the type addData takes, untimed. std::get would throw on
        // another alternative, but delivery() makes only SignalBatch values.
        for (const auto& [id, value] : data)
            batches.emplace(id, std::get<common::SignalBatch>(value));
        state.ResumeTiming();
        clock.start();
        bench.state().repository().addData(batches, bench.state().chartChannel());
        addNs += clock.nsecsElapsed();
        state.PauseTiming();
        clock.start();
        for (const auto& [id, batch] : batches) {
            // Starting from the infinities lets the first sample replace both bounds.
            double lo = INFINITY;
            double hi = -INFINITY;
            for (double v : batch.values()) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            sink += lo + hi;
        }
        passNs += clock.nsecsElapsed();
        state.ResumeTiming();
    }
    // Uses the result of the comparison pass, so the compiler cannot drop that loop.
    benchmark::DoNotOptimize(sink);
    // A ratio of the summed times, not a mean of per-iteration ratios: 6 ms against 2 ms in total
    // reports 3.
    state.counters["addData_over_minmax"] = passNs > 0 ? addNs / passNs : 0;
}

void pausedZoomAnswer(benchmark::State& state)
{
    RecorderBench bench;
    // Pausing makes the recorder ask for data through getPausedData, which fills m_lastRequest.
    // The request is read only after the events below have run.
    bench.state().pause();
    // The paused card replaced the live one; let the layouts place the chart again.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A copy, so requests made while the frames are timed cannot change the answer.
    const auto request = bench.m_lastRequest;
    // The pool's answer: the earlier and later extreme of each pixel's bucket.
    const int pairs = static_cast<int>(2 * request.width);
    common::PausedData answer;
    for (const auto& id : request.ids) {
        std::vector<double> list;
        const double step = (request.range.second - request.range.first) / pairs;
        for (int i = 0; i < pairs; ++i) {
            const double t = request.range.first + i * step;
            list.push_back(t);
            list.push_back(std::sin(t * 1e-6));
        }
        answer.batches.emplace(id, common::SignalBatch::interleavedPairs(std::move(list)));
    }
    timedFrames(
        state, bench, [] {},
        [&] {
            // Not moved, since every iteration sends the same answer.
            bench.state().dataChannel().add(common::InstrumentData(answer));
            bench.paint();
        });
}

} // namespace

BENCHMARK(plainFrame)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(deliveryFrame)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(deliveryAddData)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(pausedZoomAnswer)->Unit(benchmark::kMillisecond)->MinTime(0.5);
