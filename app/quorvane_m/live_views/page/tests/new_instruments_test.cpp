// The instruments the add-instrument sheet makes: each kind's stored form
// against a fixture (ids masked), the rules that pick the meters' scales,
// the FFT's maximum and the vector scope's slots.

#include "quorvane/fft/fft_widget.h"
#include "quorvane/map/map_widget.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder/recorder_repository.h"
#include "quorvane/vector_scope/vector_scope_widget.h"
#include "quorvane_m/live_views/new_instruments.h"
#include "views_bench.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace live_views {
namespace {

common::SignalInfo signal(const std::string& id, double min, double max, std::uint32_t color,
                          std::vector<std::string> tags = {})
{
    common::SignalInfo info;
    info.id = id;
    info.name = id.substr(id.rfind('/') + 1);
    info.min = min;
    info.max = max;
    info.color = color;
    info.unit = "V";
    info.used = true;
    info.active = true;
    info.tags = std::move(tags);
    return info;
}

const common::SignalInfo kAi0 = signal("Dev/QV-1001/IO/AI/AI0/Sig/AI0", -10.0, 10.0, 0xFFF47171);
const common::SignalInfo kAi1 = signal("Dev/QV-1001/IO/AI/AI1/Sig/AI1", 5.0, 5.0, 0xFF74FB9B);

// The stored form with the instrument's own id masked.
std::string masked(const instruments::ControlWidgetRecord& widget, const std::string& prefix)
{
    EXPECT_TRUE(widget->id().starts_with(prefix)) << widget->id();
    auto json = widget->toJson();
    json["id"] = "<id>";
    return common::writeJson(json);
}

std::string fixture(const QString& name)
{
    QFile file(QStringLiteral(LIVE_PAGE_TEST_DATA "/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return "<missing fixture " + name.toStdString() + ">";
    return QString::fromUtf8(file.readAll()).trimmed().toStdString();
}

class NewInstruments : public ::testing::Test
{
protected:
    testing::ViewsBench bench;
    ViewDeserializationDeps deps = bench.deps();
    connection::OpenDAQDevice device = bench.device("QV-1001", "control_layouts_test");
};

TEST_F(NewInstruments, EachKindsStoredFormMatchesItsFixture)
{
    const std::vector<common::SignalInfo> two{kAi0, kAi1};
    EXPECT_EQ(masked(newDigitalMeter(deps, 0, two), "digital_meter_"), fixture("digital_meter"));
    EXPECT_EQ(masked(newAnalogMeter(deps, 0, {kAi0}), "analog_meter_"), fixture("analog_meter"));
    EXPECT_EQ(masked(newBar(deps, 0, {kAi0}), "bar_"), fixture("bar"));
    EXPECT_EQ(masked(newLed(deps, 0, two), "led_"), fixture("led"));
    EXPECT_EQ(masked(newRecorder(deps, 0, two, two), "recorder_"), fixture("recorder"));
    EXPECT_EQ(masked(newFft(deps, 0, {kAi0}), "fft_"), fixture("fft"));
    const auto spectrum = signal("Dev/QV-1001/FB/fft/Sig/Spectrum", 0.0, 1.0, 0xFFBB7DE8);
    EXPECT_EQ(masked(newRecorder2D(deps, 0, {spectrum}), "recorder2d_"), fixture("recorder2d"));
    EXPECT_EQ(masked(newButton(deps, 0, device), "button_"), fixture("button"));
    EXPECT_EQ(masked(newImage(deps, 0, QStringLiteral("/pictures/plant.png")), "image_"),
              fixture("image"));
    property_picker::PropertyPickerResult pick;
    pick.binding = {instruments::PropertyBindingKind::property, "/quorvanem/Dev/QV-1001/IO/AI/AI0",
                    "Gain"};
    pick.value = 2.5;
    pick.label = QStringLiteral("AI0 / Gain");
    pick.componentName = QStringLiteral("AI0");
    pick.valueType = QStringLiteral("float");
    EXPECT_EQ(masked(newGeneralProperty(deps, 0, pick, device), "generalProperty_"),
              fixture("general_property"));
    const std::vector<common::SignalInfo> gps{
        signal("Dev/QV-1001/IO/GPS1/Sig/NavigationLatitude", -90, 90, 0xFFFFF18F),
        signal("Dev/QV-1001/IO/GPS1/Sig/NavigationLongitude", -180, 180, 0xFF6CD9EF)};
    EXPECT_EQ(masked(newMap(deps, 0, gps), "map_"), fixture("map"));
}

TEST_F(NewInstruments, TwoInARowGetDifferentIdsWithOnePrefix)
{
    const auto first = newDigitalMeter(deps, 0, {kAi0});
    const auto second = newDigitalMeter(deps, 0, {kAi0});
    EXPECT_NE(first->id(), second->id());
    const QRegularExpression v1(QStringLiteral(
        "^digital_meter_[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(v1.match(QString::fromStdString(first->id())).hasMatch()) << first->id();
    EXPECT_EQ(first->state(), instruments::ControlWidgetState::editing);
}

struct RangeCase
{
    double min;
    double max;
    MeterRange range;
};

class MeterRanges : public ::testing::TestWithParam<RangeCase>
{};

TEST_P(MeterRanges, FromTheSignal)
{
    EXPECT_EQ(meterRangeOf(signal("s", GetParam().min, GetParam().max, 0)), GetParam().range);
}

INSTANTIATE_TEST_SUITE_P(Signals, MeterRanges,
                         ::testing::Values(RangeCase{0, 100, {0, 100, 75, 25}},
                                           RangeCase{3, 3, {2, 4, 3.5, 2.5}},
                                           RangeCase{-10, 10, {-10, 10, 5, -5}}));

TEST(FftMaximum, IsTheLargerEnd)
{
    EXPECT_EQ(fftMaxValueOf(signal("s", -200, 50, 0)), 200.0);
    EXPECT_EQ(fftMaxValueOf(signal("s", -1, 3, 0)), 3.0);
}

TEST_F(NewInstruments, ARecorderHasOneFixedAxisPerSignal)
{
    const std::vector<common::SignalInfo> four{kAi0, kAi1,
                                               signal("Dev/QV-1001/IO/AI/AI2/Sig/AI2", 0, 1, 1),
                                               signal("Dev/QV-1001/IO/AI/AI3/Sig/AI3", 0, 2, 2)};
    const auto recorder =
        std::dynamic_pointer_cast<const instruments::Recorder>(newRecorder(deps, 2, four, four));
    ASSERT_TRUE(recorder);
    const auto& axes = recorder->recorderRepository()->yAxisProperties;
    ASSERT_EQ(axes.size(), 4u);
    const auto& equalEnds = axes.at(kAi1.id);
    EXPECT_EQ(equalEnds->limits, (std::pair<double, double>{4.0, 6.0}));
    EXPECT_FALSE(equalEnds->autoscale);
    EXPECT_EQ(equalEnds->name, "AI1");
    EXPECT_EQ(recorder->recorderRepository()->knownSignals.size(), 4u);
    EXPECT_EQ(recorder->recorderRepository()->displayWindow, 10000000);
}

struct ScopeCase
{
    std::size_t count;
    bool made;
    int phases;
    bool frequency;
};

class VectorScopeCounts : public ::testing::TestWithParam<ScopeCase>
{};

TEST_P(VectorScopeCounts, MakeOrNot)
{
    testing::ViewsBench bench;
    std::vector<common::SignalInfo> chosen;
    for (std::size_t i = 0; i < GetParam().count; ++i)
        chosen.push_back(signal("Dev/QV-1001/PA/Sig/S" + std::to_string(i), 0, 1, 0));
    const auto scope = std::dynamic_pointer_cast<const instruments::VectorScopeWidget>(
        newVectorScope(bench.deps(), 0, chosen));
    ASSERT_EQ(scope != nullptr, GetParam().made);
    if (!scope)
        return;
    EXPECT_EQ(scope->fields().phaseCount, GetParam().phases);
    EXPECT_EQ(scope->fields().showFrequencyInfo, GetParam().frequency);
    EXPECT_EQ(scope->signalIds().size(), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, VectorScopeCounts,
    ::testing::Values(ScopeCase{3, true, 1, false}, ScopeCase{4, true, 1, true},
                      ScopeCase{5, false, 0, false}, ScopeCase{11, true, 3, false},
                      ScopeCase{12, true, 3, true}, ScopeCase{2, false, 0, false}));

TEST_F(NewInstruments, AVectorScopeTakesItsSignalsInSlotOrder)
{
    const auto tagged = [](const std::string& id, const std::string& name) {
        return signal(id, 0, 1, 0, {"VectorScope", "DisplayName:" + name, "Phase:1"});
    };
    const std::vector<common::SignalInfo> chosen{tagged("Dev/x/Sig/phi1", "phi_1"),
                                                 tagged("Dev/x/Sig/U1", "U_H1_1"),
                                                 tagged("Dev/x/Sig/I1", "I_H1_1")};
    const auto scope = newVectorScope(deps, 0, chosen);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->signalIds(),
              (std::vector<std::string>{"Dev/x/Sig/U1", "Dev/x/Sig/I1", "Dev/x/Sig/phi1"}));
}

TEST_F(NewInstruments, AMapHoldsItsGroupOnce)
{
    const std::vector<common::SignalInfo> gps{
        signal("Dev/QV-1001/IO/GPS1/Sig/NavigationLatitude", -90, 90, 0xFFFFF18F),
        signal("Dev/QV-1001/IO/GPS1/Sig/NavigationLongitude", -180, 180, 0xFF6CD9EF),
        signal("Dev/QV-1001/IO/GPS1/Sig/NavigationAltitude", 0, 9000, 0xFF6CD9EF)};
    const auto made = std::dynamic_pointer_cast<const map::MapWidget>(newMap(deps, 0, gps));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->signalIds().size(), 3u);
    ASSERT_EQ(made->colors().size(), 1u);
    EXPECT_EQ(made->colors().at("GPS1"), 0xFFFFF18Fu);
    ASSERT_EQ(made->showPaths().size(), 1u);
    ASSERT_EQ(made->lineThickness().size(), 1u);
    EXPECT_EQ(made->lineThickness().at("GPS1"), 1);
}

} // namespace
} // namespace live_views
