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

inline QString rangeText(ValueRange range)
{
    return QString::number(range.first, 'g', 17) + "," + QString::number(range.second, 'g', 17);
}

template <typename Panel>
class Stand
{
public:
    using Values = typename Panel::ValuesType;

    explicit Stand(Values start, QSize size = {640, 1400})
        : values(std::move(start)), dialogs(window)
    {
        window.setObjectName("SpectrumStandWindow");
        window.setStyleSheet("#SpectrumStandWindow { background: #121212; }");
        window.resize(size);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        PanelContext context;
        context.screen = &window;
        panel = new Panel(bundle(), context, &window);
        column->addWidget(panel);
        column->addStretch(1);
        window.show();
        Dialogs::settle();
    }
    ~Stand()
    {
        while (ui_kit::ModalOverlay* overlay = dialogs.openOverlay())
            overlay->cancel();
        testing_support::drainEvents();
    }

    template <typename T = QWidget>
    T* find(const QString& key, QWidget* inside = nullptr) const
    {
        return (inside ? inside : static_cast<QWidget*>(panel))->template findChild<T*>(key);
    }
    panels::SettingsRow* row(const QString& key, QWidget* inside = nullptr) const
    {
        return find<panels::SettingsRow>(key, inside);
    }
    QString rowValue(const QString& key, QWidget* inside = nullptr) const
    {
        auto* shown = row(key, inside);
        return shown ? shown->valueText() : QStringLiteral("<no row %1>").arg(key);
    }
    GroupingWidget* group(const QString& key) const { return find<GroupingWidget>(key); }
    bool shows(const QString& key, QWidget* inside = nullptr)
    {
        QWidget* target = find(key, inside);
        return target && target->isVisibleTo(&window);
    }
    void tap(const QString& key, QWidget* inside = nullptr)
    {
        QWidget* target = find(key, inside);
        ASSERT_NE(target, nullptr) << key.toStdString();
        ASSERT_TRUE(target->isVisibleTo(&window)) << key.toStdString() << " is hidden";
        if (auto* grouping = qobject_cast<GroupingWidget*>(target))
            target = grouping->header();
        QTest::mouseClick(target, Qt::LeftButton);
        Dialogs::settle();
    }
    // Types `text` into the dialog `key` opens and confirms it.
    void enter(const QString& key, const QString& text, QWidget* inside = nullptr)
    {
        tap(key, inside);
        ASSERT_NE(dialogs.textField(), nullptr) << key.toStdString();
        dialogs.type(text);
        dialogs.confirm();
    }
    // The notice bar's text while it shows, and that it is the plain one.
    QString notice()
    {
        ui_kit::NoticeHost* host = ui_kit::NoticeHost::of(&window);
        if (!host->isShowing())
            return {};
        EXPECT_EQ(host->color(), ui_kit::NoticeColor::plain);
        return host->text();
    }
    void clearNotice() { ui_kit::NoticeHost::of(&window)->hide(); }
    void rebuild() { panel->setValues(PanelValues{bundle()}); }
    std::vector<Report> reportsOf(const std::string& field) const
    {
        std::vector<Report> found;
        for (const Report& one : reports)
            if (one.field == field)
                found.push_back(one);
        return found;
    }
    void log(const std::string& field, const QString& value) { reports.push_back({field, value}); }

    QWidget window;
    Values values;
    Dialogs dialogs;
    Panel* panel = nullptr;
    std::vector<Report> reports;

private:
    Values bundle();
};

template <>
inline FFTMeterSettingsValues Stand<FFTMeterSettings>::bundle()
{
    using panel_tests::reportText;
    FFTMeterSettingsValues out = values;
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
        log("yRange", rangeText(range));
        rebuild();
    };
    out.onXRangeChanged = [this](ValueRange range) {
        values.xRange = range;
        log("xRange", rangeText(range));
        rebuild();
    };
    out.onLineThicknessChanged = [this](std::int64_t thickness) {
        values.lineThickness = thickness;
        log("lineThickness", QString::number(thickness));
        rebuild();
    };
    out.onLineColorChanged = [this](Argb color) {
        values.lineColor = color;
        log("lineColor", QString::number(color, 16));
        rebuild();
    };
    out.onYAxisTextDisplayChanged = [this](const std::string& text) {
        values.yAxisTextDisplay = instruments::getYAxisTextTypeFromString(text);
        log("yAxisTextDisplay", QString::fromStdString(text));
        rebuild();
    };
    return out;
}

// The recorder's reports with the axis key first. The stand applies what the
// page would to the shared records.
template <>
inline RecorderSettingsValues Stand<RecorderSettings>::bundle()
{
    RecorderSettingsValues out = values;
    const auto axis = [this](const std::string& key) -> instruments::YAxisRef {
        if (values.singleYAxisProperties &&
            (key == values.singleYAxisProperties->name || key == kRecorderSingleAxisTextKey))
            return values.singleYAxisProperties;
        const auto found = values.yAxisProperties.find(key);
        return found == values.yAxisProperties.end() ? nullptr : found->second;
    };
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

// An FFT preview's values on a signal of range −5 to 5 (0 dB reference 5).
inline FFTMeterSettingsValues fftStandValues()
{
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
    RecorderSettingsValues values;
    auto a = instruments::YAxisProperties::empty(0xFFF47171, 1, "QV-1001 AI0");
    a->limits = {0.0, 5.0};
    auto b = instruments::YAxisProperties::empty(0xFF74FB9B, 1, "QV-1001 AI1");
    b->autoscale = false;
    b->limits = {-2.0, 3.0};
    values.yAxisProperties.insert({"/QV-1001/IO/AI0/Sig/AI0", a});
    values.yAxisProperties.insert({"/QV-1001/IO/AI1/Sig/AI1", b});
    values.singleYAxisProperties = instruments::YAxisProperties::empty(0xFFFFFFFF, 1, "YAxis");
    values.lineThickness = 1.0;
    values.displayWindowInMicroseconds = 10000000;
    values.autoResolution = true;
    values.resolution = 2;
    return values;
}

inline const std::string kSignalA = "/QV-1001/IO/AI0/Sig/AI0";
inline const std::string kSignalB = "/QV-1001/IO/AI1/Sig/AI1";

} // namespace spectrum_tests
