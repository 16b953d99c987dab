/*
 * Supplies bundle() for five more panels, mostly by pairing each callback with the field it sets
 * and the name it is reported under. The shared setter then does the work, so a new setting
 * normally needs one more such line. Picking a property changes two fields at once and is written
 * out by hand. HeldAnswer at the end lets a test decide when an asynchronous read completes, and
 * so look at a panel before and after its answer.
 */
#pragma once

// The settings page's stand-in around the general property, 2-D recorder,
// vector scope, map and image panels: it keeps the preview's values, each
// callback sets its field, records the report and hands the panel the new
// bundle, as the page's rebuild does. The dialogs are driven through their
// keys (panel_harness.h).

#include "panel_harness.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/view_settings_panels.h"

#include <QFuture>
#include <QPromise>
#include <functional>
#include <qcoro/qcorofuture.h>

namespace view_panel_tests {

using namespace panel_tests;
using namespace widget_settings;

// Works for a Panel whose bundle() is specialised; the alias itself adds no behaviour.
template <typename Panel>
using ViewPanelPage = PanelPage<Panel>;

} // namespace view_panel_tests

namespace panel_tests {

template <>
inline GeneralPropertySettingsValues PanelPage<GeneralPropertySettings>::bundle()
{
    using V = GeneralPropertySettingsValues;
    V out = values;
    out.onPropertyPicked = [this](const property_picker::PropertyPickerResult& picked) {
        // Binding and value type are stored together before the single rebuild, so the panel is
        // not given a new binding with the old type in between.
        values.binding = picked.binding;
        values.valueType = picked.valueType.toStdString();
        // Pushed straight into the reports with the picked label as its text, so a test compares
        // what the user saw and not the binding.
        reports.push_back({"picked", picked.label});
        rebuild();
    };
    out.onTextColorChanged = setter<Argb>(&V::textColor, "textColor");
    out.onButtonColorChanged = setter<Argb>(&V::buttonColor, "buttonColor");
    // The type in angle brackets is the callback's parameter, a const reference for strings and
    // structs and a plain value for enums and numbers.
    out.onButtonTextChanged = setter<const std::string&>(&V::buttonText, "buttonText");
    out.onBoolDisplayChanged = setter<instruments::BoolDisplayStyle>(&V::boolDisplay, "boolDisplay");
    out.onNumericDisplayChanged =
        setter<instruments::NumericDisplayStyle>(&V::numericDisplay, "numericDisplay");
    out.onSliderAxisChanged = setter<instruments::SliderAxis>(&V::sliderAxis, "sliderAxis");
    out.onValueDecorationChanged =
        setter<instruments::ValueDecoration>(&V::valueDecoration, "valueDecoration");
    out.onDecorationColorChanged = setter<Argb>(&V::decorationColor, "decorationColor");
    out.onValueIndicatorChanged =
        setter<instruments::ValueIndicator>(&V::valueIndicator, "valueIndicator");
    out.onCallableResultChanged =
        setter<instruments::CallableResultDisplay>(&V::callableResult, "callableResult");
    out.onResultHoldSecondsChanged = setter<std::int64_t>(&V::resultHoldSeconds, "resultHoldSeconds");
    out.onDecimalPlacesChanged = setter<std::int64_t>(&V::decimalPlaces, "decimalPlaces");
    out.onProcedureArgumentsChanged =
        setter<const instruments::ProcedureArguments&>(&V::procedureArguments, "procedureArguments");
    return out;
}

template <>
inline Recorder2DSettingsValues PanelPage<Recorder2DSettings>::bundle()
{
    using V = Recorder2DSettingsValues;
    V out = values;
    out.onXAxisTitleChanged = setter<const std::string&>(&V::xAxisTitle, "xAxisTitle");
    out.onYAxisTitleChanged = setter<const std::string&>(&V::yAxisTitle, "yAxisTitle");
    out.onLineColorChanged = setter<Argb>(&V::lineColor, "lineColor");
    // Here the ranges are plain fields of the stand's values, whereas on the real page they end up
    // in the preview's repository.
    out.onXRangeChanged = setter<ValueRange>(&V::xRange, "xRange");
    out.onYRangeChanged = setter<ValueRange>(&V::yRange, "yRange");
    out.onXAutoscaleChanged = setter<bool>(&V::xAutoscale, "xAutoscale");
    out.onYAutoscaleChanged = setter<bool>(&V::yAutoscale, "yAutoscale");
    return out;
}

template <>
inline VectorScopeSettingsValues PanelPage<VectorScopeSettings>::bundle()
{
    using V = VectorScopeSettingsValues;
    V out = values;
    // Carries the whole list in order, so a swap of two signals arrives as one report and causes
    // one rebuild.
    out.onSignalIdsChanged = setter<const std::vector<std::string>&>(&V::signalIds, "signalIds");
    out.onVoltageScaleChanged = setter<double>(&V::voltageScale, "voltageScale");
    out.onCurrentScaleChanged = setter<double>(&V::currentScale, "currentScale");
    out.onGridDivisionsChanged = setter<int>(&V::gridDivisions, "gridDivisions");
    out.onShowResultsChanged = setter<bool>(&V::showResults, "showResults");
    out.onShowFrequencyInfoChanged = setter<bool>(&V::showFrequencyInfo, "showFrequencyInfo");
    out.onPhaseCountChanged = setter<int>(&V::phaseCount, "phaseCount");
    return out;
}

template <>
inline MapSettingsValues PanelPage<MapSettings>::bundle()
{
    using V = MapSettingsValues;
    V out = values;
    // The three map reports carry whole maps keyed by group and replace the stored one. The panel
    // therefore has to send the entries of the unchanged groups along with the changed one.
    out.onLineThicknessChanged = setter<const map::GroupThickness&>(&V::lineThickness, "lineThickness");
    out.onColorsChanged = setter<const map::GroupColors&>(&V::colors, "colors");
    out.onShowPathsChanged = setter<const map::GroupFlags&>(&V::showPaths, "showPaths");
    return out;
}

template <>
inline ImageSettingsValues PanelPage<ImageSettings>::bundle()
{
    using V = ImageSettingsValues;
    V out = values;
    // Each image report sets just its own field; a new source, for instance, leaves the stored
    // path as it was.
    out.onImagePathChanged = setter<const std::string&>(&V::imagePath, "imagePath");
    out.onImageFitChanged = setter<instruments::ImageFit>(&V::imageFit, "imageFit");
    out.onImageSourceChanged = setter<instruments::ImageSource>(&V::imageSource, "imageSource");
    return out;
}

} // namespace panel_tests

namespace view_panel_tests {

// An answer the test gives when it wants: a read held until released.
template <typename T>
class HeldAnswer
{
public:
    // Starts the promise at once, so a future taken before the release belongs to a running
    // operation.
    HeldAnswer() { m_promise.start(); }
    // Suspends the caller until release(). If the release came first, the future already holds the
    // value and the wait ends straight away.
    QCoro::Task<T> wait()
    {
        QFuture<T> future = m_promise.future();
        co_return co_await future;
    }
    void release(T value)
    {
        // The value goes in before finish(), because the waiter resumes on the finish and then
        // reads the result. Call release() once: a finished promise ignores further results.
        m_promise.addResult(std::move(value));
        m_promise.finish();
    }

private:
    // A QPromise can be moved but not copied, so the same holds for HeldAnswer; hand it to a
    // panel's callbacks by reference.
    QPromise<T> m_promise;
};

} // namespace view_panel_tests
