/*
 * Drives the callbacks of the settings panels and checks what each report does to the widget being
 * previewed. A test wraps a widget record in a session, asks for the values of its kind, calls the
 * callbacks in them and then reads the session's preview. Some reports show up as changed fields
 * of the preview, while others write into a repository or axis object behind it and leave the
 * preview object in place. The tests tell the two apart by comparing preview pointers and by the
 * session's rebuild count. Widgets are built by helpers in settings_test, and the FFT ones also
 * record calls made to a device.
 */
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/widget_settings/panel_bundles.h"
#include "settings_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace instruments;
using settings_test::signalInfo;
using widget_settings::PreviewSession;

// A session over a record and the values of its kind's bundle.
template <typename Values>
struct Bundle
{
    // The catalogue is handed on as a plain pointer, so a test that gives one declares it before
    // the bundle and it outlives the session.
    explicit Bundle(ControlWidgetRecord record,
                    signals_feature::SignalsRepository* catalogue = nullptr)
        : session(std::make_shared<PreviewSession>(std::move(record), catalogue))
    {}

    // Asks for a new bundle on every call, so starting values are those of the moment. Values must
    // match the kind of the record: std::get throws when the bundle holds another type.
    Values values()
    {
        const auto bundle = widget_settings::panelValuesFor(session);
        EXPECT_TRUE(bundle);
        return std::get<Values>(*bundle);
    }
    // The cast throws when the preview is not a Record. The reference points into an object the
    // session holds, so take it again after a report that may replace the preview, or keep
    // session->preview() to hold the old object alive.
    template <typename Record>
    const Record& preview() const
    {
        return dynamic_cast<const Record&>(*session->preview());
    }

    // Open to the tests, which need the preview pointer itself and the rebuild count as well as
    // the typed view.
    widget_settings::PreviewSessionRef session;
};

TEST(PanelBundlesTest, LedReportsCopyTheirFieldIntoThePreview)
{
    Bundle<widget_settings::LedSettingsValues> led(settings_test::led({"d/A"}));
    auto values = led.values();
    EXPECT_EQ(values.color, 0xFF4CAF50u);
    EXPECT_EQ(values.timeoutInMs, 500);
    // All ten reports go through one bundle taken before the first of them. Each must start from
    // the preview left by the one before; starting from the record as it was when the bundle was
    // made would leave only the last change standing.
    values.onTimeoutInMsChanged(900);
    values.onResetTypeChanged(gauges::AlertReset::automatic);
    values.onColorChanged(0xFF010203);
    values.onEnableLowerLimitChanged(true);
    values.onEnableUpperLimitChanged(true);
    values.onLowerLimitChanged(-3.5);
    values.onLowerLimitColorChanged(0xFF000001);
    values.onUpperLimitChanged(7.25);
    values.onUpperLimitColorChanged(0xFF000002);
    values.onEnableSoundAlertChanged(true);
    const auto& result = led.preview<Led>();
    EXPECT_EQ(result.timeoutInMs(), 900);
    EXPECT_EQ(result.resetType(), gauges::AlertReset::automatic);
    EXPECT_EQ(result.color(), 0xFF010203u);
    EXPECT_TRUE(result.limits().enableLowerLimit);
    EXPECT_TRUE(result.limits().enableUpperLimit);
    EXPECT_EQ(result.limits().lowerLimit, -3.5);
    EXPECT_EQ(result.limits().lowerLimitColor, 0xFF000001u);
    EXPECT_EQ(result.limits().upperLimit, 7.25);
    EXPECT_EQ(result.limits().upperLimitColor, 0xFF000002u);
    EXPECT_TRUE(result.enableSoundAlert());
    // Ten reports give ten rebuilds, one each, with nothing gathered up or skipped.
    EXPECT_EQ(led.session->rebuildCount(), 10);
    // The callbacks of an old bundle act on the current preview.
    EXPECT_EQ(result.signalIds(), std::vector<std::string>{"d/A"});
}

TEST(PanelBundlesTest, BarAndMetersCopyTheirFields)
{
    Bundle<widget_settings::BarSettingsValues> bar(settings_test::bar({"d/A"}));
    auto barValues = bar.values();
    barValues.onMinValueChanged(-10);
    barValues.onMaxValueChanged(20);
    barValues.onBarColorChanged(0xFF123456);
    barValues.onAxisChanged(Qt::Horizontal);
    // The limit sits in the nested limits() value, so this report has to change one member there
    // and not a field of the bar itself.
    barValues.onUpperLimitChanged(15);
    EXPECT_EQ(bar.preview<Bar>().minValue(), -10);
    EXPECT_EQ(bar.preview<Bar>().maxValue(), 20);
    EXPECT_EQ(bar.preview<Bar>().barColor(), 0xFF123456u);
    EXPECT_EQ(bar.preview<Bar>().axis(), Qt::Horizontal);
    EXPECT_EQ(bar.preview<Bar>().limits().upperLimit, 15);

    Bundle<widget_settings::AnalogMeterSettingsValues> analog(settings_test::analogMeter({"d/A"}));
    auto analogValues = analog.values();
    analogValues.onResolutionChanged(4);
    analogValues.onDataTypeChanged(common::DataType::rms);
    // Windows are in microseconds: 2000000 is two seconds, and the 100000 used for the digital
    // meter below is a tenth of a second.
    analogValues.onDisplayWindowChanged(2000000);
    analogValues.onMaxValueChanged(50);
    EXPECT_EQ(analog.preview<AnalogMeter>().resolution(), 4);
    EXPECT_EQ(analog.preview<AnalogMeter>().dataType(), common::DataType::rms);
    EXPECT_EQ(analog.preview<AnalogMeter>().displayWindowInMicroseconds(), 2000000);
    EXPECT_EQ(analog.preview<AnalogMeter>().maxValue(), 50);

    Bundle<widget_settings::DigitalMeterSettingsValues> digital(
        settings_test::digitalMeter({"d/A"}));
    auto digitalValues = digital.values();
    digitalValues.onTextColorChanged(0xFF00FF00);
    // Zero is a real resolution here and must arrive as 0, not be taken for a value that was not
    // set.
    digitalValues.onResolutionChanged(0);
    digitalValues.onDataTypeChanged(common::DataType::max);
    digitalValues.onDisplayWindowChanged(100000);
    digitalValues.onLowerLimitChanged(1.5);
    EXPECT_EQ(digital.preview<DigitalMeter>().textColor(), 0xFF00FF00u);
    EXPECT_EQ(digital.preview<DigitalMeter>().resolution(), 0);
    EXPECT_EQ(digital.preview<DigitalMeter>().dataType(), common::DataType::max);
    EXPECT_EQ(digital.preview<DigitalMeter>().displayWindowInMicroseconds(), 100000);
    EXPECT_EQ(digital.preview<DigitalMeter>().limits().lowerLimit, 1.5);
}

TEST(PanelBundlesTest, RecorderAxisReportsChangeTheSharedRecordsAndOnlyRebuild)
{
    // Kept by the test so that both sides can be watched: the preview made from it has a
    // repository of its own, yet the axis objects inside are the same ones.
    const auto edited = settings_test::recorder({"d/A", "d/B"});
    Bundle<widget_settings::RecorderSettingsValues> recorder(widget_settings::makePreview(*edited));
    auto values = recorder.values();
    // Holding the pointer allows the identity checks below and keeps this first preview alive for
    // the repository comparison further down, even after the session has moved on to another.
    const auto before = recorder.session->preview();
    const auto axisA = edited->recorderRepository()->yAxisProperties.at("d/A");
    // Compares pointers, so the bundle must hand out the shared axis itself and not an equal copy.
    EXPECT_EQ(values.yAxisProperties.at("d/A"), axisA);

    values.onAutoscaleChanged("d/A", false);
    values.onLowerLimitChanged("d/A", -4);
    values.onUpperLimitChanged("d/A", 6);
    // The axis stores a whole number and the fraction is cut off, not rounded: 3.9 becomes 3.
    values.onLineThicknessChanged("d/A", 3.9);
    values.onAxisColorChanged("d/A", 0xFF0000FF);
    // Reports on axes leave the preview object as it was.
    EXPECT_EQ(recorder.session->preview(), before);
    EXPECT_EQ(recorder.session->rebuildCount(), 5);
    // The edited recorder holds the same axis: it sees the change at once.
    EXPECT_FALSE(axisA->autoscale);
    // Each limit report sets one half of the pair and leaves the other: -4 goes in first, then 6.
    EXPECT_EQ(axisA->limits, (std::pair{-4.0, 6.0}));
    EXPECT_EQ(axisA->lineThickness, 3);

    // The text display neither rebuilds nor replaces.
    values.onAxisTextDisplayChanged("d/A", "baseline");
    // Text display reports name the single axis "singleYAxis", while the autoscale and limit
    // reports below name it "YAxis". The two keys are not the same and must both keep working.
    values.onAxisTextDisplayChanged("singleYAxis", "baseline");
    EXPECT_EQ(axisA->yAxisTextDisplay, YAxisTextDisplay::baseline);
    EXPECT_EQ(edited->recorderRepository()->singleYAxisProperties->yAxisTextDisplay,
              YAxisTextDisplay::baseline);
    // A word that is not a known display name gives full, replacing the baseline set just above
    // instead of leaving it.
    values.onAxisTextDisplayChanged("d/A", "anything");
    EXPECT_EQ(axisA->yAxisTextDisplay, YAxisTextDisplay::full);
    // Still the five from the axis reports, although three text display reports have come since.
    EXPECT_EQ(recorder.session->rebuildCount(), 5);

    // The single axis by its name.
    values.onAutoscaleChanged("YAxis", false);
    values.onUpperLimitChanged("YAxis", 42);
    EXPECT_FALSE(edited->recorderRepository()->singleYAxisProperties->autoscale);
    EXPECT_EQ(edited->recorderRepository()->singleYAxisProperties->limits.second, 42);

    // The window is kept in two places, on the recorder and in its repository, and one report must
    // bring both to 3000000.
    values.onDisplayWindowChanged(3000000);
    const auto& windowed = recorder.preview<Recorder>();
    EXPECT_EQ(windowed.displayWindowInMicroseconds(), 3000000);
    EXPECT_EQ(windowed.recorderRepository()->displayWindow, 3000000);
    // The preview keeps its one repository, which is not the edited one's.
    EXPECT_EQ(windowed.recorderRepository().get(),
              dynamic_cast<const Recorder&>(*before).recorderRepository().get());
    // Unlike the axes, the window is not shared: the edited recorder stays at ten seconds while
    // the preview shows three.
    EXPECT_EQ(edited->recorderRepository()->displayWindow, 10000000);
    values.onAutoResolutionChanged(false);
    values.onResolutionChanged(3);
    EXPECT_FALSE(recorder.preview<Recorder>().autoResolution());
    EXPECT_EQ(recorder.preview<Recorder>().resolution(), 3);
}

TEST(PanelBundlesTest, AGlobalThicknessTruncatesPerAxisAndKeepsTheNumberOnTheRecorder)
{
    Bundle<widget_settings::RecorderSettingsValues> recorder(
        widget_settings::makePreview(*settings_test::recorder({"d/A", "d/B"})));
    // The key "global" stands for all per-signal axes. Each axis gets the cut value 2, while the
    // recorder keeps 2.7 as it was entered.
    recorder.values().onLineThicknessChanged("global", 2.7);
    const auto& result = recorder.preview<Recorder>();
    EXPECT_EQ(result.lineThickness(), 2.7);
    for (const auto& [id, axis] : result.recorderRepository()->yAxisProperties)
        EXPECT_EQ(axis->lineThickness, 2) << id;
    // Two axes were changed, but the report counts as one rebuild.
    EXPECT_EQ(recorder.session->rebuildCount(), 1);

    // Without per-signal axes there is nothing to set: the thickness stays.
    Bundle<widget_settings::RecorderSettingsValues> bare(
        widget_settings::makePreview(*settings_test::recorder({})));
    const auto before = bare.session->preview();
    bare.values().onLineThicknessChanged("global", 2.7);
    // The same pointer as before shows that the report ended without replacing the preview, so the
    // recorder's own thickness stays at 1.0 too.
    EXPECT_EQ(bare.session->preview(), before);
    EXPECT_EQ(bare.preview<Recorder>().lineThickness(), 1.0);
}

TEST(PanelBundlesTest, TheSingleAxisMergesThePerSignalAxesAndSpreadsBack)
{
    Bundle<widget_settings::RecorderSettingsValues> recorder(
        widget_settings::makePreview(*settings_test::recorder({"d/A", "d/B"})));
    // This reference is used across all the reports below. That works because a new preview takes
    // over the repository of the old one.
    auto& repository = *recorder.preview<Recorder>().recorderRepository();
    const auto a = repository.yAxisProperties.at("d/A");
    const auto b = repository.yAxisProperties.at("d/B");
    // The axes are written directly, past the callbacks, to give the merge two ranges that overlap
    // and autoscale flags that differ.
    a->autoscale = true;
    a->limits = {0.0, 5.0};
    b->autoscale = false;
    b->limits = {-2.0, 3.0};

    recorder.values().onSingleYAxisChanged(true);
    const auto& single = *repository.singleYAxisProperties;
    // The merged range covers both axes: the lower of 0 and -2 is -2, the higher of 5 and 3 is 5.
    // With b not autoscaling, the single axis does not either.
    EXPECT_EQ(single.limits, (std::pair{-2.0, 5.0}));
    EXPECT_FALSE(single.autoscale);
    EXPECT_TRUE(recorder.preview<Recorder>().singleYAxis());
    // The flag lives on the recorder and in the repository, and the two must agree.
    EXPECT_TRUE(repository.singleYAxis);

    // Switching back copies the single axis to each signal axis. Autoscale is off, so the limits
    // go along, and a and b lose their earlier ranges and both get -2 to 5.
    recorder.values().onSingleYAxisChanged(false);
    for (const auto& axis : {a, b}) {
        EXPECT_FALSE(axis->autoscale);
        EXPECT_EQ(axis->limits, (std::pair{-2.0, 5.0}));
    }
    EXPECT_FALSE(recorder.preview<Recorder>().singleYAxis());

    // Spread with autoscale on: the per-signal limits stay.
    repository.singleYAxisProperties->autoscale = true;
    // Set apart from the single axis, which still has -2 to 5, so that an unwanted copy of the
    // limits would show.
    b->limits = {1.0, 2.0};
    recorder.values().onSingleYAxisChanged(false);
    EXPECT_TRUE(b->autoscale);
    EXPECT_EQ(b->limits, (std::pair{1.0, 2.0}));

    // A limit that is no number does not count.
    b->limits = {std::nan(""), 9.0};
    // Each axis now has one usable half. The halves are judged separately, so the merge takes -1
    // from a and 9 from b, and neither NaN nor infinity reaches the single axis.
    a->limits = {-1.0, std::numeric_limits<double>::infinity()};
    recorder.values().onSingleYAxisChanged(true);
    EXPECT_EQ(repository.singleYAxisProperties->limits, (std::pair{-1.0, 9.0}));
}

TEST(PanelBundlesTest, TheSingleAxisOfARecorderWithoutAxesAutoscalesWithFiniteLimits)
{
    Bundle<widget_settings::RecorderSettingsValues> recorder(
        widget_settings::makePreview(*settings_test::recorder({})));
    auto& single = *recorder.preview<Recorder>().recorderRepository()->singleYAxisProperties;
    single.autoscale = false;
    single.limits = {-3.0, 4.0};
    // With no signal axes there is nothing to merge: autoscale goes on, even though it was off,
    // and limits that are already finite are left alone.
    recorder.values().onSingleYAxisChanged(true);
    EXPECT_TRUE(single.autoscale);
    EXPECT_EQ(single.limits, (std::pair{-3.0, 4.0}));
    // One bad half is enough to replace the pair: the result is 0 to 10, and the valid upper limit
    // 4 is dropped with the NaN.
    single.limits = {std::nan(""), 4.0};
    recorder.values().onSingleYAxisChanged(true);
    EXPECT_EQ(single.limits, (std::pair{0.0, 10.0}));
}

TEST(PanelBundlesTest, ButtonReportsBuildWholeMapsInStateOrder)
{
    Bundle<widget_settings::ButtonSettingsValues> button(settings_test::button());
    auto values = button.values();
    EXPECT_EQ(values.startTitle, "START");
    EXPECT_EQ(values.stopTitle, "STOP");
    EXPECT_EQ(values.startColor, 0xFF4CAF50u);
    EXPECT_EQ(values.stopColor, 0xFFF44336u);
    // The panel edits only the start and stop entries, but the widget stores a map over three
    // states. The report must therefore carry the on and idle entries over unchanged.
    values.onStopTitleChanged("HALT");
    // This reference is compared before the next report is sent, since that report may replace the
    // preview it points into.
    const auto& titles = button.preview<ButtonWidget>().fields().buttonTitles;
    const ButtonTitles expected{
        {ButtonState::on, "START"}, {ButtonState::off, "HALT"}, {ButtonState::idle, "LOADING"}};
    EXPECT_EQ(titles, expected);
    // The same rule for colors: only the on entry changes, while off and idle keep theirs.
    values.onStartColorChanged(0xFF000001);
    const ButtonColors colors{{ButtonState::on, 0xFF000001},
                              {ButtonState::off, 0xFFF44336},
                              {ButtonState::idle, 0xFF9E9E9E}};
    EXPECT_EQ(button.preview<ButtonWidget>().fields().buttonColors, colors);
    // The title set by the first report stays.
    EXPECT_EQ(button.preview<ButtonWidget>().titleOf(ButtonState::off), "HALT");
}

TEST(PanelBundlesTest, FftZeroDbReferenceComesFromTheFirstInputsRange)
{
    signals_feature::SignalsRepository catalogue;
    catalogue.addAllSignals({signalInfo("d/S", -5.0, 3.0)});
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    // Without an input the reference falls back to 10, and an input that the catalogue does not
    // know, as in the next check, gives the same.
    EXPECT_EQ(widget_settings::fftZeroDbReference(*settings_test::fft({}, calls), &catalogue), 10);
    EXPECT_EQ(
        widget_settings::fftZeroDbReference(*settings_test::fft({"d/gone"}, calls), &catalogue),
        10);
    // The range -5 to 3 gives 5: the size of the lower end without its sign, not the upper end 3.
    EXPECT_EQ(widget_settings::fftZeroDbReference(*settings_test::fft({"d/S"}, calls), &catalogue),
              5);
    // The bundle must get the catalogue through its session, or it could not arrive at the same 5
    // as the direct call.
    Bundle<widget_settings::FFTMeterSettingsValues> fft(settings_test::fft({"d/S"}, calls),
                                                        &catalogue);
    EXPECT_EQ(fft.values().zeroDbReference, 5);
}

TEST(PanelBundlesTest, FftNumberOfLinesIsWrittenOnlyWhenItChangesAndABlockIsThere)
{
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    Bundle<widget_settings::FFTMeterSettingsValues> fft(settings_test::fft({"d/S"}, calls));
    const auto before = fft.session->preview();
    // The widget already has 1024 lines, so the report stops early: same preview object, no
    // rebuild and no call to the device.
    fft.values().onNumberOfLinesChanged(1024);
    EXPECT_EQ(fft.session->preview(), before);
    EXPECT_EQ(fft.session->rebuildCount(), 0);
    EXPECT_TRUE(calls->blockSizes.empty());

    // No block yet: only the preview changes.
    fft.values().onNumberOfLinesChanged(2048);
    EXPECT_EQ(fft.preview<FFTWidget>().fields().numberOfLines, 2048);
    EXPECT_TRUE(calls->blockSizes.empty());

    // The id is put straight into the repository. Later previews share that repository, so the
    // next report finds a block to write to.
    fft.preview<FFTWidget>().fftWidgetRepository()->functionBlockId = "/root/FB/fft_9";
    // The preview stands at 2048, so 512 is a change, and with a block there it goes out as one
    // write holding the block's id and the number.
    fft.values().onNumberOfLinesChanged(512);
    EXPECT_EQ(calls->blockSizes,
              (std::vector<std::pair<std::string, std::int64_t>>{{"/root/FB/fft_9", 512}}));
    // Repeating the number is no change, so the count of device writes stays at one.
    fft.values().onNumberOfLinesChanged(512);
    EXPECT_EQ(calls->blockSizes.size(), 1u);
}

TEST(PanelBundlesTest, FftDisplayReports)
{
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    Bundle<widget_settings::FFTMeterSettingsValues> fft(settings_test::fft({"d/S"}, calls));
    auto values = fft.values();
    values.onYAxisTextDisplayChanged("baseline");
    EXPECT_EQ(fft.preview<FFTWidget>().fields().yAxisTextDisplay, YAxisTextDisplay::baseline);
    // Going to sound keeps the baseline display chosen before and asks for no update, in contrast
    // to log below.
    values.onYAxisTypeChanged(FftYAxisType::sound);
    EXPECT_EQ(fft.preview<FFTWidget>().fields().yAxisType, FftYAxisType::sound);
    EXPECT_EQ(fft.preview<FFTWidget>().fields().yAxisTextDisplay, YAxisTextDisplay::baseline);
    EXPECT_FALSE(fft.preview<FFTWidget>().needUpdate());
    // Going to log puts the text display back to full, so the earlier baseline choice is lost, and
    // marks the widget as needing an update.
    values.onYAxisTypeChanged(FftYAxisType::log);
    EXPECT_EQ(fft.preview<FFTWidget>().fields().yAxisTextDisplay, YAxisTextDisplay::full);
    EXPECT_TRUE(fft.preview<FFTWidget>().needUpdate());

    // The range and the autoscale flag are stored in the FFT repository, not in the widget's
    // fields, and the widget must still be marked for an update afterwards.
    values.onYRangeChanged({-1.0, 2.0});
    values.onXAutoscaleChanged(false);
    const auto& repository = *fft.preview<FFTWidget>().fftWidgetRepository();
    EXPECT_EQ(repository.yRange, (std::pair{-1.0, 2.0}));
    EXPECT_FALSE(repository.xAutoscale);
    EXPECT_TRUE(fft.preview<FFTWidget>().needUpdate());

    const auto kept = fft.session->preview();
    // Thickness and color are written into the repository in place, so the preview must remain the
    // very same object.
    values.onLineThicknessChanged(3);
    values.onLineColorChanged(0xFF00AA00);
    EXPECT_EQ(fft.session->preview(), kept);
    EXPECT_EQ(repository.lineThickness, 3);
    EXPECT_EQ(repository.lineColor, 0xFF00AA00u);
    // These three, in contrast, are fields of the widget and have to be read from the current
    // preview.
    values.onHistogramChanged(true);
    values.onGlobalMaximumPositionChanged(3);
    values.onDbRefPointChanged(-6);
    EXPECT_TRUE(fft.preview<FFTWidget>().fields().histogram);
    EXPECT_EQ(fft.preview<FFTWidget>().fields().globalMaximumPosition, 3);
    EXPECT_EQ(fft.preview<FFTWidget>().fields().dbRefPoint, -6);
}

TEST(PanelBundlesTest, OtherKindsReportIntoThePreview)
{
    signals_feature::SignalsRepository catalogue;
    catalogue.addAllSignals({signalInfo("d/A"), signalInfo("d/B")});
    Bundle<widget_settings::VectorScopeSettingsValues> scope(settings_test::vectorScope({"d/A"}),
                                                             &catalogue);
    auto scopeValues = scope.values();
    // The panel is offered the whole catalogue, here two signals, and not just the one the scope
    // already shows.
    EXPECT_EQ(scopeValues.signalCatalogue.size(), 2u);
    // The chosen order counts: d/B must stay ahead of d/A in the preview.
    scopeValues.onSignalIdsChanged({"d/B", "d/A"});
    scopeValues.onPhaseCountChanged(3);
    scopeValues.onVoltageScaleChanged(400);
    EXPECT_EQ(scope.preview<VectorScopeWidget>().signalIds(),
              (std::vector<std::string>{"d/B", "d/A"}));
    EXPECT_EQ(scope.preview<VectorScopeWidget>().fields().phaseCount, 3);
    EXPECT_EQ(scope.preview<VectorScopeWidget>().fields().voltageScale, 400);

    Bundle<widget_settings::Recorder2DSettingsValues> twoD(settings_test::recorder2D({"d/A"}));
    auto twoDValues = twoD.values();
    const auto kept = twoD.session->preview();
    // As with line style on the FFT, range and autoscale go into the repository and keep the
    // preview object, while the axis title below is a widget field.
    twoDValues.onXRangeChanged({1.0, 2.0});
    twoDValues.onYAutoscaleChanged(false);
    EXPECT_EQ(twoD.session->preview(), kept);
    EXPECT_EQ(twoD.preview<Recorder2DWidget>().recorder2DRepository()->xRange,
              (std::pair{1.0, 2.0}));
    twoDValues.onXAxisTitleChanged("Hz");
    EXPECT_EQ(twoD.preview<Recorder2DWidget>().fields().xAxisTitle, "Hz");

    Bundle<widget_settings::ImageSettingsValues> image(settings_test::image());
    // Each report here uses a fresh bundle, and all three values must still be found together at
    // the end.
    image.values().onImageSourceChanged(ImageSource::network);
    image.values().onImageFitChanged(ImageFit::cover);
    image.values().onImagePathChanged("http://127.0.0.1/a.png");
    EXPECT_EQ(image.preview<ImageWidget>().fields().imageSource, ImageSource::network);
    EXPECT_EQ(image.preview<ImageWidget>().fields().imageFit, ImageFit::cover);
    EXPECT_EQ(image.preview<ImageWidget>().fields().imagePath, "http://127.0.0.1/a.png");

    Bundle<widget_settings::MapSettingsValues> mapBundle(settings_test::mapWidget({}));
    map::GroupColors colors;
    colors["GPS1"] = 0xFF000001;
    // The report carries the whole color map, keyed by group name, and not a single entry.
    mapBundle.values().onColorsChanged(colors);
    EXPECT_EQ(mapBundle.preview<map::MapWidget>().colors().at("GPS1"), 0xFF000001u);
}

TEST(PanelBundlesTest, APickedPropertyWithoutValueLeavesAnEmptyLastValue)
{
    Bundle<widget_settings::GeneralPropertySettingsValues> property(
        settings_test::generalProperty());
    property_picker::PropertyPickerResult picked;
    picked.binding.componentGlobalId = "/root/Dev/IO/AI0";
    picked.binding.bindingPath = "Range";
    picked.componentName = "AI0";
    // The value member is left unset up to this point, as for a picked property that has nothing
    // to show, and the report must still take over the binding, name and type.
    picked.valueType = "proc";
    property.values().onProcedureArgumentsChanged({});
    property.values().onPropertyPicked(picked);
    const auto& fields = property.preview<GeneralPropertyWidget>().fields();
    EXPECT_EQ(fields.binding.componentGlobalId, "/root/Dev/IO/AI0");
    EXPECT_EQ(fields.lastValue, "");
    EXPECT_EQ(fields.componentName, "AI0");
    EXPECT_EQ(fields.valueType, "proc");

    // The same result is picked again with a number in it. The last value is kept as text, so 2.5
    // is stored as "2.5".
    picked.value = 2.5;
    picked.valueType = "float";
    property.values().onPropertyPicked(picked);
    EXPECT_EQ(property.preview<GeneralPropertyWidget>().fields().lastValue, "2.5");
    property.values().onDecimalPlacesChanged(4);
    EXPECT_EQ(property.preview<GeneralPropertyWidget>().fields().decimalPlaces, 4);
}

TEST(PanelBundlesTest, ReportsAfterTheSessionWentDoNothing)
{
    // Made by hand because Bundle would hold on to the session for the whole test.
    auto session = std::make_shared<PreviewSession>(settings_test::led({"d/A"}), nullptr);
    auto values =
        std::get<widget_settings::LedSettingsValues>(*widget_settings::panelValuesFor(session));
    // Drops the test's only reference while the callbacks live on in values, as when a panel
    // outlasts its session. The report that follows must simply return, so there is no result to
    // check.
    session.reset();
    values.onColorChanged(0xFF000000);
}

} // namespace
