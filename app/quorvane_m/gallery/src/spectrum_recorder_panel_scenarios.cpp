/*
 * Builds pages that show the FFT and recorder settings panels with fixed values, and registers
 * them by name. Each registered function first fills a values struct, then hands it to a shared
 * page template that creates the panel, and for the recorder also opens its signal sections.
 * Nothing is built at registration; the page and its values come into being when the scenario
 * function runs. The signal path used to open a section must be one of the keys put into the
 * recorder values.
 */
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/widget_settings/fft_settings_panel.h"
#include "quorvane_m/widget_settings/recorder_settings_panel.h"

#include <QVBoxLayout>

namespace gallery {

namespace {

using namespace widget_settings;

// A settings page's panel area of `size`, the panel at its top.
template <typename Panel>
std::unique_ptr<QWidget> spectrumPanelPage(const typename Panel::ValuesType& values, QSize size,
                                           const std::function<void(Panel&)>& arrange = {})
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName("GallerySpectrumPanelPage");
    // The selector names the page's object, so the background applies to the page and is not
    // inherited by the panel's own widgets.
    page->setStyleSheet("#GallerySpectrumPanelPage { background: #121212; }");
    page->resize(size);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    PanelContext context;
    context.screen = page.get();
    auto* panel = new Panel(values, context, page.get());
    column->addWidget(panel);
    column->addStretch(1);
    // Runs last, when the panel is complete and in the layout, so arrange can look up its
    // children. The default is an empty function, which must not be called.
    if (arrange)
        arrange(*panel);
    return page;
}

// An FFT on a ±5 V input with both autoscales off, so both sections are open.
FFTMeterSettingsValues galleryFft(instruments::FftYAxisType type)
{
    FFTMeterSettingsValues values;
    values.numberOfLines = 2048;
    values.yAxisType = type;
    values.yAutoscale = false;
    values.xAutoscale = false;
    // A logarithmic axis cannot start at zero, so its range begins at 0.001; the linear and
    // reference types begin at 0.
    values.yRange =
        type == instruments::FftYAxisType::log ? ValueRange{0.001, 10} : ValueRange{0.0, 2.5};
    values.xRange = {0.0, 500.0};
    values.zeroDbReference = 5.0;
    values.physicalRefPoint = 2.0;
    values.dbRefPoint = 6.0;
    values.lineThickness = 2;
    values.lineColor = 0xFFF47171;
    values.showGlobalMaximum = true;
    values.globalMaximumPosition = 1;
    values.yAxisTextDisplay = type == instruments::FftYAxisType::log
                                  ? instruments::YAxisTextDisplay::full
                                  : instruments::YAxisTextDisplay::baseline;
    return values;
}

// Both signal axes and the common axis are filled whatever the flag says; it only picks the axis
// mode and turns automatic resolution off for the single axis.
RecorderSettingsValues galleryRecorder(bool single)
{
    RecorderSettingsValues values;
    auto first = instruments::YAxisProperties::empty(0xFFF47171, 2, "AI0");
    first->autoscale = false;
    first->limits = {-2.5, 2.5};
    auto second = instruments::YAxisProperties::empty(0xFF74FB9B, 1, "B/AI1");
    second->limits = {-0.05, 0.05};
    values.yAxisProperties.insert({"/QV-1001/IO/AI0/Sig/AI0", first});
    values.yAxisProperties.insert({"/QV-1002/IO/AI1/Sig/AI1", second});
    auto axis = instruments::YAxisProperties::empty(0xFFFFFFFF, 1, "YAxis");
    axis->autoscale = false;
    axis->limits = {-2.5, 2.5};
    values.singleYAxisProperties = axis;
    values.singleYAxis = single;
    values.lineThickness = 2;
    // Ten million microseconds, a window of 10 s.
    values.displayWindowInMicroseconds = 10000000;
    values.autoResolution = !single;
    values.resolution = 3;
    return values;
}

// Toggles rather than opens, so it relies on both sections being closed at first. A section that
// is not found is left out and the page still shows.
void openFirstSignal(RecorderSettings& panel)
{
    if (auto* options = panel.findChild<GroupingWidget*>("recorder_signal_options"))
        options->toggle();
    if (auto* section = panel.signalSection("/QV-1001/IO/AI0/Sig/AI0"))
        section->toggle();
}

} // namespace

void registerSpectrumRecorderPanelScenarios(ScenarioRegistry& registry)
{
    using instruments::FftYAxisType;
    const std::vector<std::pair<QString, FftYAxisType>> types{
        {"linear", FftYAxisType::lin}, {"log", FftYAxisType::log}, {"ref_db", FftYAxisType::ref}};
    // The type is copied into the function because the list and the loop variable are gone once
    // registration returns.
    for (const auto& [name, type] : types)
        registry.add("panel_fft_" + name, [type = type] {
            return spectrumPanelPage<FFTMeterSettings>(galleryFft(type), {640, 1160});
        });
    for (const bool single : {false, true})
        registry.add(single ? "panel_recorder_single_axis" : "panel_recorder_signal_axes",
                     [single] {
                         return spectrumPanelPage<RecorderSettings>(galleryRecorder(single),
                                                                    {640, 1100}, openFirstSignal);
                     });
}

} // namespace gallery
