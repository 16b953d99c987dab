// The FFT and recorder panels on the settings page itself: the page makes
// each from its bundle, keeps it across its rebuilds, and every report
// changes the preview (and, for the recorder's axes, the edited recorder's
// own records).

#include "quorvane/recorder/recorder.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/ui_kit/color_picker_dialog.h"
#include "settings_page_stand.h"
#include "spectrum_recorder_stand.h"

namespace {

using namespace spectrum_tests;
using instruments::ControlWidgetRecord;
using instruments::FFTWidget;
using instruments::Recorder;
using panel_tests::OnSettingsPage;

// Runs the FFT and recorder panels inside a real WidgetSettingsPage and follows an edit from the
// row through the dialog into the preview. Helper functions build one instrument of each kind, and
// SpectrumPage puts it on a page whose dependencies hold a signal catalogue and the two panel
// makers. The two kinds differ in what an edit may touch: the number of lines chosen for an FFT
// stays in the preview, while the recorder's axis edits reach the records of the recorder that was
// passed in. This struct collects the FFT repository's callbacks, so a test can count the writes
// to a function block.
struct PageBlockCalls
{
    std::vector<std::pair<std::string, std::int64_t>> blockSizes;
    std::vector<std::string> removed;
};

// The number of lines is not set here, so the widget starts with the default of 1024 that a later
// test relies on. The lambdas share ownership of calls, which keeps the record alive for as long
// as the repository can call them.
std::shared_ptr<FFTWidget> pageFft(std::shared_ptr<PageBlockCalls> calls)
{
    auto repository = std::make_shared<instruments::FftWidgetRepository>(
        [](common::SignalInfo, std::shared_ptr<instruments::FftWidgetRepository>)
            -> QCoro::Task<bool> { co_return false; },
        [calls](const std::string& id) { calls->removed.push_back(id); },
        [calls](const std::string& id, std::int64_t lines) {
            calls->blockSizes.emplace_back(id, lines);
        });
    // Starts at 0 on purpose for the later tests: zero has no logarithm, so the logarithmic and dB
    // displays have to replace it.
    repository->yRange = {0, 50};
    repository->xRange = {0, 500};
    repository->yAutoscale = true;
    repository->lineColor = 0xFFF47171;
    FFTWidget::Fields fields;
    fields.id = "fft_page";
    fields.inputSignals =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"dev/AI/S"});
    return std::make_shared<FFTWidget>(fields, repository, instruments::ControlWidgetCallbacks{});
}

std::shared_ptr<Recorder> pageRecorder()
{
    Recorder::Fields fields;
    fields.id = "recorder_page";
    fields.name = "Voltages";
    fields.signalIds = {kSignalA, kSignalB};
    // Takes the display window from the same fields as the recorder, so the two start out in
    // agreement.
    auto repository = std::make_shared<instruments::RecorderRepository>(
        fields.displayWindowInMicroseconds, std::vector<common::SignalInfo>{});
    const auto values = recorderStandValues();
    // The axes must cover the ids in signalIds, as the panel builds its signal sections from these
    // entries.
    repository->yAxisProperties = values.yAxisProperties;
    repository->singleYAxisProperties = values.singleYAxisProperties;
    return std::make_shared<Recorder>(fields, repository, instruments::ControlWidgetCallbacks{},
                                      instruments::RecorderCallbacks{});
}

// The signal catalogue of the page, made before the page and gone after it.
struct SpectrumCatalogue
{
    signals_feature::SignalsRepository catalogue;
};

// The deps keep a plain pointer to the catalogue, so the caller's object has to outlive the page
// built from them.
WidgetSettingsDeps spectrumPageDeps(signals_feature::SignalsRepository& catalogue)
{
    common::SignalInfo input;
    input.id = "dev/AI/S";
    input.name = "S";
    // Deliberately lopsided: the largest magnitude is 5, the upper end 3 and the span 8, so a dB
    // result shows which of them was used as the reference.
    input.min = -5;
    input.max = 3;
    catalogue.addAllSignals({input});
    WidgetSettingsDeps deps;
    deps.signalCatalogue = &catalogue;
    deps.panels.set(instruments::ControlWidgetType::fft, panelMakerOf<FFTMeterSettings>());
    deps.panels.set(instruments::ControlWidgetType::recorder, panelMakerOf<RecorderSettings>());
    return deps;
}

// A page of 1280 × 800 around the record, with the two panels.
struct SpectrumPage : SpectrumCatalogue, OnSettingsPage
{
    // The catalogue comes from a base class listed first, so it exists before spectrumPageDeps
    // uses it and is destroyed after the page. As a plain member it would be constructed after
    // both bases, too late for this call.
    explicit SpectrumPage(ControlWidgetRecord record)
        : OnSettingsPage(std::move(record), spectrumPageDeps(catalogue), {1280, 800})
    {}
    // Only a row the operator can see.
    void tap(const QString& key, QWidget* inside = nullptr)
    {
        QWidget* target = find(key, inside);
        ASSERT_NE(target, nullptr) << key.toStdString();
        ASSERT_TRUE(target->isVisibleTo(&window)) << key.toStdString();
        OnSettingsPage::tap(key, inside);
    }
};

TEST(SpectrumRecorderPanelsOnThePage, EachKindShowsItsPanel)
{
    SpectrumPage fft(pageFft(std::make_shared<PageBlockCalls>()));
    ASSERT_NE(fft.page->panel(), nullptr);
    EXPECT_EQ(fft.page->panel()->objectName(), "FFTMeterSettings");
    EXPECT_TRUE(fft.page->panel()->isVisibleTo(&fft.window));
    SpectrumPage recorder(pageRecorder());
    ASSERT_NE(recorder.page->panel(), nullptr);
    EXPECT_EQ(recorder.page->panel()->objectName(), "RecorderSettings");
}

TEST(SpectrumRecorderPanelsOnThePage, FftReportsChangeThePreviewAndItsBlock)
{
    auto calls = std::make_shared<PageBlockCalls>();
    const auto edited = pageFft(calls);
    SpectrumPage on(edited);
    // Kept for the comparison at the end, which shows that no edit made the page build a new
    // panel.
    SettingsPanel* panel = on.page->panel();
    // Read again after the preview has been replaced, so the checks depend on the preview's copies
    // sharing this one repository.
    auto& repository = *on.preview<FFTWidget>().fftWidgetRepository();
    // As the preview's own block set-up leaves it.
    repository.functionBlockId = "/root/FB/FFT_S";
    repository.functionBlockAddedByApp = true;

    on.tap("fft_display_type");
    on.dialogs.choose("LOG");
    // Fetched after the choice, because an edit puts a new widget in the preview's place.
    const auto& afterLog = on.preview<FFTWidget>();
    EXPECT_EQ(afterLog.fields().yAxisType, instruments::FftYAxisType::log);
    EXPECT_EQ(afterLog.fields().yAxisTextDisplay, instruments::YAxisTextDisplay::full);
    // Choosing LOG also ends autoscale and replaces the range of 0 to 50 with 0.0000001 to 100,
    // whose lower end has a logarithm. With autoscale off the minimum row becomes visible.
    EXPECT_FALSE(repository.yAutoscale);
    EXPECT_DOUBLE_EQ(repository.yRange.first, 0.0000001);
    EXPECT_DOUBLE_EQ(repository.yRange.second, 100);
    EXPECT_TRUE(on.find<panels::SettingsRow>("fft_y_min")->isVisibleTo(&on.window));

    on.tap("fft_number_of_lines");
    on.dialogs.choose("2048");
    EXPECT_EQ(on.preview<FFTWidget>().fields().numberOfLines, 2048);
    // The new count is written once, under the block id set above.
    EXPECT_EQ(calls->blockSizes,
              (std::vector<std::pair<std::string, std::int64_t>>{{"/root/FB/FFT_S", 2048}}));
    EXPECT_EQ(edited->fields().numberOfLines, 1024) << "the edited instrument is untouched";
    // The same count again writes nothing.
    on.tap("fft_number_of_lines");
    on.dialogs.choose("2048");
    EXPECT_EQ(calls->blockSizes.size(), 1u);

    on.tap("fft_color");
    on.dialogs.colorPicker()->setColor(QColor(0, 0, 255));
    Dialogs::settle();
    // The open picker already colours the preview's trace; cancelling must bring the former colour
    // back.
    EXPECT_EQ(repository.lineColor, QColor(0, 0, 255).rgba());
    on.dialogs.press(ui_kit::kColorPickerCancelName);
    EXPECT_EQ(repository.lineColor, 0xFFF47171u);
    EXPECT_EQ(edited->fftWidgetRepository()->lineColor, 0xFFF47171u);
    EXPECT_EQ(on.page->panel(), panel) << "the same panel across the rebuilds";
}

TEST(SpectrumRecorderPanelsOnThePage, TheZeroDbReferenceComesFromTheInputsRange)
{
    auto edited = pageFft(std::make_shared<PageBlockCalls>());
    instruments::FftCopy own;
    own.yAxisType = instruments::FftYAxisType::zero;
    // The copy changes the axis type alone; range and autoscale come from pageFft.
    SpectrumPage on(edited->copyWith({}, own));
    // 0 to 50 against the input's full scale of 5: −400 to 20 dB.
    on.tap("fft_y_autoscale");
    // 20·log10(50 / 5) = 20. A reference of 3 would give 24.44 and one of 8 would give 15.92. The
    // minimum of 0 has no logarithm and is shown as -400, which is 20·log10 of 1e-20.
    EXPECT_EQ(on.find<panels::SettingsRow>("fft_y_max")->valueText(), "20.00");
    EXPECT_EQ(on.find<panels::SettingsRow>("fft_y_min")->valueText(), "-400.00");
}

TEST(SpectrumRecorderPanelsOnThePage, RecorderAxisEditsReachTheEditedRecordersRecords)
{
    const auto edited = pageRecorder();
    SpectrumPage on(edited);
    // Refers to the map of the recorder handed to the page, not of the preview, so the checks
    // below show that edits reach the original.
    const auto& axes = edited->recorderRepository()->yAxisProperties;
    on.tap("recorder_global_line_thickness");
    on.dialogs.choose("3");
    for (const auto& [id, axis] : axes)
        EXPECT_EQ(axis->lineThickness, 3) << id;
    EXPECT_EQ(on.preview<Recorder>().lineThickness(), 3.0);

    on.tap("recorder_signal_options");
    const QString b = QString::fromStdString(kSignalB);
    on.tap(b + "_options");
    auto* section = on.find(b + "_options");
    EXPECT_EQ(
        on.find<panels::SettingsRow>("recorder_" + b + "_line_thickness", section)->valueText(),
        "3");
    // Searched inside B's section, and the maximum row then inside this group, since other axes
    // have a row of the same name.
    auto* limits = on.find("recorder_" + b + "_limits", section);
    on.tap("recorder_y_max", limits);
    on.dialogs.type("7,5");
    on.dialogs.confirm();
    // Just the maximum moves; the minimum of -2 stays as it was.
    EXPECT_EQ(axes.at(kSignalB)->limits, (std::pair{-2.0, 7.5}));

    on.tap("recorder_" + b + "_color", section);
    on.dialogs.colorPicker()->setColor(QColor(0, 0, 255));
    Dialogs::settle();
    // The edited recorder takes the colour while the picker is still open, so cancelling has to
    // restore it there too.
    EXPECT_EQ(axes.at(kSignalB)->color, QColor(0, 0, 255).rgba());
    on.dialogs.press(ui_kit::kColorPickerCancelName);
    EXPECT_EQ(axes.at(kSignalB)->color, 0xFF74FB9Bu);

    // A (autoscale on, 0..5) and B (manual, −2..7.5) merge into a manual single axis.
    on.tap("single_y_axis");
    // Bound after the tap, so it refers to the axis as the merge left it.
    const auto& single = *edited->recorderRepository()->singleYAxisProperties;
    EXPECT_FALSE(single.autoscale);
    // The merged range spans both signals: the lower of 0 and -2, the higher of 5 and 7.5. One
    // manual signal is enough to make the single axis manual.
    EXPECT_EQ(single.limits, (std::pair{-2.0, 7.5}));
    EXPECT_TRUE(on.preview<Recorder>().singleYAxis());
    EXPECT_FALSE(on.find("recorder_" + b + "_limits", section)->isVisibleTo(&on.window));
    // B's hidden limits rows are still in the widget tree, so the lookup goes through the shared
    // limits group to avoid finding one of them.
    EXPECT_EQ(on.find<panels::SettingsRow>("recorder_y_max", on.find("recorder_y_axis_limits"))
                  ->valueText(),
              "7.5");
}

TEST(SpectrumRecorderPanelsOnThePage, APageRebuildKeepsOpenSectionsAndFieldTexts)
{
    SpectrumPage on(pageRecorder());
    auto* panel = dynamic_cast<RecorderSettings*>(on.page->panel());
    ASSERT_NE(panel, nullptr);
    on.tap("recorder_signal_options");
    const QString a = QString::fromStdString(kSignalA);
    on.tap(a + "_options");
    on.tap("recorder_display_window");
    on.dialogs.type("2,5");
    on.dialogs.confirm();
    on.tap("manual_resolution");
    on.tap("manual_resolution_input");
    on.dialogs.type("4");
    on.dialogs.confirm();
    // Counted after the edits above, so a higher number later can only come from the legend
    // switch.
    const int rebuilds = on.page->session()->rebuildCount();
    // The legend switch replaces the preview and rebuilds the page.
    auto* legend = on.page->findChild<GroupingWidget*>("list_tile_show_legend");
    ASSERT_NE(legend, nullptr);
    QTest::mouseClick(legend->header(), Qt::LeftButton);
    Dialogs::settle();
    // Guards the checks that follow: without a rebuild they would pass and prove nothing.
    EXPECT_GT(on.page->session()->rebuildCount(), rebuilds);
    EXPECT_EQ(on.page->panel(), panel);
    EXPECT_TRUE(panel->signalOptionsOpen());
    EXPECT_EQ(panel->openSignal(), kSignalA);
    EXPECT_TRUE(panel->signalSection(kSignalA)->value());
    // The texts confirmed before the rebuild are still in the fields, and the new preview carries
    // the matching values: 2.5 s as 2500000 µs and a resolution of 4 with the automatic one off.
    EXPECT_EQ(panel->displayWindowField()->text(), "2.5");
    EXPECT_EQ(panel->resolutionField()->text(), "4");
    EXPECT_EQ(on.preview<Recorder>().displayWindowInMicroseconds(), 2500000);
    EXPECT_EQ(on.preview<Recorder>().resolution(), 4);
    EXPECT_FALSE(on.preview<Recorder>().autoResolution());
}

} // namespace
