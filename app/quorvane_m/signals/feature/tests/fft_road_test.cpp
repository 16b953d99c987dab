// An FFT view over a spectrum block added to the local instance and wired to
// QV-1001 AI0 (a 5 Hz sine at 1 kS/s), fed by the real live data hub over the
// bridge, plug-in and bench on its manual clock, and once more on its
// real-time clock, subscribed as the settings' subscription routine does it.

#include "live_road.h"
#include "quorvane/fft/fft_view.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using bridge_test::advanceBenchClock;
using live_road::Road;
using live_road::run;
using live_road::waitFor;
using namespace std::chrono_literals;

// `manualClock`: each poll moves the bench's clock on first.
void spectrumOfAnAddedBlock(Road& road, bool manualClock, const char* png)
{
    ASSERT_TRUE(road.connected);
    ASSERT_TRUE(road.waitForTheConnectsRefresh());
    const std::string ai0 = road.signalEndingWith("/AI0/Sig/AI0");
    ASSERT_FALSE(ai0.empty());
    const auto input =
        *std::find_if(road.catalogue().signalList().begin(), road.catalogue().signalList().end(),
                      [&](const auto& info) { return info.id == ai0; });

    QString blockId;
    ASSERT_TRUE(run([](Road& road, QString& blockId) -> QCoro::Task<> {
        const QString rootParent;
        blockId = co_await road.facade().addFunctionBlock(rootParent, "RefFBModuleFFT");
    }(road, blockId)));
    ASSERT_FALSE(blockId.isEmpty());
    const QString root = blockId.section(QLatin1Char('/'), 1, 1);
    bool wired = false;
    ASSERT_TRUE(run([](Road& road, QString blockId, QString signal, bool& wired) -> QCoro::Task<> {
        wired = co_await road.facade().assignInputPort(0, blockId, signal);
    }(road, blockId, QLatin1Char('/') + root + QLatin1Char('/') + QString::fromStdString(ai0),
                                                                                 wired)));
    ASSERT_TRUE(wired);

    // The block's output reaches the catalogue with the refresh its events bring.
    const std::string blockLocal = blockId.section(QLatin1Char('/'), -1).toStdString();
    std::string spectrumId;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& info : road.catalogue().signalList())
                if (info.id.find(blockLocal + "/Sig/") != std::string::npos &&
                    info.id.find("domain") == std::string::npos)
                    spectrumId = info.id;
            return !spectrumId.empty();
        },
        20s));

    auto repository = std::make_shared<instruments::FftWidgetRepository>(nullptr, nullptr, nullptr);
    repository->selectedSignals = {input};
    common::SignalInfo spectrum = input;
    spectrum.id = spectrumId;
    spectrum.dimensionCount = 1;
    repository->functionBlockSignals = {spectrum};
    repository->functionBlockId = blockId.toStdString();

    auto& hub = road.hub();
    const std::string widget = "fft_road";
    instruments::ControlWidgetCallbacks callbacks;
    callbacks.initializeWidgetFunction = [&](common::InstrumentDataController& controller,
                                             const instruments::ControlWidget& record) {
        hub.sendController(record.id(), &controller);
        hub.addWidgetSignals({spectrumId}, record.id());
        EXPECT_TRUE(run(hub.subscribeToSignal(spectrumId, record.id(), common::DataType::fft, 0)));
        auto used = input;
        used.used = true;
        return std::vector<common::SignalInfo>{used};
    };
    instruments::FFTWidget::Fields fields;
    fields.id = widget;
    fields.inputSignals =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{ai0});
    auto record = std::make_shared<instruments::FFTWidget>(fields, repository, callbacks);
    std::unique_ptr<instruments::FFTWidgetState> view(
        static_cast<instruments::FFTWidgetState*>(instruments::createFftView(record)));
    view->resize(400, 300);
    view->start();

    const auto spectrumArrived = [&] {
        const auto& buffer = view->spectrumBuffer();
        bool anyAmplitude = false;
        for (std::size_t i = 1; i < buffer.size(); i += 2)
            anyAmplitude = anyAmplitude || buffer[i] > 0;
        return buffer.size() >= 8 && anyAmplitude;
    };
    for (QDeadlineTimer deadline(30000); !spectrumArrived() && !deadline.hasExpired();) {
        if (manualClock)
            ASSERT_TRUE(advanceBenchClock(250ms));
        QSignalSpy fetched(&road.facade(), &bridge::OpenDAQFlutter::fetchDataStream);
        road.signalsLayer->pollMerger().request(signals_feature::PollMerger::kLiveDataPoller,
                                                road.catalogue().signalList(), hub.polledSignals());
        waitFor([&] { return fetched.count() > 0; }, 5s);
        QTest::qWait(20);
    }
    const auto& buffer = view->spectrumBuffer();
    std::string head;
    for (std::size_t i = 0; i < std::min<std::size_t>(buffer.size(), 24); ++i)
        head += std::to_string(buffer[i]) + " ";
    ASSERT_TRUE(spectrumArrived()) << buffer.size() << ": " << head;
    for (std::size_t i = 2; i < buffer.size(); i += 2)
        ASSERT_GT(buffer[i], buffer[i - 2]) << "frequencies ascend, pair " << i / 2;
    // The peak sits at the line nearest 5 Hz.
    const double spacing = buffer[2] - buffer[0];
    EXPECT_LE(std::abs(view->peakFrequency() - 5.0), spacing / 2 + 1e-9)
        << "peak at " << view->peakFrequency() << " Hz, lines " << spacing << " Hz apart";
    EXPECT_GT(view->peakValue(), 0.5);
    view->show();
    testing_support::grabWidgetToPng(*view, png);
    hub.removeWidget(widget);
}

TEST(FftRoad, TheViewDrawsTheSpectrumOfAnAddedBlock)
{
    Road road;
    spectrumOfAnAddedBlock(road, true, "fft_road_spectrum");
}

TEST(FftRoad, TheViewDrawsTheSpectrumOfAnAddedBlockOnTheRealClock)
{
    Road road{live_road::RealTimeBench{}};
    ASSERT_TRUE(bridge_test::benchRunsInRealTime());
    spectrumOfAnAddedBlock(road, false, "fft_road_spectrum_real_time");
}

} // namespace
