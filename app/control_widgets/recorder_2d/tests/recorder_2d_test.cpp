/*
 * Tests the 2-D recorder at three levels: the record with its JSON form and copies, the number
 * rules for blocks, ranges and gestures, and the view fed through its data channel. Records are
 * read from stored2D with single keys changed. The view tests go through startedBlockView and keep
 * hold of the repository they pass in, so the ranges they set or read are the ones the view uses.
 * The last test reads pixels from a grabbed picture and therefore depends on the bar layout and on
 * blockSignal's colour.
 */
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane/recorder_2d/recorder_2d_axes.h"
#include "quorvane/recorder_2d/recorder_2d_view.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvanem/common/json_access.h"

#include <QLabel>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace instruments;
using spectrum::kInfinity;
using spectrum::Range;

// Holds no range, autoscale flag, colour or current signal, so a test that adds none of them sees
// what the reader fills in. The id lists are JSON text inside strings, not arrays.
common::Json stored2D()
{
    return common::parseJson(R"({
        "version": 1, "id": "recorder2D_1", "signals": "[]", "state": "ControlWidgetState.editing",
        "type": "ControlWidgetType.recorder2D", "name": "Block", "showTitle": true,
        "showLegend": true, "inputSignals": "[\"dev/Spectrum0\"]"
    })");
}

TEST(Recorder2DRecord, RangesColourAndCurrentSignal)
{
    auto object = stored2D();
    // Only one end is stored, so the other keeps its unset value and the range reads as {-5,
    // -infinity}.
    object["minY"] = -5.0;
    auto repository = std::make_shared<Recorder2DRepository>(nullptr, nullptr);
    const auto recorder = Recorder2DWidget::fromJson(object, {}, repository);
    EXPECT_EQ(repository->yRange, (Range{-5.0, -kInfinity}));
    EXPECT_EQ(repository->xRange, spectrum::kUnsetRange);
    // An absent colour reads as 0x00FFFFFF, while a repository that never went through fromJson
    // starts at 0xFFFFFFFF, as checked further down.
    EXPECT_EQ(repository->lineColor, 0x00FFFFFFu);
    EXPECT_EQ(repository->currentSignal, "dev/Spectrum0");
    EXPECT_EQ(recorder->dataType(), DataType::fft);
    const auto written = recorder->toJson();
    // The text is compared and not the number, because the decimal point matters: the reader
    // refuses an integer in a range, as the maxX case below shows.
    EXPECT_EQ(common::writeJson(written["minY"]), "-5.0");
    EXPECT_EQ(common::writeJson(written["maxY"]), "10.0");
    EXPECT_EQ(common::writeJson(written["maxX"]), "100.0");
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    // The keys are gathered in the order the object yields them, so this fixes their order as well
    // as their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"version",       "id",
                                              "signals",       "state",
                                              "type",          "name",
                                              "showTitle",     "showLegend",
                                              "yAutoscale",    "inputSignals",
                                              "minY",          "maxY",
                                              "minX",          "maxX",
                                              "xAutoscale",    "lineColor",
                                              "lineThickness", "currentSignal",
                                              "xAxisTitle",    "yAxisTitle"}));
    // The defaults written for unset ends must read back as ordinary ranges and be written the
    // same way again.
    EXPECT_EQ(Recorder2DWidget::fromJson(written, {}, nullptr)->toJson(), written);
    // A measured end that is no number is written as that end's default.
    repository->yRange = {std::nan(""), kInfinity};
    EXPECT_EQ(common::writeJson(recorder->toJson()["minY"]), "0.0");
    EXPECT_EQ(common::writeJson(recorder->toJson()["maxY"]), "10.0");

    EXPECT_EQ(std::make_shared<Recorder2DRepository>(nullptr, nullptr)->lineColor, 0xFFFFFFFFu);
    auto neither = stored2D();
    // With no current signal stored and no input id to take its place, reading must fail.
    neither["inputSignals"] = "[]";
    EXPECT_THROW(Recorder2DWidget::fromJson(neither, {}, nullptr), common::JsonTypeError);
    auto integer = stored2D();
    // An integer 100 is refused although the 100.0 that toJson writes is accepted.
    integer["maxX"] = 100;
    EXPECT_THROW(Recorder2DWidget::fromJson(integer, {}, nullptr), common::JsonTypeError);
    auto newer = stored2D();
    newer["version"] = 2;
    // Caught by hand because the message is checked too; ADD_FAILURE covers the case where nothing
    // is thrown.
    try {
        Recorder2DWidget::fromJson(newer, {}, nullptr);
        ADD_FAILURE();
    } catch (const InstrumentReadError& error) {
        EXPECT_STREQ(error.what(), "Recorder2DWidget config version 2 is newer than supported 1");
    }
}

TEST(Recorder2DRecord, CopiesShareTheRepositoryAndKeepSignals)
{
    auto object = stored2D();
    object["signals"] = "[\"dev/old\"]";
    const auto recorder = Recorder2DWidget::fromJson(object, {}, nullptr);
    ControlWidgetCopy changes;
    changes.signalIds = std::vector<std::string>{"dev/new"};
    // The two-argument form returns a Recorder2DWidget, whose repository the checks below need;
    // the one-argument form returns only the base type.
    const auto copy = recorder->copyWith(changes, Recorder2DCopy{});
    const auto other = recorder->copyWith({}, Recorder2DCopy{});
    EXPECT_EQ(copy->signalIds(), std::vector<std::string>{"dev/old"});
    EXPECT_EQ(copy->recorder2DRepository(), other->recorder2DRepository());
    // Written through one copy, then read through the other copy and the original, since all three
    // hold the same repository.
    copy->recorder2DRepository()->xRange = {1.0, 2.0};
    EXPECT_EQ(other->toJson()["maxX"], 2.0);
    EXPECT_EQ(recorder->toJson()["minX"], 1.0);

    auto& repository = *recorder->recorder2DRepository();
    // Both members are filled first, so that finding them empty in the copy shows they were left
    // out.
    repository.selectedSignals.push_back({});
    repository.functionBlockId = "ignored";
    const auto copied = repository.copyWith();
    EXPECT_TRUE(copied->selectedSignals.empty());
    EXPECT_TRUE(copied->functionBlockId.empty());
    EXPECT_EQ(copied->xRange, (Range{1.0, 2.0}));
}

TEST(Recorder2DAxes, BlocksAutoscaleAndSlices)
{
    // The refused lists are, in order, a single pair, an odd count, two equal x values and a
    // falling x. The accepted one is the shortest possible block.
    EXPECT_FALSE(recorder2d::acceptsBlock(std::vector<double>{0, 1}));
    EXPECT_FALSE(recorder2d::acceptsBlock(std::vector<double>{0, 1, 1, 2, 3}));
    EXPECT_FALSE(recorder2d::acceptsBlock(std::vector<double>{1, 1, 1, 2}));
    EXPECT_FALSE(recorder2d::acceptsBlock(std::vector<double>{2, 1, 1, 2}));
    EXPECT_TRUE(recorder2d::acceptsBlock(std::vector<double>{0, 1, 1, 2}));

    Recorder2DRepository repository(nullptr, nullptr);
    // Every y is 3, so the y extents have no width and the fallback applies, while x keeps its
    // measured 0 to 2.
    recorder2d::autoscale(repository, recorder2d::extentsOf(std::vector<double>{0, 3, 1, 3, 2, 3}));
    EXPECT_EQ(repository.yRange, (Range{0.0, 10.0}));
    EXPECT_EQ(repository.xRange, (Range{0.0, 2.0}));
    const double nan = std::nan("");
    // No pair has a finite y, so the x values do not count either and both axes fall back,
    // replacing the {0, 2} from before.
    recorder2d::autoscale(repository,
                          recorder2d::extentsOf(std::vector<double>{0, nan, 1, nan, 2, nan}));
    EXPECT_EQ(repository.xRange, (Range{0.0, 100.0}));
    EXPECT_EQ(repository.yRange, (Range{0.0, 10.0}));
    // A manual range of no width falls back although autoscale is off.
    repository.xAutoscale = false;
    repository.xRange = {2.0, 2.0};
    recorder2d::autoscale(repository, recorder2d::extentsOf(std::vector<double>{0, 1, 1, 2}));
    EXPECT_EQ(repository.xRange, (Range{0.0, 100.0}));

    std::vector<double> block;
    // Eleven pairs with x from 0 to 50 in steps of 5 and y counting from 0 to 10.
    for (int i = 0; i <= 10; ++i) {
        block.push_back(5.0 * i);
        block.push_back(i);
    }
    EXPECT_EQ(spectrum::visibleSlice(block, {10, 20}), (std::vector<double>{10, 2, 15, 3, 20, 4}));
    // Neither end falls on a pair: the slice starts at 15, the first x inside, and runs on to 20,
    // the first x past 18.
    EXPECT_EQ(spectrum::visibleSlice(block, {12, 18}), (std::vector<double>{15, 3, 20, 4}));
}

TEST(Recorder2DAxes, TicksLabelsAndGestures)
{
    EXPECT_EQ(spectrum::horizontalTickCount(100), 2);
    EXPECT_EQ(spectrum::horizontalTickCount(210), 3);
    EXPECT_EQ(spectrum::horizontalTickCount(350), 5);
    EXPECT_EQ(spectrum::horizontalTickCount(500), 7);
    // The spans 0.0005, 0.05, 5 and 50 each reach a different branch of tickLabel.
    EXPECT_EQ(recorder2d::tickLabel(0.000123456, {0, 0.0005}), "1.23e-4");
    EXPECT_EQ(recorder2d::tickLabel(0.0123, {0, 0.05}), "1.2e-2");
    EXPECT_EQ(recorder2d::tickLabel(3.14159, {0, 5}), "3.14");
    EXPECT_EQ(recorder2d::tickLabel(31.4159, {0, 50}), "31.4");
    EXPECT_EQ(recorder2d::tickLabel(12.345, {0, 50}), "12.3");
    // A NaN span fails every comparison and so ends in the last branch, with one decimal.
    EXPECT_EQ(recorder2d::tickLabel(1.5, {0, std::nan("")}), "1.5");

    const recorder2d::Extents extents{0, 50, 0, 10};
    EXPECT_FALSE(recorder2d::horizontalScaleUpdate({0, 1}, extents, 1.5, 0));
    // Half the span is 2, so each end moves in by 2 * 0.5 = 1.
    EXPECT_EQ(recorder2d::horizontalScaleUpdate({0, 4}, extents, 1.5, 0), (Range{1, 3}));
    // Half the span is 15, so the ends would move out by 13.5 to -3.5 and 53.5; the extents hold
    // them at 0 and 50.
    EXPECT_EQ(recorder2d::horizontalScaleUpdate({10, 40}, extents, 0.1, 0), (Range{0, 50}));
    // One step of half a percent, whatever the distance.
    EXPECT_EQ(recorder2d::horizontalScaleUpdate({10, 30}, extents, 1, 40), (Range{9.9, 29.9}));
    // The step is 0.005 * 20 = 0.1 here as well, although the drag is 3 and not 40.
    EXPECT_EQ(recorder2d::horizontalScaleUpdate({10, 30}, extents, 1, -3), (Range{10.1, 30.1}));
    // The lower end already lies on the extents, so a drag to the right leaves the range alone.
    EXPECT_FALSE(recorder2d::horizontalScaleUpdate({0, 30}, extents, 1, 3));
    EXPECT_EQ(recorder2d::verticalScaleUpdate({0, 10}, 1.5, 0), (Range{2.5, 7.5}));
    EXPECT_FALSE(recorder2d::verticalScaleUpdate({0, 10}, 3, 0));
    // Unlike the horizontal pan, the distance counts: 0.005 * 10 * 20 = 1 is added to both ends.
    EXPECT_EQ(recorder2d::verticalScaleUpdate({0, 10}, 1, 20), (Range{1, 11}));
    EXPECT_EQ(recorder2d::resetRange(kInfinity, -kInfinity, recorder2d::kFallbackY),
              recorder2d::kFallbackY);
}

// The id must match both the input id in stored2D and the key of the delivered data, because the
// view finds its block by it. The colour is the one later expected of the line and the bars.
common::SignalInfo blockSignal()
{
    common::SignalInfo info;
    info.id = "dev/Spectrum0";
    info.name = "Spectrum0";
    info.color = 0xFF4CAF50;
    info.used = true;
    return info;
}

// A started 400 × 260 view of the stored recorder over a repository that holds
// the block signal; another signal was current before, so the line takes the
// block signal's colour.
std::unique_ptr<Recorder2DWidgetState>
startedBlockView(const std::shared_ptr<Recorder2DRepository>& repository,
                 std::function<void(ControlWidgetRecord)> changeWidgetLive)
{
    repository->selectedSignals = {blockSignal()};
    // onData draws the first signal of this list and drops all data while it is empty.
    repository->functionBlockSignals = {blockSignal()};
    ControlWidgetCallbacks callbacks;
    // Ignores both arguments and yields the block signal each time.
    callbacks.initializeWidgetFunction = [](common::InstrumentDataController&,
                                            const ControlWidget&) {
        return std::vector<common::SignalInfo>{blockSignal()};
    };
    callbacks.changeWidgetLive = std::move(changeWidgetLive);
    auto object = stored2D();
    object["currentSignal"] = "dev/previous";
    const auto record = Recorder2DWidget::fromJson(object, callbacks, repository);
    // The downcast holds because the record comes from Recorder2DWidget::fromJson. No parent is
    // passed, so the unique_ptr is the sole owner.
    std::unique_ptr<Recorder2DWidgetState> view(
        static_cast<Recorder2DWidgetState*>(createRecorder2DView(record)));
    // A fixed size keeps the grabbed picture and the width-dependent tick count repeatable.
    view->resize(400, 260);
    view->start();
    return view;
}

TEST(Recorder2DView, DrawsTheLatestAcceptedBlock)
{
    auto repository = std::make_shared<Recorder2DRepository>(nullptr, nullptr);
    int stored = 0;
    const auto view = startedBlockView(repository, [&](ControlWidgetRecord) { ++stored; });
    EXPECT_EQ(repository->lineColor, 0xFF4CAF50u);
    ASSERT_TRUE(view->chart());
    EXPECT_EQ(view->chart()->config().chartType, chart::ChartType::histogram);

    // A double tap before any block gives finite fallbacks.
    view->verticalDoubleTap();
    view->horizontalDoubleTap();
    EXPECT_EQ(repository->yRange, recorder2d::kFallbackY);
    EXPECT_EQ(repository->xRange, recorder2d::kFallbackX);
    // Each double tap stores the record once, and starting the view stored nothing.
    EXPECT_EQ(stored, 2);

    std::vector<chart::ChartData> sent;
    // Connected after the start, so the list holds only what the deliveries below cause.
    QObject::connect(view->chartController(), &chart::ChartDataController::dataAdded,
                     [&](chart::ChartData data) { sent.push_back(data); });
    const auto deliver = [&](std::vector<double> pairs) {
        // The list refers to the vector's values and also carries the pointer that keeps them
        // alive, so both must come from the same vector.
        auto owner = std::make_shared<std::vector<double>>(std::move(pairs));
        common::LiveData data;
        data.insert_or_assign("dev/Spectrum0", common::PairList{*owner, owner});
        view->dataChannel().add(data);
    };
    deliver({0, 1, 10, 5, 20, 3});
    EXPECT_EQ(view->packetBuffer(), (std::vector<double>{0, 1, 10, 5, 20, 3}));
    EXPECT_EQ(repository->xRange, (Range{0, 20}));
    EXPECT_EQ(repository->yRange, (Range{1, 5}));
    ASSERT_EQ(sent.size(), 1u);
    // The first two x values are equal, so the block is refused and the buffer keeps its six
    // values instead of shrinking to four.
    deliver({0, 1, 0, 2});
    EXPECT_EQ(view->packetBuffer().size(), 6u);
    // A visible part of one pair is not sent.
    repository->xAutoscale = false;
    // With autoscale on, the next block would set 0 to 20 again. From 20 upward only the pair at x
    // = 20 is left, two values where more than three are needed.
    repository->xRange = {20, 30};
    deliver({0, 1, 10, 5, 20, 3});
    EXPECT_EQ(sent.size(), 1u);
    // The tick count follows the width of the chart's parent, not the 400 given to the whole view.
    const int width = view->chart()->parentWidget()->width();
    EXPECT_EQ(view->chart()->config().xAxisProperties.divisions,
              spectrum::horizontalTickCount(width));
}

TEST(Recorder2DView, BarsBelowZeroRiseFromTheBottomEdge)
{
    auto repository = std::make_shared<Recorder2DRepository>(nullptr, nullptr);
    const auto view = startedBlockView(repository, [](ControlWidgetRecord) {});

    // A level block in dB: -60 at the ends up to the peak -59 in the middle.
    auto owner = std::make_shared<std::vector<double>>(
        std::vector<double>{0, -60, 1, -59.75, 2, -59.5, 3, -59, 4, -59.5, 5, -59.75, 6, -60});
    common::LiveData data;
    data.insert_or_assign("dev/Spectrum0", common::PairList{*owner, owner});
    view->dataChannel().add(data);
    // The two end values lie exactly on the lower limit, which is why the loop below leaves out
    // bins 0 and 6.
    EXPECT_EQ(repository->yRange, (Range{-60, -59}));

    const QImage picture = testing_support::grabWidget(*view);
    testing_support::savePng(picture, "recorder_2d_bars_below_zero");
    auto* plot = view->chart()->findChild<QWidget*>(QStringLiteral("plot"));
    ASSERT_TRUE(plot);
    ASSERT_FALSE(plot->isHidden());
    // The picture covers the whole view, so the plot's position is translated into the view's
    // coordinates.
    const QRect area(plot->mapTo(view.get(), QPoint(0, 0)), plot->size());
    const QColor bar(QRgb(0xFF4CAF50));
    // Samples the middle of one of seven equal bins: bin 3 lies at 3.5 / 7, half the width.
    // fromTop runs from 0 at the top edge to 1 at the bottom, and the colour must match exactly.
    const auto isBar = [&](double bin, double fromTop) {
        const int x = area.left() + static_cast<int>(area.width() * (bin + 0.5) / 7);
        const int y = area.top() + static_cast<int>(area.height() * fromTop);
        return picture.pixelColor(x, y) == bar;
    };
    // Every raised bin touches the bottom edge; only the peak reaches the top.
    for (int bin = 1; bin <= 5; ++bin)
        EXPECT_TRUE(isBar(bin, 0.95)) << "bin " << bin << " leaves the bottom empty";
    EXPECT_TRUE(isBar(3, 0.05)) << "the peak does not reach the top";
    // Bin 1 holds -59.75, a quarter of the way up, so its upper part must stay empty.
    EXPECT_FALSE(isBar(1, 0.05)) << "a low bin hangs from the top";
    // Bin 2 holds -59.5, half the height: empty at 0.3 from the top and filled at 0.7.
    EXPECT_FALSE(isBar(2, 0.3));
    EXPECT_TRUE(isBar(2, 0.7));
}

} // namespace
