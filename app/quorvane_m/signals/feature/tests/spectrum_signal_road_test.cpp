// The FFT view and the 2-D recorder over QV-1002's array signal Spectrum0, and
// a three-phase vector scope over constant channels, fed by the real live data
// hub over the bridge, plug-in and bench on its manual clock.

#include "live_road.h"
#include "quorvane/fft/fft_view.h"
#include "quorvane/recorder_2d/recorder_2d_view.h"
#include "quorvane/vector_scope/vector_scope_view.h"
#include "quorvane/vector_scope/vector_scope_widget.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using bridge_test::advanceBenchClock;
using live_road::Road;
using live_road::run;
using live_road::waitFor;
using namespace std::chrono_literals;

// The port must equal the "port" of the device in kVantorBench, as both strings are handed to Road
// and the tests go on only once it has connected.
const QString kVantor = QStringLiteral("daq.nd://127.0.0.1:7421");

// Spectrum0 and, per phase, U, I and φ, then φU2, φU3 and f: constants tagged
// with their phase and display name.
const char* const kVantorBench = R"({"devices": [{
    "serialNumber": "QV-1002", "name": "Vantor V2", "model": "Vantor", "manufacturer": "Quorvane",
    "port": 7421,
    "channels": [
        {"id": "Spectrum0", "kind": "AI", "signal": "array", "sampleRate": 10, "arraySize": 16,
         "unit": "dB"},
        {"id": "U1", "kind": "AI", "waveform": "Constant", "offset": 230, "sampleRate": 100,
         "unit": "V", "tags": ["Phase:1", "DisplayName:U_H1_1"]},
        {"id": "I1", "kind": "AI", "waveform": "Constant", "offset": 5, "sampleRate": 100,
         "unit": "A", "tags": ["Phase:1", "DisplayName:I_H1_1"]},
        {"id": "Phi1", "kind": "AI", "waveform": "Constant", "offset": 30, "sampleRate": 100,
         "tags": ["Phase:1", "DisplayName:phi_1"]},
        {"id": "U2", "kind": "AI", "waveform": "Constant", "offset": 231, "sampleRate": 100,
         "unit": "V", "tags": ["Phase:2", "DisplayName:U_H1_2"]},
        {"id": "I2", "kind": "AI", "waveform": "Constant", "offset": 6, "sampleRate": 100,
         "unit": "A", "tags": ["Phase:2", "DisplayName:I_H1_2"]},
        {"id": "Phi2", "kind": "AI", "waveform": "Constant", "offset": -20, "sampleRate": 100,
         "tags": ["Phase:2", "DisplayName:phi_2"]},
        {"id": "U3", "kind": "AI", "waveform": "Constant", "offset": 229, "sampleRate": 100,
         "unit": "V", "tags": ["Phase:3", "DisplayName:U_H1_3"]},
        {"id": "I3", "kind": "AI", "waveform": "Constant", "offset": 7, "sampleRate": 100,
         "unit": "A", "tags": ["Phase:3", "DisplayName:I_H1_3"]},
        {"id": "Phi3", "kind": "AI", "waveform": "Constant", "offset": 45, "sampleRate": 100,
         "tags": ["Phase:3", "DisplayName:phi_3"]},
        {"id": "PhiU2", "kind": "AI", "waveform": "Constant", "offset": 120, "sampleRate": 100,
         "tags": ["Phase:2"]},
        {"id": "PhiU3", "kind": "AI", "waveform": "Constant", "offset": 240, "sampleRate": 100,
         "tags": ["Phase:3"]},
        {"id": "Frequency", "kind": "AI", "waveform": "Constant", "offset": 50, "sampleRate": 100,
         "unit": "Hz"}
    ]
}]})";

// Lets the road turn the suffix into a full id, then looks that id up in the catalogue. The entry
// is copied before `used` is set, so the catalogue itself stays unchanged.
common::SignalInfo catalogued(Road& road, const std::string& suffix)
{
    const std::string id = road.signalEndingWith(suffix);
    for (const auto& info : road.catalogue().signalList())
        if (info.id == id) {
            auto used = info;
            used.used = true;
            return used;
        }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with a
    // default entry. The FFT test therefore asserts a non-empty id before it builds its widgets.
    ADD_FAILURE() << "no signal ending with " << suffix;
    return {};
}

// One poll of the live data hub after the clock moved by `step`.
void stepAndPoll(Road& road, std::chrono::microseconds step)
{
    // A failed ASSERT leaves only this helper; the calling loop goes on until its own condition or
    // deadline ends it.
    ASSERT_TRUE(advanceBenchClock(step));
    // The spy must exist before the request, or a fetch published early would not be counted.
    QSignalSpy fetched(&road.facade(), &bridge::OpenDAQFlutter::fetchDataStream);
    // Using the hub's own poller key replaces the ids held for its loop instead of adding a second
    // poller, so the merged id set stays the same and the plug-in keeps its readers.
    road.signalsLayer->pollMerger().request(signals_feature::PollMerger::kLiveDataPoller,
                                            road.catalogue().signalList(),
                                            road.hub().polledSignals());
    // The result is left unchecked: a poll without a fetch in 5 s just returns, and the caller's
    // loop may try again. The short wait after it runs the event loop, because a dispatch can
    // still be waiting for statistics when the fetch signal has fired.
    waitFor([&] { return fetched.count() > 0; }, 5s);
    QTest::qWait(20);
}

// The subscription routine of a kind that polls one signal with one statistic.
instruments::ControlWidgetCallbacks subscribing(Road& road, std::vector<common::SignalInfo> infos,
                                                common::DataType type, std::int64_t window)
{
    instruments::ControlWidgetCallbacks callbacks;
    // `road` is captured by reference and must outlive each view given these callbacks, while
    // `infos` is copied into the closure.
    callbacks.initializeWidgetFunction = [&road, infos, type,
                                          window](common::InstrumentDataController& controller,
                                                  const instruments::ControlWidget& record) {
        auto& hub = road.hub();
        // The controller and the signal set are registered before the subscriptions, so that data
        // for a new subscription finds an instrument to go to.
        hub.sendController(record.id(), &controller);
        std::vector<std::string> ids;
        for (const auto& info : infos)
            ids.push_back(info.id);
        // The first call for a widget id only stores the set and returns nothing, so the result
        // can be dropped. A repeated call would return ids that the caller has to unsubscribe.
        hub.addWidgetSignals(ids, record.id());
        for (const auto& id : ids)
            EXPECT_TRUE(run(hub.subscribeToSignal(id, record.id(), type, window)));
        return infos;
    };
    return callbacks;
}

// Both views subscribe to the same signal under different widget ids. What the FFT view's
// controller delivers is recorded as the reference, so the test needs no knowledge of the bench's
// array values.
TEST(SpectrumSignalRoad, TheFftViewAndThe2DRecorderDrawTheLatestBlock)
{
    Road road(kVantorBench, kVantor);
    ASSERT_TRUE(road.connected);
    ASSERT_TRUE(road.waitForTheConnectsRefresh());
    const auto spectrum = catalogued(road, "/Spectrum0/Sig/Spectrum0");
    ASSERT_FALSE(spectrum.id.empty());
    const auto inputs =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{spectrum.id});

    // The array signal is its own spectrum: the block takes it over.
    auto fftRepository =
        std::make_shared<instruments::FftWidgetRepository>(nullptr, nullptr, nullptr);
    fftRepository->selectedSignals = {spectrum};
    fftRepository->functionBlockSignals = {spectrum};
    instruments::FFTWidget::Fields fftFields;
    fftFields.id = "fft_spectrum0";
    fftFields.inputSignals = inputs;
    auto fft = std::make_shared<instruments::FFTWidget>(
        fftFields, fftRepository, subscribing(road, {spectrum}, common::DataType::fft, 0));
    std::unique_ptr<instruments::FFTWidgetState> fftView(
        static_cast<instruments::FFTWidgetState*>(instruments::createFftView(fft)));

    auto blockRepository = std::make_shared<instruments::Recorder2DRepository>(nullptr, nullptr);
    blockRepository->selectedSignals = {spectrum};
    blockRepository->functionBlockSignals = {spectrum};
    instruments::Recorder2DWidget::Fields blockFields;
    blockFields.id = "recorder2D_spectrum0";
    blockFields.inputSignals = inputs;
    // The 2-D recorder subscribes with the fft type as well, so it receives the same interleaved
    // pairs and its packet buffer can be compared with the reference directly.
    auto recorder = std::make_shared<instruments::Recorder2DWidget>(
        blockFields, blockRepository, subscribing(road, {spectrum}, common::DataType::fft, 0));
    std::unique_ptr<instruments::Recorder2DWidgetState> blockView(
        static_cast<instruments::Recorder2DWidgetState*>(
            instruments::createRecorder2DView(recorder)));

    std::vector<double> latest;
    // Connected before start(), so the first delivery is recorded too.
    QObject::connect(&fftView->dataChannel(), &common::InstrumentDataController::delivered,
                     [&](const common::InstrumentData& data) {
                         const auto& values = std::get<common::LiveData>(data);
                         const auto found = values.find(spectrum.id);
                         if (found == values.end())
                             return;
                         // An empty block leaves the previous one in place, so `latest` holds the
                         // last block that had values.
                         const auto& pairs = std::get<common::PairList>(found->second).pairs;
                         if (!pairs.empty())
                             latest.assign(pairs.begin(), pairs.end());
                     });
    // The list's common type is QWidget, and start() is reached by an unchecked cast; a view added
    // here must derive from ControlWidgetLiveState.
    for (auto* view : std::initializer_list<QWidget*>{fftView.get(), blockView.get()}) {
        view->resize(400, 260);
        static_cast<instruments::ControlWidgetLiveState*>(view)->start();
    }
    // The deadline counts real time, while each turn moves the bench by 250 ms, which is two and a
    // half periods at a sample rate of 10. The loop ends once both the reference and the 2-D
    // recorder have data.
    for (QDeadlineTimer deadline(30000);
         (latest.empty() || blockView->packetBuffer().empty()) && !deadline.hasExpired();)
        stepAndPoll(road, 250ms);
    ASSERT_FALSE(latest.empty());
    // The first 40 numbers at most are kept as text for the failure messages.
    std::string head;
    for (std::size_t i = 0; i < std::min<std::size_t>(latest.size(), 40); ++i)
        head += std::to_string(latest[i]) + " ";
    // Four numbers are two x-y pairs.
    ASSERT_GE(latest.size(), 4u) << head;
    // Exact equality of doubles is intended: the buffers should hold the delivered numbers
    // unchanged, not values computed from them.
    EXPECT_EQ(blockView->packetBuffer(), latest) << head;
    EXPECT_EQ(fftView->spectrumBuffer(), latest) << head;
    ASSERT_TRUE(fftView->chart());
    ASSERT_TRUE(blockView->chart());
    // The numbers are interleaved, so the first one is the x of the first pair, where the x range
    // has to begin.
    EXPECT_EQ(blockRepository->xRange.first, latest.front()) << head;
    // The hub closes an instrument's controller on removal, so this is done while the views still
    // exist. The locals then go in reverse order, with `road` last.
    road.hub().removeWidget(fftFields.id);
    road.hub().removeWidget(blockFields.id);
}

// Every sample of a constant channel equals its offset, so the expected readings do not depend on
// how many samples have arrived or when the polling stops.
TEST(SpectrumSignalRoad, AVectorScopeDrawsThreePhasesAndTheFrequency)
{
    Road road(kVantorBench, kVantor);
    ASSERT_TRUE(road.connected);
    ASSERT_TRUE(road.waitForTheConnectsRefresh());
    std::vector<common::SignalInfo> infos;
    std::vector<std::string> ids;
    for (const char* channel : {"U1", "I1", "Phi1", "U2", "I2", "Phi2", "U3", "I3", "Phi3", "PhiU2",
                                "PhiU3", "Frequency"}) {
        // The leading slash and the repeated name keep similar channels apart: "/U2/Sig/U2" does
        // not match an id ending in "/PhiU2/Sig/PhiU2".
        infos.push_back(catalogued(road, std::string("/") + channel + "/Sig/" + channel));
        ids.push_back(infos.back().id);
    }
    instruments::VectorScopeWidget::Fields fields;
    fields.id = "vector_scope_mains";
    fields.signalIds = ids;
    fields.phaseCount = 3;
    fields.showResults = true;
    fields.showFrequencyInfo = true;
    // The subscription takes its window from the same fields as the record, so the two cannot
    // differ.
    auto record = std::make_shared<instruments::VectorScopeWidget>(
        fields,
        subscribing(road, infos, common::DataType::act, fields.displayWindowInMicroseconds));
    std::unique_ptr<instruments::VectorScopeView> view(
        static_cast<instruments::VectorScopeView*>(instruments::createVectorScopeView(record)));
    view->resize(560, 520);
    view->start();
    ASSERT_TRUE(view->gauge());
    // Both conditions guard the reads below, which index three phases and dereference the optional
    // frequency.
    const auto drawn = [&] {
        const auto& data = view->gauge()->data();
        return data.phases.size() == 3 && data.frequency.has_value();
    };
    // Each turn adds 100 ms of bench time, ten samples per channel at a rate of 100.
    for (QDeadlineTimer deadline(30000); !drawn() && !deadline.hasExpired();)
        stepAndPoll(road, 100ms);
    ASSERT_TRUE(drawn());
    const auto& data = view->gauge()->data();
    // Each row is voltage, current, phi and voltage angle, copied from the bench offsets. Phase 2,
    // for example, is U2 = 231, I2 = 6, Phi2 = -20 and PhiU2 = 120. Phase 1 has no angle channel
    // and is expected at 0.
    const std::vector<std::array<double, 4>> expected{
        {230, 5, 30, 0}, {231, 6, -20, 120}, {229, 7, 45, 240}};
    for (int phase = 0; phase < 3; ++phase) {
        EXPECT_NEAR(data.phases[phase].voltage, expected[phase][0], 1e-9) << phase;
        EXPECT_NEAR(data.phases[phase].current, expected[phase][1], 1e-9) << phase;
        EXPECT_NEAR(data.phases[phase].phi, expected[phase][2], 1e-9) << phase;
        EXPECT_NEAR(data.phases[phase].voltageAngle, expected[phase][3], 1e-9) << phase;
    }
    EXPECT_NEAR(*data.frequency, 50, 1e-9);
    const auto* results = view->gauge()->resultsPanel(2);
    ASSERT_TRUE(results);
    EXPECT_FALSE(results->rows().empty());
    road.hub().removeWidget(fields.id);
}

} // namespace
