// The data wiring's own rules: the producer of a spectrum signal, the
// spectrum record of a new block, the 2-D recorder's signal, which blocks an
// owner's release removes, and no removal call for an empty block id.

#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/widget_settings/instrument_data_wiring.h"
#include "quorvanem/bridge/signal_color_palette.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace widget_settings;

TEST(DataWiring, TheProducerOfASpectrumSignal)
{
    EXPECT_EQ(detail::spectrumProducerId("/root/Dev", "Dev/D1/FB/fft1/Sig/spectrum"),
              "/root/Dev/D1/FB/fft1");
    EXPECT_EQ(detail::spectrumProducerId("/root", "Dev/IO/Spectrum0/Sig/Spectrum0"),
              "/root/Dev/IO/Spectrum0");
    EXPECT_THROW(detail::spectrumProducerId("root", "Dev/Sig/x"), std::runtime_error);
    EXPECT_EQ(detail::withoutRootSegment("/quorvanem/FB/fft_1/Sig/out"), "FB/fft_1/Sig/out");
    EXPECT_EQ(detail::withoutRootSegment("/root"), "");
}

TEST(DataWiring, TheSpectrumRecordTakesTheAnalysedSignalsDetails)
{
    common::SignalInfo input;
    input.id = "Dev/IO/AI0/Sig/AI0";
    input.name = "AI0";
    input.min = -20;
    input.max = 5;
    input.unit = "V";
    input.dataType = "Float64";
    input.tags = {"AI"};
    input.localId = "AI0";
    input.deviceLabel = "A";
    std::mt19937_64 generator(42);
    const auto spectrum = detail::spectrumSignalInfo("FB/fft/Sig/out", "out", input, generator);
    EXPECT_EQ(spectrum.id, "FB/fft/Sig/out");
    EXPECT_EQ(spectrum.name, "out");
    EXPECT_EQ(spectrum.min, 0);
    EXPECT_EQ(spectrum.max, 20);
    EXPECT_TRUE(spectrum.active && spectrum.used);
    EXPECT_FALSE(spectrum.changed || spectrum.isSystemMonitor || spectrum.isStored);
    EXPECT_EQ(spectrum.dimensionCount, 1);
    EXPECT_EQ(spectrum.unit, "V");
    EXPECT_EQ(spectrum.tags, input.tags);
    EXPECT_EQ(spectrum.localId, "AI0");
    EXPECT_EQ(spectrum.deviceLabel, "A");
    const auto first100 = std::span(bridge::signalColorPalette).first(100);
    for (int i = 0; i < 50; ++i)
        EXPECT_NE(std::find(first100.begin(), first100.end(),
                            detail::spectrumSignalInfo("x", "x", input, generator).color),
                  first100.end());
}

TEST(DataWiring, The2DRecorderTakesTheSignalUnlessAttached)
{
    auto repository = std::make_shared<instruments::Recorder2DRepository>(nullptr, nullptr);
    common::SignalInfo a;
    a.id = "a";
    common::SignalInfo b;
    b.id = "b";
    EXPECT_TRUE(testing_support::runToEnd([](auto repository, auto a) -> QCoro::Task<> {
        EXPECT_TRUE(co_await addSignalRecorder2D(a, repository));
    }(repository, a)));
    EXPECT_EQ(repository->selectedSignals.front().id, "a");
    EXPECT_EQ(repository->functionBlockSignals.front().id, "a");
    repository->functionBlockSignals.front().name = "kept";
    EXPECT_TRUE(testing_support::runToEnd([](auto repository, auto a, auto b) -> QCoro::Task<> {
        EXPECT_TRUE(co_await addSignalRecorder2D(a, repository));
        EXPECT_EQ(repository->functionBlockSignals.front().name, "kept");
        EXPECT_TRUE(co_await addSignalRecorder2D(b, repository));
    }(repository, a, b)));
    EXPECT_EQ(repository->functionBlockSignals.size(), 1u);
    EXPECT_EQ(repository->functionBlockSignals.front().id, "b");
}

TEST(DataWiring, AReleaseRemovesOnlyABlockTheAppAdded)
{
    std::vector<std::string> removed;
    instruments::FftWidgetRepository repository(
        nullptr, [&](const std::string& id) { removed.push_back(id); }, nullptr);
    repository.functionBlockId = "/root/Dev/IO/Spectrum0";
    releaseFunctionBlock(repository);
    EXPECT_TRUE(removed.empty()) << "a producer stays";
    EXPECT_TRUE(repository.functionBlockId.empty());
    repository.functionBlockId = "/quorvanem/FB/fft_1";
    repository.functionBlockAddedByApp = true;
    releaseFunctionBlock(repository);
    EXPECT_EQ(removed, (std::vector<std::string>{"/quorvanem/FB/fft_1"}));
    EXPECT_FALSE(repository.functionBlockAddedByApp);
    releaseFunctionBlock(repository);
    EXPECT_EQ(removed.size(), 1u);
}

QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}

TEST(DataWiring, AnEmptyBlockIdMakesNoRemovalCall)
{
    // Never started: every call fails, and a failed removal says so.
    connection::OpenDAQRepository repository(connection::OpenDAQRepository::makeFacade());
    g_messages.clear();
    const auto previous = qInstallMessageHandler(collect);
    removeFunctionBlock("", repository);
    QTest::qWait(50);
    const QStringList afterEmpty = g_messages;
    removeFunctionBlock("/quorvanem/FB/fft_1", repository);
    static_cast<void>(QTest::qWaitFor([] { return !g_messages.isEmpty(); }, 20000));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(afterEmpty.isEmpty()) << afterEmpty.join("|").toStdString();
    ASSERT_FALSE(g_messages.isEmpty());
    EXPECT_TRUE(
        g_messages.back().startsWith("Error removing function block: /quorvanem/FB/fft_1\n"))
        << g_messages.back().toStdString();
}

} // namespace
