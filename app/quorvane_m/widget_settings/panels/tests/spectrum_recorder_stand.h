/*
 * Turns a stand's stored values into the bundles that the FFT and recorder panels take, and
 * provides starting values for both. A bundle is a copy of the values with callbacks attached; a
 * callback changes the stored values where the stand keeps that setting, logs a name with a text,
 * and in nearly all cases rebuilds so that the panel gets the next bundle. The callbacks capture
 * the page, so it must outlive the bundles it gave out. The specialisations of bundle() must be
 * visible before anything instantiates it for these two panels.
 */
#pragma once

// A stand-in for the settings page around the FFT or the recorder panel: it
// keeps the preview's values, applies each report as the page does, records
// it, and hands the panel the new bundle. The dialogs are driven through the
// harness's keys.

#include "panel_harness.h"
#include "quorvane_m/widget_settings/fft_settings_panel.h"
#include "quorvane_m/widget_settings/recorder_settings_panel.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QSignalSpy>

namespace spectrum_tests {

using namespace widget_settings;
using panel_tests::Dialogs;
using panel_tests::Report;

// Seventeen significant digits are enough to tell any two doubles apart, and the 'g' format drops
// trailing zeros: (0, 10) gives "0,10", while 0.1 is written as 0.10000000000000001.
inline QString rangeText(ValueRange range)
{
    return QString::number(range.first, 'g', 17) + "," + QString::number(range.second, 'g', 17);
}

// The page around the FFT or the recorder panel, taller, with its notices.
template <typename Panel>
class Stand : public panel_tests::PanelPage<Panel>
{
public:
    using Values = typename Panel::ValuesType;

    explicit Stand(Values start, QSize size = {640, 1400})
        : panel_tests::PanelPage<Panel>(std::move(start), size, "SpectrumStandWindow")
    {}

    // The notice bar's text while it shows, and that it is the plain one.
    QString notice()
    {
        // The member is reached through this-> because the base class depends on Panel and its
        // names are not found otherwise.
        ui_kit::NoticeHost* host = ui_kit::NoticeHost::of(&this->window);
        if (!host->isShowing())
            return {};
        // Checked on each read of a visible notice, so a test that compares the text also fails on
        // a wrong colour. A hidden bar gives an empty string before this point.
        EXPECT_EQ(host->color(), ui_kit::NoticeColor::plain);
        return host->text();
    }
    // Hides the current notice so that a later notice() can't pick up the text of an earlier step.
    void clearNotice() { ui_kit::NoticeHost::of(&this->window)->hide(); }
};

} // namespace spectrum_tests

namespace panel_tests {

// Marked inline because a full specialisation is an ordinary function; without it, two sources
// including this header would define it twice.
template <>
inline FFTMeterSettingsValues PanelPage<FFTMeterSettings>::bundle()
{
    FFTMeterSettingsValues out = values;
    // Builds a callback for a field that needs nothing beyond being set: change stores the value,
    // the log gets the given text or, if that is empty, reportText of the value, and the rebuild
    // comes last so the new bundle holds the change. All uses below pass an empty text.
    const auto apply = [this](const char* name, QString text, auto change) {
        return [this, name, text = std::move(text), change](auto value) {
            change(value);
            log(name, text.isEmpty() ? reportText(value) : text);
            rebuild();
        };
    };
    out.onNumberOfLinesChanged = [this](std::int64_t lines) {
        values.numberOfLines = lines;
        log("numberOfLines", QString::number(lines));
        rebuild();
    };
    out.onHistogramChanged = apply("histogram", {}, [this](bool on) { values.histogram = on; });
    out.onShowGlobalMaximumChanged =
        apply("showGlobalMaximum", {}, [this](bool on) { values.showGlobalMaximum = on; });
    out.onGlobalMaximumPositionChanged = [this](int position) {
        values.globalMaximumPosition = position;
        log("globalMaximumPosition", QString::number(position));
        rebuild();
    };
    out.onShowFrequencySpanChanged =
        apply("showFrequencySpan", {}, [this](bool on) { values.showFrequencySpan = on; });
    out.onYAutoscaleChanged = apply("yAutoscale", {}, [this](bool on) { values.yAutoscale = on; });
    out.onXAutoscaleChanged = apply("xAutoscale", {}, [this](bool on) { values.xAutoscale = on; });
    out.onYAxisTypeChanged = [this](instruments::FftYAxisType type) {
        values.yAxisType = type;
        // Choosing log also sets the text display to full, before the rebuild, so the panel gets
        // both in one bundle. Other types leave the display as it was, and the log names just the
        // axis type.
        if (type == instruments::FftYAxisType::log)
            values.yAxisTextDisplay = instruments::YAxisTextDisplay::full;
        log("yAxisType", QString::fromUtf8(instruments::fftYAxisTypeText(type)));
        rebuild();
    };
    out.onPhysicalRefPointChanged =
        apply("physicalRefPoint", {}, [this](double value) { values.physicalRefPoint = value; });
    out.onDbRefPointChanged =
        apply("dbRefPoint", {}, [this](double value) { values.dbRefPoint = value; });
    out.onYRangeChanged = [this](ValueRange range) {
        values.yRange = range;
        // Logged as one report for both limits, for example "0,500" for (0, 500).
        log("yRange", spectrum_tests::rangeText(range));
        rebuild();
    };
    out.onXRangeChanged = [this](ValueRange range) {
        values.xRange = range;
        log("xRange", spectrum_tests::rangeText(range));
        rebuild();
    };
    out.onLineThicknessChanged = [this](std::int64_t thickness) {
        values.lineThickness = thickness;
        log("lineThickness", QString::number(thickness));
        rebuild();
    };
    out.onLineColorChanged = [this](Argb color) {
        values.lineColor = color;
        // Lower-case hexadecimal without a prefix: 0xFFF47171 is logged as "fff47171". Leading
        // zeros are dropped, so a colour with zero alpha gives a shorter text.
        log("lineColor", QString::number(color, 16));
        rebuild();
    };
    out.onYAxisTextDisplayChanged = [this](const std::string& text) {
        // The field keeps the enum value converted from the text, while the log keeps the text as
        // the panel sent it.
        values.yAxisTextDisplay = instruments::getYAxisTextTypeFromString(text);
        log("yAxisTextDisplay", QString::fromStdString(text));
        rebuild();
    };
    return out;
}

// The recorder's reports with the axis key first. The stand applies what the
// page would to the shared records.
template <>
inline RecorderSettingsValues PanelPage<RecorderSettings>::bundle()
{
    // Copies the map but not the axis records, which are held by shared pointers. A limit changed
    // by a callback therefore shows at once in bundles already handed out as well.
    RecorderSettingsValues out = values;
    // Looks a key up at the time of the call. The single axis comes first, under its own name or
    // the text key, then the signals' axes; an unknown key gives null, and the limit callbacks
    // then skip the write but still log and rebuild.
    const auto axis = [this](const std::string& key) -> instruments::YAxisRef {
        if (values.singleYAxisProperties &&
            (key == values.singleYAxisProperties->name || key == kRecorderSingleAxisTextKey))
            return values.singleYAxisProperties;
        const auto found = values.yAxisProperties.find(key);
        return found == values.yAxisProperties.end() ? nullptr : found->second;
    };
    // Joins key and value with a colon, so a lower limit of −2 under "YAxis" is logged as
    // "YAxis:-2".
    const auto keyed = [](const std::string& key, const QString& value) {
        return QString::fromStdString(key) + ":" + value;
    };
    out.onAutoscaleChanged = [this, keyed](const std::string& key, bool on) {
        log("autoscale", keyed(key, on ? "true" : "false"));
        rebuild();
    };
    out.onLowerLimitChanged = [this, axis, keyed](const std::string& key, double value) {
        if (const auto found = axis(key))
            found->limits = {value, found->limits.second};
        log("lowerLimit", keyed(key, QString::number(value, 'g', 17)));
        rebuild();
    };
    out.onUpperLimitChanged = [this, axis, keyed](const std::string& key, double value) {
        if (const auto found = axis(key))
            found->limits = {found->limits.first, value};
        log("upperLimit", keyed(key, QString::number(value, 'g', 17)));
        rebuild();
    };
    out.onLineThicknessChanged = [this, keyed](const std::string& key, double value) {
        // The stored thickness is the one for the whole recorder, so it follows the global key; a
        // report under a signal's key is logged and leaves it alone.
        if (key == kRecorderGlobalAxisKey)
            values.lineThickness = value;
        log("lineThickness", keyed(key, QString::number(value, 'g', 17)));
        rebuild();
    };
    out.onDisplayWindowChanged = [this](std::int64_t window) {
        values.displayWindowInMicroseconds = window;
        log("displayWindow", QString::number(window));
        rebuild();
    };
    out.onAxisColorChanged = [this, keyed](const std::string& key, Argb color) {
        log("axisColor", keyed(key, QString::number(color, 16)));
        rebuild();
    };
    out.onSingleYAxisChanged = [this](bool on) {
        values.singleYAxis = on;
        log("singleYAxis", on ? "true" : "false");
        rebuild();
    };
    // No rebuild: the page does not rebuild for it either.
    out.onAxisTextDisplayChanged = [this, keyed](const std::string& key, const std::string& text) {
        log("axisTextDisplay", keyed(key, QString::fromStdString(text)));
    };
    out.onAutoResolutionChanged = [this](bool on) {
        values.autoResolution = on;
        log("autoResolution", on ? "true" : "false");
        rebuild();
    };
    out.onResolutionChanged = [this](std::int64_t resolution) {
        values.resolution = resolution;
        log("resolution", QString::number(resolution));
        rebuild();
    };
    return out;
}

} // namespace panel_tests

namespace spectrum_tests {

// An FFT preview's values on a signal of range −5 to 5 (0 dB reference 5).
inline FFTMeterSettingsValues fftStandValues()
{
    // Both axes start on manual ranges, and the fields not named here keep the defaults of the
    // struct.
    FFTMeterSettingsValues values;
    values.numberOfLines = 1024;
    values.yAutoscale = false;
    values.xAutoscale = false;
    values.yRange = {0.0, 10.0};
    values.xRange = {0.0, 500.0};
    values.zeroDbReference = 5.0;
    values.lineThickness = 2;
    values.lineColor = 0xFFF47171;
    values.physicalRefPoint = 1.0;
    values.dbRefPoint = 0.0;
    return values;
}

// A recorder with two signals, A autoscaled on (0, 5) and B manual on (−2, 3).
inline RecorderSettingsValues recorderStandValues()
{
    // Makes new axis records on each call. Limits are edited in place through shared pointers, so
    // this keeps one stand's edits out of the next.
    RecorderSettingsValues values;
    auto a = instruments::YAxisProperties::empty(0xFFF47171, 1, "QV-1001 AI0");
    a->limits = {0.0, 5.0};
    auto b = instruments::YAxisProperties::empty(0xFF74FB9B, 1, "QV-1001 AI1");
    // Only B is switched over, because an axis from empty() starts autoscaled.
    b->autoscale = false;
    b->limits = {-2.0, 3.0};
    values.yAxisProperties.insert({"/QV-1001/IO/AI0/Sig/AI0", a});
    values.yAxisProperties.insert({"/QV-1001/IO/AI1/Sig/AI1", b});
    // Given a name so that the bundle's lookup finds it under "YAxis".
    values.singleYAxisProperties = instruments::YAxisProperties::empty(0xFFFFFFFF, 1, "YAxis");
    values.lineThickness = 1.0;
    // Ten million microseconds, a window of 10 s.
    values.displayWindowInMicroseconds = 10000000;
    values.autoResolution = true;
    values.resolution = 2;
    return values;
}

// Must stay equal to the keys that recorderStandValues() inserts, since tests find an axis by
// them.
inline const std::string kSignalA = "/QV-1001/IO/AI0/Sig/AI0";
inline const std::string kSignalB = "/QV-1001/IO/AI1/Sig/AI1";

} // namespace spectrum_tests
