/*
 * Builds small instrument records with fixed ids such as "led_1", so that tests state only the
 * signals they care about and can compare ids literally. The plain kinds get default fields and
 * empty callbacks. Those with a repository get a new one on each call, so two records share no
 * state unless a test makes them. The FFT and the 2-D recorder take their signals as an input
 * list, not as signal ids, and their repositories get small lambdas in place of the device.
 */
#include "settings_records.h"

#include "quorvane/instruments/y_axis_properties.h"

namespace settings_test {

using namespace instruments;

common::SignalInfo signalInfo(std::string id, double min, double max, std::uint32_t color)
{
    common::SignalInfo info;
    // The name is the part after the last slash: "d/FB/fft/Sig/spectrum" gives "spectrum". Without
    // a slash rfind gives npos, npos + 1 wraps to 0, and the whole id becomes the name. This has
    // to come before the id is moved away on the next line.
    info.name = id.substr(id.rfind('/') + 1);
    info.id = std::move(id);
    info.min = min;
    info.max = max;
    info.color = color;
    info.active = true;
    info.used = true;
    return info;
}

namespace {

// The part common to the four meter kinds. All of them are named "meter", which the title test of
// the settings page compares literally.
MeterCommon meterCommon(std::vector<std::string> ids, const char* id)
{
    MeterCommon common;
    common.id = id;
    common.name = "meter";
    common.signalIds = std::move(ids);
    return common;
}

} // namespace

std::shared_ptr<Led> led(std::vector<std::string> ids)
{
    return std::make_shared<Led>(meterCommon(std::move(ids), "led_1"), Led::Fields{},
                                 ControlWidgetCallbacks{});
}

std::shared_ptr<Bar> bar(std::vector<std::string> ids)
{
    return std::make_shared<Bar>(meterCommon(std::move(ids), "bar_1"), Bar::Fields{},
                                 ControlWidgetCallbacks{});
}

std::shared_ptr<AnalogMeter> analogMeter(std::vector<std::string> ids)
{
    return std::make_shared<AnalogMeter>(meterCommon(std::move(ids), "analog_meter_1"),
                                         AnalogMeter::Fields{}, ControlWidgetCallbacks{});
}

std::shared_ptr<DigitalMeter> digitalMeter(std::vector<std::string> ids)
{
    return std::make_shared<DigitalMeter>(meterCommon(std::move(ids), "digital_meter_1"),
                                          DigitalMeter::Fields{}, ControlWidgetCallbacks{});
}

// Derives the signal ids, the known signals and the axes from one list, so that they agree as the
// selection edits expect.
std::shared_ptr<Recorder> recorder(std::vector<std::string> ids)
{
    Recorder::Fields fields;
    fields.id = "recorder_1";
    fields.name = "rec";
    fields.signalIds = ids;
    std::vector<common::SignalInfo> known;
    for (const auto& id : ids)
        known.push_back(signalInfo(id));
    // The window length is taken from the record's fields, so record and repository start with the
    // same value.
    auto repository =
        std::make_shared<RecorderRepository>(fields.displayWindowInMicroseconds, known);
    repository->singleYAxisProperties = YAxisProperties::empty(0xFFFFFFFF, 1, "YAxis");
    // Each id gets an axis object of its own; tests change the axis of one signal and expect the
    // others to stay as they are.
    for (const auto& id : ids)
        repository->yAxisProperties[id] = YAxisProperties::empty(0xFF00FF00, 1, id);
    return std::make_shared<Recorder>(fields, repository, ControlWidgetCallbacks{},
                                      RecorderCallbacks{});
}

std::shared_ptr<ButtonWidget> button()
{
    auto fields = ButtonWidget::newButtonFields();
    // Replaces whatever id the new fields came with, so that tests know it beforehand.
    fields.id = "button_1";
    return std::make_shared<ButtonWidget>(fields, ControlWidgetCallbacks{}, ButtonCallbacks{},
                                          false);
}

std::shared_ptr<ImageWidget> image()
{
    auto fields = ImageWidget::newImageFields("/tmp/none.png");
    fields.id = "image_1";
    return std::make_shared<ImageWidget>(fields, ControlWidgetCallbacks{});
}

std::shared_ptr<GeneralPropertyWidget> generalProperty()
{
    GeneralPropertyWidget::Fields fields;
    fields.id = "generalProperty_1";
    fields.name = "Dev / Name";
    fields.binding.componentGlobalId = "/root/Dev";
    fields.binding.bindingPath = "Name";
    return std::make_shared<GeneralPropertyWidget>(fields, ControlWidgetCallbacks{},
                                                   GeneralPropertyCallbacks{}, false);
}

std::shared_ptr<VectorScopeWidget> vectorScope(std::vector<std::string> ids)
{
    VectorScopeWidget::Fields fields;
    fields.id = "vector_scope_1";
    fields.signalIds = std::move(ids);
    return std::make_shared<VectorScopeWidget>(fields, ControlWidgetCallbacks{});
}

std::shared_ptr<map::MapWidget> mapWidget(std::vector<std::string> ids)
{
    map::MapWidget::Fields fields;
    fields.id = "map_1";
    fields.signalIds = std::move(ids);
    return std::make_shared<map::MapWidget>(fields, std::make_shared<map::MapRepository>(),
                                            ControlWidgetCallbacks{});
}

// The callbacks hold the call log by shared pointer, so a preview that takes them over writes to
// the same log, even after this record is gone. The log must not be null once a callback runs.
std::shared_ptr<FFTWidget> fft(std::vector<std::string> inputs, std::shared_ptr<DeviceCalls> calls)
{
    auto repository = std::make_shared<FftWidgetRepository>(
        [](common::SignalInfo, std::shared_ptr<FftWidgetRepository>) -> QCoro::Task<bool> {
            // Answers false and leaves the repository as it is, so no block id appears unless the
            // test sets one.
            co_return false;
        },
        [calls](const std::string& id) { calls->removedBlocks.push_back(id); },
        [calls](const std::string& id, std::int64_t lines) {
            calls->blockSizes.emplace_back(id, lines);
        });
    FFTWidget::Fields fields;
    fields.id = "fft_1";
    // The inputs go here and the record's signal ids stay empty; tests read them through
    // inputSignals() or sectionSignalIds().
    fields.inputSignals = std::make_shared<const std::vector<std::string>>(std::move(inputs));
    return std::make_shared<FFTWidget>(fields, repository, ControlWidgetCallbacks{});
}

// Unlike the FFT, adding a signal answers true and removals are ignored, so there is no log to
// pass in.
std::shared_ptr<Recorder2DWidget> recorder2D(std::vector<std::string> inputs)
{
    auto repository = std::make_shared<Recorder2DRepository>(
        [](common::SignalInfo, std::shared_ptr<Recorder2DRepository>) -> QCoro::Task<bool> {
            co_return true;
        },
        [](const std::string&) {});
    Recorder2DWidget::Fields fields;
    fields.id = "recorder2d_1";
    fields.inputSignals = std::make_shared<const std::vector<std::string>>(std::move(inputs));
    return std::make_shared<Recorder2DWidget>(fields, repository, ControlWidgetCallbacks{});
}

} // namespace settings_test
