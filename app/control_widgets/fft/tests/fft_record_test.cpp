#include "quorvane/fft/fft_widget.h"
#include "quorvanem/common/json_access.h"

#include <gtest/gtest.h>

namespace {

using namespace instruments;
using spectrum::kInfinity;

common::Json storedFft()
{
    return common::parseJson(R"({
        "version": 1, "id": "fft_1", "signals": "[]", "state": "ControlWidgetState.viewing",
        "type": "ControlWidgetType.fft", "name": "Spectrum", "showTitle": true,
        "showLegend": false, "logX": true, "histogram": false, "numberOfLines": 2048,
        "inputSignals": "[\"dev/AI0\",\"dev/AI1\"]", "showGlobalMaximum": true
    })");
}

TEST(FftRecord, AbsentKeysAndTheirDefaults)
{
    auto repository = std::make_shared<FftWidgetRepository>(nullptr, nullptr, nullptr);
    const auto fft = FFTWidget::fromJson(storedFft(), {}, repository);
    EXPECT_EQ(fft->fftWidgetRepository(), repository);
    EXPECT_EQ(repository->yRange, std::make_pair(kInfinity, -kInfinity));
    EXPECT_EQ(repository->xRange, std::make_pair(kInfinity, -kInfinity));
    EXPECT_EQ(repository->lineColor, 0x00FFFFFFu);
    EXPECT_EQ(repository->currentSignal, "dev/AI0");
    EXPECT_TRUE(repository->yAutoscale);
    const auto& fields = fft->fields();
    EXPECT_EQ(fields.yAxisType, FftYAxisType::lin);
    EXPECT_EQ(fields.maxValue, 10.0);
    EXPECT_EQ(fields.globalMaximumPosition, 1);
    EXPECT_TRUE(fields.showFrequencySpan);
    EXPECT_EQ(fields.yAxisTextDisplay, YAxisTextDisplay::full);
    EXPECT_EQ(fft->dataType(), DataType::fft);

    // Unset ranges are written as the defaults and read back as set ones.
    const auto written = fft->toJson();
    EXPECT_EQ(common::writeJson(written["minY"]), "0.0");
    EXPECT_EQ(common::writeJson(written["maxY"]), "10.0");
    EXPECT_EQ(common::writeJson(written["minX"]), "0.0");
    EXPECT_EQ(common::writeJson(written["maxX"]), "100.0");
    auto back = std::make_shared<FftWidgetRepository>(nullptr, nullptr, nullptr);
    FFTWidget::fromJson(written, {}, back);
    EXPECT_EQ(back->yRange, std::make_pair(0.0, 10.0));
    EXPECT_EQ(back->xRange, std::make_pair(0.0, 100.0));
    EXPECT_EQ(FFTWidget::fromJson(written, {}, nullptr)->toJson(), written);

    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version",
                                              "id",
                                              "signals",
                                              "state",
                                              "type",
                                              "name",
                                              "showTitle",
                                              "showLegend",
                                              "logX",
                                              "yAxisType",
                                              "histogram",
                                              "yAutoscale",
                                              "maxValue",
                                              "numberOfLines",
                                              "inputSignals",
                                              "showGlobalMaximum",
                                              "globalMaximumPosition",
                                              "showFrequencySpan",
                                              "minY",
                                              "maxY",
                                              "minX",
                                              "maxX",
                                              "xAutoscale",
                                              "lineColor",
                                              "lineThickness",
                                              "currentSignal",
                                              "yAxisTextDisplay",
                                              "physicalRefPoint",
                                              "dbRefPoint"}));
}

TEST(FftRecord, YAxisTypeTextsAndReferencePointsStored)
{
    const std::vector<std::pair<FftYAxisType, const char*>> texts{
        {FftYAxisType::lin, "linear"},     {FftYAxisType::log, "log"},
        {FftYAxisType::sound, "sound dB"}, {FftYAxisType::ref, "Ref. dB"},
        {FftYAxisType::zero, "0 dB"},      {FftYAxisType::undefined, "undefined"}};
    for (const auto& [type, text] : texts) {
        EXPECT_EQ(fftYAxisTypeText(type), text);
        auto object = storedFft();
        object["yAxisType"] = text;
        const auto fft = FFTWidget::fromJson(object, {}, nullptr);
        EXPECT_EQ(fft->fields().yAxisType, type) << text;
        EXPECT_EQ(fft->toJson()["yAxisType"], text);
    }
    EXPECT_EQ(getYAxisTypeFromString("Linear"), FftYAxisType::undefined);
    EXPECT_EQ(fftYAxisTypeDiagnostic(FftYAxisType::ref), "FftYAxisType.ref");

    FftCopy own;
    own.dbRefPoint = 20;
    own.physicalRefPoint = 5;
    const auto edited = FFTWidget::fromJson(storedFft(), {}, nullptr)->copyWith({}, own);
    EXPECT_EQ(edited->fields().dbRefPoint, 20);
    const auto written = edited->toJson();
    EXPECT_EQ(common::writeJson(written["physicalRefPoint"]), "5.0");
    EXPECT_EQ(common::writeJson(written["dbRefPoint"]), "20.0");
    const auto loaded = FFTWidget::fromJson(written, {}, nullptr);
    EXPECT_EQ(loaded->fields().dbRefPoint, 20);
    EXPECT_EQ(loaded->fields().physicalRefPoint, 5);

    // Records stored without the reference point read the neutral one.
    const auto old = FFTWidget::fromJson(storedFft(), {}, nullptr);
    EXPECT_EQ(old->fields().dbRefPoint, 0);
    EXPECT_EQ(old->fields().physicalRefPoint, 1);
    auto integers = storedFft();
    integers["physicalRefPoint"] = 2;
    integers["dbRefPoint"] = -6;
    const auto fromIntegers = FFTWidget::fromJson(integers, {}, nullptr);
    EXPECT_EQ(fromIntegers->fields().physicalRefPoint, 2);
    EXPECT_EQ(fromIntegers->fields().dbRefPoint, -6);
}

TEST(FftRecord, RefusedRecords)
{
    const std::vector<std::pair<const char*, common::Json>> mistyped{{"minY", 0},
                                                                     {"maxValue", 10},
                                                                     {"numberOfLines", "1024"},
                                                                     {"histogram", 1},
                                                                     {"inputSignals", "[1]"}};
    for (const auto& [key, value] : mistyped) {
        auto object = storedFft();
        object[key] = value;
        EXPECT_THROW(FFTWidget::fromJson(object, {}, nullptr), common::JsonTypeError) << key;
    }
    auto state = storedFft();
    state["state"] = "viewing";
    EXPECT_THROW(FFTWidget::fromJson(state, {}, nullptr), InstrumentReadError);
    auto newer = storedFft();
    newer["version"] = 3;
    try {
        FFTWidget::fromJson(newer, {}, nullptr);
        ADD_FAILURE();
    } catch (const InstrumentReadError& error) {
        EXPECT_STREQ(error.what(), "FFTWidget config version 3 is newer than supported 1");
    }
}

TEST(FftRecord, CopyKeepsSignalsLogXMaxValueAndSharesTheList)
{
    auto object = storedFft();
    object["signals"] = "[\"dev/old\"]";
    object["maxValue"] = 3.5;
    const auto fft = FFTWidget::fromJson(object, {}, nullptr);
    ControlWidgetCopy changes;
    changes.signalIds = std::vector<std::string>{"dev/new"};
    changes.name = "Other";
    const auto copy = fft->copyWith(changes, FftCopy{});
    EXPECT_EQ(copy->signalIds(), std::vector<std::string>{"dev/old"});
    EXPECT_TRUE(copy->fields().logX);
    EXPECT_EQ(copy->fields().maxValue, 3.5);
    EXPECT_EQ(copy->name(), "Other");
    EXPECT_EQ(copy->fields().inputSignals, fft->fields().inputSignals);
    EXPECT_EQ(copy->fftWidgetRepository(), fft->fftWidgetRepository());

    FftCopy own;
    own.inputSignals = std::make_shared<const std::vector<std::string>>(fft->inputSignals());
    const auto renewed = fft->copyWith({}, own);
    EXPECT_EQ(renewed->inputSignals(), fft->inputSignals());
    EXPECT_NE(renewed->fields().inputSignals, fft->fields().inputSignals);
}

TEST(FftRepository, LineCountSetterAndCopies)
{
    std::vector<std::pair<std::string, std::int64_t>> writes;
    FftWidgetRepository repository(nullptr, nullptr, [&](const std::string& id, std::int64_t n) {
        writes.emplace_back(id, n);
    });
    repository.setNumberOfLines(2048);
    EXPECT_EQ(repository.numberOfLines(), 1024);
    EXPECT_TRUE(writes.empty());
    repository.functionBlockId = "/local/FB/fft_1";
    repository.setNumberOfLines(1024);
    EXPECT_TRUE(writes.empty());
    repository.setNumberOfLines(2048);
    EXPECT_EQ(repository.numberOfLines(), 2048);
    ASSERT_EQ(writes.size(), 1u);
    writes.clear();

    repository.selectedSignals.push_back({});
    repository.yRange = {1, 2};
    repository.currentSignal = "dev/AI0";
    repository.functionBlockAddedByApp = true;
    const auto plain = repository.copyWith();
    EXPECT_EQ(plain->numberOfLines(), 1024);
    EXPECT_TRUE(plain->functionBlockId.empty());
    EXPECT_FALSE(plain->functionBlockAddedByApp);
    EXPECT_TRUE(plain->selectedSignals.empty());
    EXPECT_EQ(plain->yRange, std::make_pair(1.0, 2.0));
    EXPECT_EQ(plain->currentSignal, "dev/AI0");
    EXPECT_TRUE(writes.empty());

    const auto withBlock = repository.copyWith("/local/FB/fft_2", std::nullopt, true);
    EXPECT_EQ(withBlock->numberOfLines(), 2048);
    EXPECT_TRUE(withBlock->functionBlockAddedByApp);
    EXPECT_EQ(writes,
              (std::vector<std::pair<std::string, std::int64_t>>{{"/local/FB/fft_2", 2048}}));

    repository.clearSignals();
    EXPECT_TRUE(repository.selectedSignals.empty());
    EXPECT_EQ(repository.functionBlockId, "/local/FB/fft_1");
}

TEST(FftRepository, PowersOfTwo)
{
    const std::vector<std::pair<std::int64_t, bool>> cases{{1, true},
                                                           {2, true},
                                                           {1024, true},
                                                           {std::int64_t(1) << 29, true},
                                                           {std::int64_t(1) << 31, true},
                                                           {0, false},
                                                           {1000, false},
                                                           {-2, false}};
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(FftWidgetRepository::isPowerOfTwo(n), expected) << n;
}

} // namespace
