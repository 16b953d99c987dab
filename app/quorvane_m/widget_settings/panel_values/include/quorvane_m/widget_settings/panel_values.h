#pragma once

// What the instrument settings page hands the settings panel of each
// instrument kind: the preview's current values with one change callback per
// value, what a panel needs of the app, the panels' common base, and the
// table of panel makers by kind.
//
// The page builds the bundle anew at every rebuild from its current preview.
// A panel is made once per kind (from its first bundle) and is then handed
// every new bundle through setValues, so its own display state (open
// sections, the colours its rows show, text fields) survives the rebuilds.
// A callback always acts on the page's current preview, never on the values
// the bundle was built with.

#include "quorvane/fft/fft_widget.h"
#include "quorvane/fft/spectrum_axes.h"
#include "quorvane/gauges/alert_reset.h"
#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/general_property/property_binding.h"
#include "quorvane/image/image_widget.h"
#include "quorvane/instruments/control_widget.h"
#include "quorvane/instruments/y_axis_properties.h"
#include "quorvane/map/map_widget.h"
#include "quorvane_m/property_picker/property_picker_result.h"
#include "quorvanem/common/data_type.h"
#include "quorvanem/common/ordered_collections.h"
#include "quorvanem/common/signal_info.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <qnamespace.h>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace common {
class Clock;
}
namespace connection {
class OpenDAQRepository;
}
namespace platform {
class FileDialogs;
}
namespace signals_feature {
class SignalsRepository;
}

namespace widget_settings {

// 32-bit ARGB, as the records store colours.
using Argb = std::uint32_t;
// (lower, upper).
using ValueRange = instruments::spectrum::Range;

// What a panel needs of the app besides its values. Every member may be
// missing (null or empty) in a bare test or a gallery scene; a panel then
// leaves out what needs it.
struct PanelContext
{
    // The settings page: dialogs and notices open over its window.
    QPointer<QWidget> screen;
    // The stack the settings page is on; the property picker and other full
    // pages push here.
    QPointer<ui_kit::NavigationStack> navigation;
    // The device service: component reads and callable arguments.
    connection::OpenDAQRepository* deviceService = nullptr;
    // The signal catalogue of the connected device.
    signals_feature::SignalsRepository* signalCatalogue = nullptr;
    // The platform's file dialogs (the image panel's "BROWSE").
    platform::FileDialogs* fileDialogs = nullptr;
    // The notice bar of the page's window.
    QPointer<ui_kit::NoticeHost> notices;
    // The clock pages time their delays on (the property picker's typing).
    common::Clock* clock = nullptr;
    // The instrument images folder ("widget_images"), made when missing.
    std::function<QString()> imagesDirectory;
};

// The LED panel: ten values, then ten callbacks.
struct LedSettingsValues
{
    Argb color = 0;
    double lowerLimit = 0.0;
    Argb lowerLimitColor = 0;
    double upperLimit = 0.0;
    Argb upperLimitColor = 0;
    bool enableUpperLimit = false;
    bool enableLowerLimit = false;
    bool enableSoundAlert = false;
    gauges::AlertReset resetType = gauges::AlertReset::user;
    std::int64_t timeoutInMs = 0;

    std::function<void(std::int64_t)> onTimeoutInMsChanged;
    std::function<void(gauges::AlertReset)> onResetTypeChanged;
    std::function<void(Argb)> onColorChanged;
    std::function<void(bool)> onEnableLowerLimitChanged;
    std::function<void(bool)> onEnableUpperLimitChanged;
    std::function<void(double)> onLowerLimitChanged;
    // Only with the colour the picker's "Change" confirmed.
    std::function<void(Argb)> onLowerLimitColorChanged;
    std::function<void(double)> onUpperLimitChanged;
    std::function<void(Argb)> onUpperLimitColorChanged;
    std::function<void(bool)> onEnableSoundAlertChanged;
};

struct BarSettingsValues
{
    double minValue = 0.0;
    double maxValue = 0.0;
    double lowerLimit = 0.0;
    Argb lowerLimitColor = 0;
    double upperLimit = 0.0;
    Argb upperLimitColor = 0;
    bool enableUpperLimit = false;
    bool enableLowerLimit = false;
    Argb barColor = 0;
    Qt::Orientation axis = Qt::Vertical;

    std::function<void(double)> onMinValueChanged;
    std::function<void(double)> onMaxValueChanged;
    std::function<void(bool)> onEnableLowerLimitChanged;
    std::function<void(bool)> onEnableUpperLimitChanged;
    std::function<void(double)> onLowerLimitChanged;
    std::function<void(Argb)> onLowerLimitColorChanged;
    std::function<void(double)> onUpperLimitChanged;
    std::function<void(Argb)> onUpperLimitColorChanged;
    std::function<void(Argb)> onBarColorChanged;
    std::function<void(Qt::Orientation)> onAxisChanged;
};

struct AnalogMeterSettingsValues
{
    std::int64_t resolution = 0;
    double minValue = 0.0;
    double maxValue = 0.0;
    common::DataType dataType = common::DataType::act;
    std::int64_t displayWindowInMicroseconds = 0;
    double lowerLimit = 0.0;
    Argb lowerLimitColor = 0;
    double upperLimit = 0.0;
    Argb upperLimitColor = 0;
    bool enableUpperLimit = false;
    bool enableLowerLimit = false;

    std::function<void(std::int64_t)> onResolutionChanged;
    std::function<void(double)> onMinValueChanged;
    std::function<void(double)> onMaxValueChanged;
    std::function<void(common::DataType)> onDataTypeChanged;
    std::function<void(std::int64_t)> onDisplayWindowChanged;
    std::function<void(bool)> onEnableLowerLimitChanged;
    std::function<void(bool)> onEnableUpperLimitChanged;
    std::function<void(double)> onLowerLimitChanged;
    std::function<void(Argb)> onLowerLimitColorChanged;
    std::function<void(double)> onUpperLimitChanged;
    std::function<void(Argb)> onUpperLimitColorChanged;
};

struct DigitalMeterSettingsValues
{
    Argb textColor = 0;
    std::int64_t resolution = 0;
    common::DataType dataType = common::DataType::act;
    double lowerLimit = 0.0;
    Argb lowerLimitColor = 0;
    double upperLimit = 0.0;
    Argb upperLimitColor = 0;
    bool enableUpperLimit = false;
    bool enableLowerLimit = false;
    std::int64_t displayWindowInMicroseconds = 0;

    std::function<void(Argb)> onTextColorChanged;
    std::function<void(std::int64_t)> onResolutionChanged;
    std::function<void(common::DataType)> onDataTypeChanged;
    std::function<void(bool)> onEnableLowerLimitChanged;
    std::function<void(bool)> onEnableUpperLimitChanged;
    std::function<void(double)> onLowerLimitChanged;
    std::function<void(Argb)> onLowerLimitColorChanged;
    std::function<void(double)> onUpperLimitChanged;
    std::function<void(Argb)> onUpperLimitColorChanged;
    std::function<void(std::int64_t)> onDisplayWindowChanged;
};

// The axis keys of the recorder's reports besides the per-signal keys (signal
// ids) and the single axis's record name (autoscale and limits).
inline constexpr char kRecorderGlobalAxisKey[] = "global";
inline constexpr char kRecorderSingleAxisTextKey[] = "singleYAxis";

// The axis records are the very objects the preview's repository (and the
// edited recorder) hold: a panel that changes a record's colour, autoscale,
// text display or thickness before it reports changes them for both.
struct RecorderSettingsValues
{
    common::OrderedMap<std::string, instruments::YAxisRef> yAxisProperties;
    double lineThickness = 1.0;
    std::int64_t displayWindowInMicroseconds = 0;
    instruments::YAxisRef singleYAxisProperties;
    bool singleYAxis = false;
    bool autoResolution = true;
    std::int64_t resolution = 0;

    // (axis key, value) for the per-axis reports.
    std::function<void(const std::string&, bool)> onAutoscaleChanged;
    std::function<void(const std::string&, double)> onLowerLimitChanged;
    std::function<void(const std::string&, double)> onUpperLimitChanged;
    // Key "global": every per-signal axis.
    std::function<void(const std::string&, double)> onLineThicknessChanged;
    std::function<void(std::int64_t)> onDisplayWindowChanged;
    // After the panel set the record's colour.
    std::function<void(const std::string&, Argb)> onAxisColorChanged;
    std::function<void(bool)> onSingleYAxisChanged;
    // "baseline" or "full"; the page does not rebuild for it.
    std::function<void(const std::string&, const std::string&)> onAxisTextDisplayChanged;
    std::function<void(bool)> onAutoResolutionChanged;
    std::function<void(std::int64_t)> onResolutionChanged;
};

// Start is the on state's entry, stop the off state's.
struct ButtonSettingsValues
{
    Argb startColor = 0;
    Argb stopColor = 0;
    std::string startTitle;
    std::string stopTitle;

    // Colours only with the picker's confirmed colour; titles after the text dialog.
    std::function<void(Argb)> onStartColorChanged;
    std::function<void(Argb)> onStopColorChanged;
    std::function<void(const std::string&)> onStartTitleChanged;
    std::function<void(const std::string&)> onStopTitleChanged;
};

// Keyed by GPS signal group; a report hands a whole new map.
struct MapSettingsValues
{
    map::GroupThickness lineThickness;
    map::GroupColors colors;
    map::GroupFlags showPaths;

    std::function<void(const map::GroupThickness&)> onLineThicknessChanged;
    std::function<void(const map::GroupColors&)> onColorsChanged;
    std::function<void(const map::GroupFlags&)> onShowPathsChanged;
};

struct FFTMeterSettingsValues
{
    std::int64_t numberOfLines = 1024;
    bool histogram = false;
    bool showGlobalMaximum = false;
    int globalMaximumPosition = 1;
    bool showFrequencySpan = true;
    // From the preview's repository.
    bool yAutoscale = true;
    bool xAutoscale = true;
    instruments::FftYAxisType yAxisType = instruments::FftYAxisType::lin;
    double physicalRefPoint = 1.0;
    double dbRefPoint = 0.0;
    // From the preview's repository.
    ValueRange yRange = instruments::spectrum::kUnsetRange;
    ValueRange xRange = instruments::spectrum::kUnsetRange;
    // The larger absolute end of the first input signal's range, 10 without one.
    double zeroDbReference = 10.0;
    // From the preview's repository.
    std::int64_t lineThickness = 1;
    Argb lineColor = 0;
    instruments::YAxisTextDisplay yAxisTextDisplay = instruments::YAxisTextDisplay::full;

    // The same count as the preview's does nothing.
    std::function<void(std::int64_t)> onNumberOfLinesChanged;
    std::function<void(bool)> onHistogramChanged;
    std::function<void(bool)> onShowGlobalMaximumChanged;
    std::function<void(int)> onGlobalMaximumPositionChanged;
    std::function<void(bool)> onShowFrequencySpanChanged;
    std::function<void(bool)> onYAutoscaleChanged;
    std::function<void(bool)> onXAutoscaleChanged;
    std::function<void(instruments::FftYAxisType)> onYAxisTypeChanged;
    std::function<void(double)> onPhysicalRefPointChanged;
    std::function<void(double)> onDbRefPointChanged;
    std::function<void(ValueRange)> onYRangeChanged;
    std::function<void(ValueRange)> onXRangeChanged;
    std::function<void(std::int64_t)> onLineThicknessChanged;
    std::function<void(Argb)> onLineColorChanged;
    // "baseline" or "full".
    std::function<void(const std::string&)> onYAxisTextDisplayChanged;
};

struct VectorScopeSettingsValues
{
    // In slot order.
    std::vector<std::string> signalIds;
    // A copy of the whole catalogue, in catalogue order.
    std::vector<common::SignalInfo> signalCatalogue;
    double voltageScale = 0.0;
    double currentScale = 0.0;
    int gridDivisions = 0;
    bool showResults = false;
    bool showFrequencyInfo = false;
    int phaseCount = 1;

    // A whole new id list, from the assignment dialog.
    std::function<void(const std::vector<std::string>&)> onSignalIdsChanged;
    std::function<void(double)> onVoltageScaleChanged;
    std::function<void(double)> onCurrentScaleChanged;
    std::function<void(int)> onGridDivisionsChanged;
    std::function<void(bool)> onShowResultsChanged;
    std::function<void(bool)> onShowFrequencyInfoChanged;
    std::function<void(int)> onPhaseCountChanged;
};

struct Recorder2DSettingsValues
{
    std::string xAxisTitle;
    std::string yAxisTitle;
    // From the preview's repository.
    Argb lineColor = 0;
    ValueRange xRange = instruments::spectrum::kUnsetRange;
    ValueRange yRange = instruments::spectrum::kUnsetRange;
    bool xAutoscale = true;
    bool yAutoscale = true;

    std::function<void(const std::string&)> onXAxisTitleChanged;
    std::function<void(const std::string&)> onYAxisTitleChanged;
    std::function<void(Argb)> onLineColorChanged;
    std::function<void(ValueRange)> onXRangeChanged;
    std::function<void(ValueRange)> onYRangeChanged;
    std::function<void(bool)> onXAutoscaleChanged;
    std::function<void(bool)> onYAutoscaleChanged;
};

struct ImageSettingsValues
{
    std::string imagePath;
    instruments::ImageFit imageFit = instruments::ImageFit::contain;
    instruments::ImageSource imageSource = instruments::ImageSource::file;

    std::function<void(const std::string&)> onImagePathChanged;
    std::function<void(instruments::ImageFit)> onImageFitChanged;
    std::function<void(instruments::ImageSource)> onImageSourceChanged;
};

struct GeneralPropertySettingsValues
{
    instruments::PropertyBinding binding;
    Argb textColor = 0;
    Argb buttonColor = 0;
    std::string buttonText;
    std::string valueType;
    instruments::BoolDisplayStyle boolDisplay = instruments::BoolDisplayStyle::switchControl;
    instruments::NumericDisplayStyle numericDisplay = instruments::NumericDisplayStyle::textField;
    instruments::SliderAxis sliderAxis = instruments::SliderAxis::horizontal;
    instruments::ValueDecoration valueDecoration = instruments::ValueDecoration::underline;
    Argb decorationColor = 0;
    instruments::ValueIndicator valueIndicator = instruments::ValueIndicator::chevron;
    instruments::CallableResultDisplay callableResult = instruments::CallableResultDisplay::dialog;
    std::int64_t resultHoldSeconds = 0;
    std::int64_t decimalPlaces = 0;
    instruments::ProcedureArguments procedureArguments;

    // A new pick: call onProcedureArgumentsChanged with an empty map first,
    // then this.
    std::function<void(const property_picker::PropertyPickerResult&)> onPropertyPicked;
    std::function<void(Argb)> onTextColorChanged;
    std::function<void(Argb)> onButtonColorChanged;
    std::function<void(const std::string&)> onButtonTextChanged;
    std::function<void(instruments::BoolDisplayStyle)> onBoolDisplayChanged;
    std::function<void(instruments::NumericDisplayStyle)> onNumericDisplayChanged;
    std::function<void(instruments::SliderAxis)> onSliderAxisChanged;
    std::function<void(instruments::ValueDecoration)> onValueDecorationChanged;
    std::function<void(Argb)> onDecorationColorChanged;
    std::function<void(instruments::ValueIndicator)> onValueIndicatorChanged;
    std::function<void(instruments::CallableResultDisplay)> onCallableResultChanged;
    std::function<void(std::int64_t)> onResultHoldSecondsChanged;
    std::function<void(std::int64_t)> onDecimalPlacesChanged;
    std::function<void(const instruments::ProcedureArguments&)> onProcedureArgumentsChanged;
};

// One kind's bundle.
using PanelValues =
    std::variant<LedSettingsValues, BarSettingsValues, AnalogMeterSettingsValues,
                 DigitalMeterSettingsValues, RecorderSettingsValues, ButtonSettingsValues,
                 MapSettingsValues, FFTMeterSettingsValues, VectorScopeSettingsValues,
                 Recorder2DSettingsValues, ImageSettingsValues, GeneralPropertySettingsValues>;

// The kind whose panel takes `values`.
instruments::ControlWidgetType panelKindOf(const PanelValues& values);

// The common base of the twelve panels.
class SettingsPanel : public QWidget
{
    Q_OBJECT

public:
    SettingsPanel(PanelContext context, QWidget* parent = nullptr);
    ~SettingsPanel() override;

    const PanelContext& context() const { return m_context; }

    // Every rebuild of the page while the kind stays hands the new bundle
    // here (not after the panel was made from its first one). The panel shows
    // the new values and keeps its own display state.
    virtual void setValues(const PanelValues& values) = 0;

private:
    PanelContext m_context;
};

// A panel of one kind: the bundle arrives as its own struct. A bundle of
// another kind is ignored.
template <typename Values>
class TypedSettingsPanel : public SettingsPanel
{
public:
    using ValuesType = Values;
    using SettingsPanel::SettingsPanel;

    void setValues(const PanelValues& values) final
    {
        if (const auto* own = std::get_if<Values>(&values))
            setPanelValues(*own);
    }

protected:
    virtual void setPanelValues(const Values& values) = 0;
};

// Makes a kind's panel from its first bundle; null when it cannot.
using SettingsPanelMaker = std::function<SettingsPanel*(
    const PanelValues& initial, const PanelContext& context, QWidget* parent)>;

// The panels by instrument kind; a kind without a maker gets the empty area.
// The settings page's dependencies carry one; `main` and the gallery fill it.
class SettingsPanelMakers
{
public:
    void set(instruments::ControlWidgetType kind, SettingsPanelMaker maker);
    // Null when the kind has none.
    const SettingsPanelMaker* find(instruments::ControlWidgetType kind) const;
    bool contains(instruments::ControlWidgetType kind) const { return find(kind) != nullptr; }
    bool empty() const { return m_makers.empty(); }

    // The panel for `initial`'s kind, or null when that kind has no maker.
    SettingsPanel* make(const PanelValues& initial, const PanelContext& context,
                        QWidget* parent) const;

private:
    std::map<instruments::ControlWidgetType, SettingsPanelMaker> m_makers;
};

// The maker of a panel class constructed as
// `Panel(const Panel::ValuesType&, const PanelContext&, QWidget* parent)`.
template <typename Panel>
SettingsPanelMaker panelMakerOf()
{
    return [](const PanelValues& initial, const PanelContext& context,
              QWidget* parent) -> SettingsPanel* {
        const auto* own = std::get_if<typename Panel::ValuesType>(&initial);
        return own ? new Panel(*own, context, parent) : nullptr;
    };
}

} // namespace widget_settings
