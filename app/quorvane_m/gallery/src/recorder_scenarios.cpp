/*
 * Shows recorders of three widths fed with computed signals on a clock that moves only when the
 * scene moves it. The scene builds its recorders, starts them, then delivers the data second by
 * second, each delivery setting the clock, adding the samples and ticking one frame. Since neither
 * signals nor clock depend on real time, the delivered data is the same on every run. A paused
 * scene also gets a computed history and, shortly after, a press on the plot. The scenarios differ
 * only in the setup they pass, apart from one that delivers an extra second.
 */
#include "quorvane/recorder/recorder_view.h"
#include "quorvane_m/gallery/scenario_registry.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

namespace gallery {

namespace {

using namespace instruments;
using instruments::detail::RecorderState;

// Times here are in microseconds. The start below is about 1.8e15, under 2^53 (about 9.0e15), so a
// double still holds each whole microsecond exactly.
constexpr std::int64_t kRecorderSecond = 1000000;
// 2026-12-16 09:08:00 UTC.
constexpr double kRecorderStart = 1797412080.0 * 1e6;
const std::vector<int> kRecorderWidths{200, 500, 800};

// The id gets the device prefix while the name stays bare: AI0 becomes dev/QV-1001/AI0. Setups and
// batches must use the prefixed form to match.
common::SignalInfo recorderSignal(const std::string& id, std::uint32_t color, bool used = true)
{
    common::SignalInfo info;
    info.id = "dev/QV-1001/" + id;
    info.name = id;
    info.unit = "V";
    info.color = color;
    info.used = used;
    info.delta = 1;
    return info;
}

// A sine on AI0 and a square on AI1, 1 kS/s, for one second ending at `end`.
common::LiveData recorderSecond(double end)
{
    std::vector<double> sine;
    std::vector<double> square;
    // The extra 1000 puts the last sample exactly on end: start + 999 * 1000 = end. The next
    // second then begins one step later, so neighbouring batches neither overlap nor leave a gap.
    const double start = end - kRecorderSecond + 1000;
    for (int i = 0; i < 1000; ++i) {
        // Seconds since the fixed start, not since the start of the batch, so the curves run on
        // smoothly from one batch to the next. For the first second t goes from 0.001 to 1.0.
        const double t = (start + i * 1000.0 - kRecorderStart) / kRecorderSecond;
        sine.push_back(std::sin(2 * std::numbers::pi * 0.4 * t) * 2.5);
        // The square has a period of 2.5 s, the same as the 0.4 Hz sine.
        square.push_back(std::fmod(t, 2.5) < 1.25 ? 1.0 : -1.0);
    }
    common::LiveData data;
    data.emplace("dev/QV-1001/AI0", common::SignalBatch::linear(std::move(sine), start, 1000));
    data.emplace("dev/QV-1001/AI1", common::SignalBatch::linear(std::move(square), start, 1000));
    return data;
}

// Recorders of several widths on the stepped clock and frames.
class RecorderScene final : public QWidget
{
public:
    struct Setup
    {
        std::vector<std::string> ids{"dev/QV-1001/AI0", "dev/QV-1001/AI1"};
        bool single = false;
        bool baseline = false;
        // Seconds of live data before the grab.
        int seconds = 12;
        bool paused = false;
    };

    explicit RecorderScene(Setup setup)
    {
        setObjectName("RecorderGalleryPage");
        setStyleSheet("#RecorderGalleryPage { background: #121212; }");
        // The platform must be filled in before the recorders below are built from it. It points
        // at this scene's own frame source and clock.
        m_platform.frames = &m_frames;
        m_platform.clockUs = [this] {
            return m_nowUs;
        };
        m_platform.controlHeld = [] {
            return false;
        };
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(20);
        for (int width : kRecorderWidths) {
            // The three recorders share the platform, but each has its own Recorder and repository
            // from record().
            auto* state = new RecorderState(record(setup), m_platform);
            state->setFixedSize(width, 300);
            row->addWidget(state, 0, Qt::AlignTop);
            m_states.push_back(state);
        }
        row->addStretch(1);
        // The widths add up to 1500, with 40 of spacing and 20 of margins 1560, so the fixed-width
        // recorders fit and the stretch takes the rest.
        resize(1580, 320);
        for (auto* state : m_states) {
            state->start();
            // Gives the chart row's width by hand, 60 less than the recorder: 140, 440 and 740.
            state->chartRowResized(state->width() - 60);
        }
        // Seconds count from 1 because deliverSecond takes the end of a second. With the default
        // 12 the clock stops at 12,000,000; with 0 nothing is delivered and no frame is ticked.
        for (int s = 1; s <= setup.seconds; ++s)
            deliverSecond(kRecorderStart + s * kRecorderSecond);
        if (setup.paused) {
            for (auto* state : m_states)
                pauseWithHistory(*state);
        }
    }

    // The recorders unsubscribe from the frames, which go with the scene.
    ~RecorderScene() override { qDeleteAll(m_states); }

    // The clock and the samples are in place before the tick, so the frame is drawn for the new
    // time with the new data.
    void deliverSecond(double end)
    {
        m_nowUs = static_cast<std::int64_t>(end - kRecorderStart);
        for (auto* state : m_states)
            state->dataChannel().add(common::InstrumentData(recorderSecond(end)));
        m_frames.tick();
    }

private:
    std::shared_ptr<Recorder> record(const Setup& setup)
    {
        // AI0 and AI1 are in use, AI2 is known but not in use, and no entry exists for AI9, which
        // one scenario asks for.
        std::vector<common::SignalInfo> catalogue{recorderSignal("AI0", 0xFF2196F3),
                                                  recorderSignal("AI1", 0xFF4CAF50),
                                                  recorderSignal("AI2", 0xFFFF9800, false)};
        Recorder::Fields fields;
        fields.name = "Recorder";
        fields.id = "recorder_gallery";
        fields.signalIds = setup.ids;
        fields.singleYAxis = setup.single;
        fields.showLegend = true;
        auto repository = std::make_shared<RecorderRepository>(10 * kRecorderSecond, catalogue);
        repository->singleYAxis = setup.single;
        if (setup.baseline)
            repository->singleYAxisProperties->yAxisTextDisplay = YAxisTextDisplay::baseline;
        ControlWidgetCallbacks callbacks;
        // The catalogue is copied into the closure, as the callback outlives this function.
        callbacks.initializeWidgetFunction = [catalogue](common::InstrumentDataController&,
                                                         const ControlWidget& widget) {
            std::vector<common::SignalInfo> used;
            std::vector<common::SignalInfo> unused;
            // Follows the widget's order and drops ids the catalogue lacks. For AI0, AI2 and AI9
            // the used list gets AI0, the unused list gets AI2, and AI9 disappears.
            for (const auto& id : widget.signalIds()) {
                for (const auto& info : catalogue) {
                    if (info.id == id)
                        (info.used ? used : unused).push_back(info);
                }
            }
            // Signals in use come first, then the others, each group in the widget's order.
            used.insert(used.end(), unused.begin(), unused.end());
            return used;
        };
        callbacks.settingsWidget = [](const ControlWidget&) {
            return nullptr;
        };
        return std::make_shared<Recorder>(fields, repository, callbacks, RecorderCallbacks{});
    }

    // The history the pool would answer: the frozen window, 2 000 pairs a signal.
    void pauseWithHistory(RecorderState& state)
    {
        // Pauses first, because the history below is cut to the window the repository reports
        // afterwards.
        state.pause();
        const auto& repo = state.repository();
        common::PausedData answer;
        // Only the ids of these batches are used; the samples are computed anew for the loaded
        // window.
        for (const auto& [id, batch] : recorderSecond(kRecorderStart)) {
            std::vector<double> pairs;
            const double from = repo.loadedStartUs;
            // The window is split into 2000 equal steps, so a ten-second window gives 5000 us
            // each. The last pair lies one step before the window's end.
            const double step = (repo.loadedEndUs - from) / 2000;
            for (int i = 0; i < 2000; ++i) {
                const double t = from + i * step;
                const double seconds = (t - kRecorderStart) / kRecorderSecond;
                // Time and value alternate in one vector, which ends up with 4000 numbers. The
                // formulas match recorderSecond, so the history agrees with the live curves.
                pairs.push_back(t);
                pairs.push_back(id.ends_with("AI0")
                                    ? std::sin(2 * std::numbers::pi * 0.4 * seconds) * 2.5
                                    : (std::fmod(seconds, 2.5) < 1.25 ? 1.0 : -1.0));
            }
            answer.batches.emplace(id, common::SignalBatch::interleavedPairs(std::move(pairs)));
        }
        state.dataChannel().add(common::InstrumentData(answer));
        // A long press in the middle of the plot once the scene is shown brings the cursor
        // and its readout.
        auto* chart = state.chart();
        chart->setGestureSettings({8, 100, 300});
        // The chart is the timer's context object, so the callback is dropped if the chart is
        // destroyed first, and the captured pointer is not used after that.
        QTimer::singleShot(50, chart, [chart] {
            QWidget* plot = chart->findChild<QWidget*>("plot");
            if (!plot)
                return;
            const QPointF at(plot->width() / 2.0, plot->height() / 2.0);
            // No release follows, so the button counts as held and the press can grow into a long
            // one.
            QMouseEvent press(QEvent::MouseButtonPress, at, plot->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(plot, &press);
        });
    }

    // Must outlive the recorders. Members are destroyed before QWidget deletes its children, which
    // is why the destructor deletes the recorders itself while this still exists.
    recorder::ManualFrameSource m_frames;
    recorder::RecorderPlatform m_platform;
    std::int64_t m_nowUs = 0;
    std::vector<RecorderState*> m_states;
};

} // namespace

void registerRecorderScenarios(ScenarioRegistry& registry)
{
    registry.add("recorder_scrolling",
                 [] { return std::make_unique<RecorderScene>(RecorderScene::Setup{}); });
    // The same recorders a second later on the stepped clock.
    registry.add("recorder_scrolling_1s_later", [] {
        // The setup has already delivered seconds 1 to 12, so the next one has to end at 13 to
        // join on.
        auto scene = std::make_unique<RecorderScene>(RecorderScene::Setup{});
        scene->deliverSecond(kRecorderStart + 13 * kRecorderSecond);
        return scene;
    });
    registry.add("recorder_paused_cursor", [] {
        RecorderScene::Setup setup;
        setup.paused = true;
        return std::make_unique<RecorderScene>(setup);
    });
    registry.add("recorder_single_axis_baseline", [] {
        RecorderScene::Setup setup;
        setup.single = true;
        setup.baseline = true;
        return std::make_unique<RecorderScene>(setup);
    });
    // Asks for one signal in use, one not in use and one the catalogue does not know.
    registry.add("recorder_missing_inactive", [] {
        RecorderScene::Setup setup;
        setup.ids = {"dev/QV-1001/AI0", "dev/QV-1001/AI2", "dev/QV-1001/AI9"};
        return std::make_unique<RecorderScene>(setup);
    });
    // With no seconds delivered the recorders are started but have received no data.
    registry.add("recorder_waiting", [] {
        RecorderScene::Setup setup;
        setup.seconds = 0;
        return std::make_unique<RecorderScene>(setup);
    });
}

} // namespace gallery
