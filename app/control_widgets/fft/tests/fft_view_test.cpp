#include "quorvane/chart/chart_data_controller.h"
#include "quorvane/chart/frame_layout.h"
#include "quorvane/chart/quorvane_chart.h"
#include "quorvane/fft/fft_scale.h"
#include "quorvane/fft/fft_view.h"
#include "quorvane/testing/widget_grab.h"

#include <QLabel>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace instruments;

common::SignalInfo signal(const std::string& id, std::uint32_t color)
{
    common::SignalInfo info;
    info.id = id;
    info.name = id;
    info.unit = "V";
    info.color = color;
    info.used = true;
    info.min = -5;
    info.max = 10;
    return info;
}

// Equal ids in a list object of its own.
FftCopy newInputList()
{
    FftCopy own;
    own.inputSignals =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"dev/AI0"});
    return own;
}

struct ViewFixture
{
    ViewFixture()
    {
        repository = std::make_shared<FftWidgetRepository>(nullptr, nullptr, nullptr);
        repository->selectedSignals = {signal("dev/AI0", 0xFF2196F3)};
        repository->functionBlockSignals = {signal("local/FB/fft/Sig/out", 0xFF00FF00)};
        callbacks.initializeWidgetFunction = [this](common::InstrumentDataController&,
                                                    const ControlWidget&) {
            ++initializations;
            return catalogue;
        };
        callbacks.checkExistence = [this](const std::string& id) {
            asked.push_back(id);
        };
        callbacks.changeWidgetLive = [this](ControlWidgetRecord) {
            ++stored;
        };
        FFTWidget::Fields fields;
        fields.id = "fft_1";
        fields.inputSignals =
            std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"dev/AI0"});
        record = std::make_shared<FFTWidget>(fields, repository, callbacks);
        view.reset(static_cast<FFTWidgetState*>(createFftView(record)));
        view->resize(400, 300);
        view->start();
    }

    void deliver(std::vector<double> pairs, const std::string& id = "local/FB/fft/Sig/out")
    {
        auto owner = std::make_shared<std::vector<double>>(std::move(pairs));
        common::LiveData data;
        data.insert_or_assign(id, common::PairList{*owner, owner});
        view->dataChannel().add(data);
    }

    std::shared_ptr<const FFTWidget> replace(const FftCopy& own)
    {
        auto next = static_cast<const FFTWidget&>(*view->record()).copyWith({}, own);
        view->setRecord(next);
        return next;
    }

    std::vector<common::SignalInfo> catalogue{signal("dev/AI0", 0xFF2196F3)};
    FftRepositoryRef repository;
    ControlWidgetCallbacks callbacks;
    std::shared_ptr<const FFTWidget> record;
    std::unique_ptr<FFTWidgetState> view;
    int initializations = 0;
    int stored = 0;
    std::vector<std::string> asked;
};

TEST(FftView, FallbacksBeforeAnyDataAndTheColourRule)
{
    ViewFixture f;
    EXPECT_EQ(f.repository->xRange, (spectrum::Range{0, 100}));
    EXPECT_EQ(f.repository->yRange, (spectrum::Range{0, 10}));
    EXPECT_EQ(f.repository->currentSignal, "dev/AI0");
    EXPECT_EQ(f.repository->lineColor, 0xFF2196F3u);
    ASSERT_TRUE(f.view->chart());
    EXPECT_EQ(f.view->chart()->config().chartType, chart::ChartType::fft);
}

TEST(FftView, ArrivalScansSlicesAndReusesTheBuffer)
{
    ViewFixture f;
    chart::ChartData sent;
    QObject::connect(f.view->chartController(), &chart::ChartDataController::dataAdded,
                     [&](chart::ChartData data) { sent = data; });
    f.deliver({0, 0, 10, 1, 20, 4, 30, 2}, "other/signal");
    EXPECT_EQ(f.asked, std::vector<std::string>{"other/signal"});
    EXPECT_TRUE(f.view->spectrumBuffer().size() > 8);

    f.deliver({0, 0, 10, 1, 20, 4, 30, 2});
    EXPECT_EQ(f.view->spectrumBuffer(), (std::vector<double>{0, 0, 10, 1, 20, 4, 30, 2}));
    EXPECT_EQ(f.view->peakValue(), 4);
    EXPECT_EQ(f.view->peakFrequency(), 20);
    EXPECT_EQ(f.repository->yRange, (spectrum::Range{0, 4}));
    EXPECT_EQ(f.repository->xRange, (spectrum::Range{0, 30}));
    ASSERT_TRUE(sent);
    // Sliced with the ranges before this arrival's scan: (0, 100) holds every pair.
    EXPECT_EQ(*sent->at("id"), (std::vector<double>{0, 0, 10, 1, 20, 4, 30, 2}));
    const double* storage = f.view->spectrumBuffer().data();
    f.deliver({0, 0, 10, 3, 20, 1, 30, 2});
    EXPECT_EQ(f.view->spectrumBuffer().data(), storage);
    EXPECT_EQ(f.view->peakFrequency(), 10);
    // The span line sits at the largest frequency over 1.28.
    ASSERT_EQ(f.view->chart()->config().extraLines.size(), 1u);
    EXPECT_DOUBLE_EQ(f.view->chart()->config().extraLines[0].value, 30 / 1.28);
    EXPECT_EQ(f.view->chart()->config().extraLines[0].color, QColor::fromRgba(0xFFF44336));
}

TEST(FftView, ALogFrequencyAxisPlacesFrequenciesByTheirLogarithm)
{
    ViewFixture f;
    // A stored record with the log setting (no copy changes it).
    auto object = f.record->toJson();
    object["logX"] = true;
    f.view->setRecord(FFTWidget::fromJson(object, f.callbacks, f.repository));
    chart::ChartData sent;
    QObject::connect(f.view->chartController(), &chart::ChartDataController::dataAdded,
                     [&](chart::ChartData data) { sent = data; });
    f.repository->xAutoscale = true;
    f.deliver({0, 5, 1, 1, 10, 4, 100, 2, 1000, 3});
    f.deliver({0, 5, 1, 1, 10, 4, 100, 2, 1000, 3});
    ASSERT_TRUE(sent);
    // 0 Hz has no place on the axis; the others sit at their decimal logarithms.
    EXPECT_EQ(*sent->at("id"), (std::vector<double>{0, 1, 1, 4, 2, 2, 3, 3}));
    const auto& axis = f.view->chart()->config().xAxisProperties;
    EXPECT_DOUBLE_EQ(*axis.min, 0); // 1 Hz, the lowest positive frequency
    EXPECT_DOUBLE_EQ(*axis.max, 3); // 1000 Hz
    EXPECT_EQ(axis.labelFormatter(2, 100), "100.00");
    ASSERT_EQ(f.view->chart()->config().extraLines.size(), 1u);
    EXPECT_DOUBLE_EQ(f.view->chart()->config().extraLines[0].value, std::log10(1000 / 1.28));
    // The spectrum is still measured in Hz.
    EXPECT_EQ(f.repository->xRange, (spectrum::Range{0, 1000}));
    testing_support::grabWidgetToPng(*f.view, "fft_log_frequency_axis");

    EXPECT_EQ(fft::logFrequencyAxis({0, 100}, 0.5), (spectrum::Range{std::log10(0.5), 2}));
    EXPECT_FALSE(fft::logFrequencyAxis({0, 0}, 1));
    EXPECT_EQ(fft::logFrequencyPairs(std::vector<double>{-1, 1, 0, 2, 10, 3}),
              (std::vector<double>{1, 3}));
}

// A stored record with the log frequency axis and bars: each bar stands where its frequency
// lies on the axis, the axis writes its own ticks in Hz and the span line sits at its
// frequency; the log amplitude axis writes every decade as its value.
TEST(FftView, LogFrequencyBarsStandAtTheirFrequencies)
{
    ViewFixture f;
    auto object = f.record->toJson();
    object["logX"] = true;
    object["histogram"] = true;
    object["showGlobalMaximum"] = true;
    f.view->setRecord(FFTWidget::fromJson(object, f.callbacks, f.repository));
    FftCopy own;
    own.yAxisType = FftYAxisType::log;
    f.replace(own);
    f.repository->xAutoscale = true;
    f.repository->yAutoscale = false;
    f.repository->yRange = {1e-3, 10};
    f.view->resize(700, 320);
    // 0 to 1000 Hz in 10 Hz lines, the peak at 250 Hz.
    std::vector<double> pairs;
    for (int k = 0; k <= 100; ++k) {
        pairs.push_back(10.0 * k);
        pairs.push_back(k == 25 ? 5.0 : 0.002 + 0.05 * k / 100);
    }
    f.deliver(pairs);
    f.deliver(pairs);
    auto* chart = f.view->chart();
    ASSERT_TRUE(chart && chart->data());
    const auto& config = chart->config();
    EXPECT_TRUE(config.histogramPlacedByX);
    const auto layout = chart::layoutFrame(config, *chart->data(), chart->size());
    ASSERT_EQ(layout.plot, chart::PlotKind::histogram);
    ASSERT_TRUE(layout.timeStrip);
    EXPECT_FALSE(layout.binAxis);
    EXPECT_DOUBLE_EQ(layout.timeStrip->min, 1); // 10 Hz, the lowest line above 0
    EXPECT_DOUBLE_EQ(layout.timeStrip->max, 3); // 1000 Hz

    // The frequency labels: in Hz, rising, each apart from the next.
    const auto labels =
        chart::horizontalStripLabels(*layout.timeStrip, layout.bottomStripRect.size());
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels.front().text, "10.00");
    EXPECT_EQ(labels.back().text, "1000.00");
    for (std::size_t i = 1; i < labels.size(); ++i) {
        EXPECT_LT(labels[i - 1].ink.right(), labels[i].ink.left()) << labels[i].text.toStdString();
        EXPECT_LT(labels[i - 1].text.toDouble(), labels[i].text.toDouble());
    }

    // Bars narrow towards the high frequencies; the peak's bar is over 250 Hz and marked.
    const double plot = layout.plotRect.width();
    const auto place = [&](double hertz) {
        return (std::log10(hertz) - 1) / 2 * plot;
    };
    const auto& series = layout.histogram.series.front();
    const auto bars =
        chart::histogramBars(series, layout.plotRect.size(), layout.histogram.baseline,
                             layout.histogram.highlightedX, layout.histogram.placedXRange);
    ASSERT_EQ(bars.size(), 100u);
    EXPECT_GT(bars.front().rect.width(), 10 * bars.back().rect.width());
    std::size_t marked = 0;
    for (const auto& bar : bars) {
        if (!bar.highlighted)
            continue;
        ++marked;
        EXPECT_LT(bar.rect.left(), place(250));
        EXPECT_GT(bar.rect.right(), place(250));
    }
    EXPECT_EQ(marked, 1u);
    // The span line at 1000 / 1.28 Hz, well inside the plot.
    ASSERT_TRUE(layout.markers);
    ASSERT_EQ(layout.markers->lines.size(), 1u);
    EXPECT_NEAR(chart::markerPosition(layout.markers->lines[0], *layout.markers, plot),
                place(1000 / 1.28), 0.5);

    // The amplitude decades, 0.01 among them.
    const auto& amplitude = config.seriesProperties.at("id");
    std::vector<QString> decades;
    for (double tick : amplitude.ticks)
        decades.push_back(amplitude.label(tick, 60));
    EXPECT_EQ(decades, (std::vector<QString>{"1.00e-3", "0.01", "0.1", "1.0", "10.0"}));
    testing_support::grabWidgetToPng(*f.view, "fft_log_frequency_histogram");
}

TEST(FftView, LogScaleSwitchAndItsDoubleTap)
{
    ViewFixture f;
    f.repository->yAutoscale = false;
    f.repository->yRange = {0, 10};
    FftCopy own;
    own.yAxisType = FftYAxisType::log;
    f.replace(own);
    EXPECT_EQ(f.repository->yRange, (spectrum::Range{1e-7, 10.0}));
    const auto& amplitude = f.view->chart()->config().seriesProperties.at("id");
    EXPECT_EQ(amplitude.ticks.front(), -7);
    EXPECT_EQ(amplitude.ticks.back() <= 1, true);
    f.view->amplitudeDoubleTap();
    EXPECT_FALSE(f.repository->yAutoscale);
    EXPECT_EQ(f.stored, 0);
}

TEST(FftView, DoubleTapsStoreAndRestoreAutoscale)
{
    ViewFixture f;
    f.deliver({0, 1, 10, 2, 20, 5, 30, 2});
    chart::ScaleUpdateDetails zoom;
    zoom.scale = zoom.horizontalScale = zoom.verticalScale = 1.5;
    f.view->frequencyScaleUpdate(zoom);
    EXPECT_FALSE(f.repository->xAutoscale);
    EXPECT_NE(f.repository->xRange, (spectrum::Range{0, 30}));
    f.view->frequencyDoubleTap();
    EXPECT_TRUE(f.repository->xAutoscale);
    EXPECT_EQ(f.repository->xRange, (spectrum::Range{0, 30}));
    EXPECT_EQ(f.stored, 1);
    f.view->amplitudeDoubleTap();
    EXPECT_FALSE(f.repository->yAutoscale);
    f.view->amplitudeDoubleTap();
    EXPECT_TRUE(f.repository->yAutoscale);
    EXPECT_EQ(f.repository->yRange, (spectrum::Range{1, 5}));
    EXPECT_EQ(f.stored, 3);
}

TEST(FftView, InputListIdentityAndHistogramColour)
{
    ViewFixture f;
    const int before = f.initializations;
    FftCopy own;
    own.histogram = true;
    f.replace(own);
    EXPECT_EQ(f.initializations, before);
    EXPECT_EQ(f.view->chart()->config().chartType, chart::ChartType::histogram);
    f.repository->lineColor = 0xFFABCDEF;
    FftCopy list;
    list.inputSignals =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"dev/AI0"});
    f.replace(list);
    EXPECT_EQ(f.initializations, before + 1);
    // Bars on keep the chosen colour; bars off take the signal's again.
    EXPECT_EQ(f.repository->lineColor, 0xFFABCDEFu);
    FftCopy line;
    line.histogram = false;
    f.replace(line);
    EXPECT_EQ(f.repository->lineColor, 0xFF2196F3u);
}

TEST(FftView, GlobalMaximumBoxAndErrors)
{
    ViewFixture f;
    FftCopy own;
    own.showGlobalMaximum = true;
    own.globalMaximumPosition = 0;
    f.replace(own);
    f.deliver({0, 0, 1250, 4, 2500, 1});
    ASSERT_TRUE(f.view->globalMaximumBox());
    EXPECT_TRUE(f.view->globalMaximumBox()->text().startsWith("4.000000V"));
    EXPECT_EQ(f.view->chart()->config().highlightedX, 1250);
    EXPECT_EQ(f.view->globalMaximumBox()->pos(), QPoint(80, 10));

    f.catalogue[0].used = false;
    f.replace(newInputList());
    EXPECT_FALSE(f.view->chart());
    bool notActive = false;
    for (const auto* label : f.view->findChildren<QLabel*>())
        notActive |= label->text() == "Signal dev/AI0 not active!";
    EXPECT_TRUE(notActive);
    f.catalogue.clear();
    f.replace(newInputList());
    const auto errors = f.view->findChildren<QLabel*>("errorWidget");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front()->text(), "Signal dev/AI0 not found!");
}

} // namespace
