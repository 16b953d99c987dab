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

inline QString reportText(const instruments::ProcedureArguments& arguments)
{
    QStringList parts;
    for (const auto& [name, text] : arguments)
        parts << QString::fromStdString(name + "=" + text);
    return "{" + parts.join(",") + "}";
}
inline QString reportText(const property_picker::PropertyPickerResult& picked)
{
    return picked.label;
}
inline QString reportText(const ValueRange& range)
{
    return QString("(%1, %2)").arg(range.first, 0, 'g', 17).arg(range.second, 0, 'g', 17);
}
inline QString reportText(const std::vector<std::string>& ids)
{
    QStringList parts;
    for (const auto& id : ids)
        parts << QString::fromStdString(id);
    return parts.join(",");
}
template <typename Value>
QString reportText(const common::OrderedMap<std::string, Value>& map)
{
    QStringList parts;
    for (const auto& [key, value] : map)
        parts << QString::fromStdString(key) + "=" + panel_tests::reportText(value);
    return parts.join(",");
}
inline QString reportText(int value)
{
    return QString::number(value);
}
template <typename Enum>
    requires std::is_enum_v<Enum>
QString reportText(Enum value)
{
    return QString::number(static_cast<int>(value));
}
using panel_tests::reportText;

template <typename Panel>
class ViewPanelPage
{
public:
    using Values = typename Panel::ValuesType;
    using Maker = std::function<Panel*(const Values&, const PanelContext&, QWidget*)>;

    explicit ViewPanelPage(Values start, QSize size = {640, 1000}, Maker make = {},
                           std::function<void(PanelContext&)> adjust = {})
        : values(std::move(start)), dialogs(window)
    {
        window.setObjectName("PanelPageWindow");
        window.setStyleSheet("#PanelPageWindow { background: #121212; }");
        window.resize(size);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        PanelContext context;
        context.screen = &window;
        if (adjust)
            adjust(context);
        panel = make ? make(bundle(), context, &window) : new Panel(bundle(), context, &window);
        column->addWidget(panel);
        column->addStretch(1);
        window.show();
        Dialogs::settle();
    }
    ~ViewPanelPage()
    {
        while (ui_kit::ModalOverlay* overlay = dialogs.openOverlay())
            overlay->cancel();
        testing_support::drainEvents();
    }

    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        return panel->template findChild<T*>(key);
    }
    panels::SettingsRow* row(const QString& key) const { return find<panels::SettingsRow>(key); }
    GroupingWidget* group(const QString& key) const { return find<GroupingWidget>(key); }
    QString rowValue(const QString& key) const
    {
        auto* shown = row(key);
        return shown ? shown->valueText() : QStringLiteral("<no row %1>").arg(key);
    }
    bool shows(const QString& key) const
    {
        QWidget* target = find(key);
        return target && target->isVisibleTo(&window);
    }
    void tap(const QString& key)
    {
        QWidget* target = find(key);
        ASSERT_NE(target, nullptr) << key.toStdString();
        ASSERT_TRUE(target->isVisibleTo(&window)) << key.toStdString() << " is hidden";
        if (auto* grouping = qobject_cast<GroupingWidget*>(target))
            target = grouping->header();
        QTest::mouseClick(target, Qt::LeftButton);
        Dialogs::settle();
    }
    void enter(const QString& key, const QString& text)
    {
        tap(key);
        ASSERT_NE(dialogs.textField(), nullptr) << key.toStdString();
        dialogs.type(text);
        dialogs.confirm();
    }
    void rebuild() { panel->setValues(PanelValues{bundle()}); }
    std::vector<Report> reportsOf(const std::string& field) const
    {
        std::vector<Report> found;
        for (const Report& one : reports)
            if (one.field == field)
                found.push_back(one);
        return found;
    }

    QWidget window;
    Values values;
    Dialogs dialogs;
    Panel* panel = nullptr;
    std::vector<Report> reports;

private:
    template <typename Arg, typename Field>
    std::function<void(Arg)> setter(Field Values::*member, const char* name)
    {
        return [this, member, name](Arg value) {
            values.*member = value;
            reports.push_back({name, reportText(values.*member)});
            rebuild();
        };
    }

    Values bundle();
};

template <>
inline GeneralPropertySettingsValues ViewPanelPage<GeneralPropertySettings>::bundle()
{
    using V = GeneralPropertySettingsValues;
    V out = values;
    out.onPropertyPicked = [this](const property_picker::PropertyPickerResult& picked) {
        values.binding = picked.binding;
        values.valueType = picked.valueType.toStdString();
        reports.push_back({"picked", picked.label});
        rebuild();
    };
    out.onTextColorChanged = setter<Argb>(&V::textColor, "textColor");
    out.onButtonColorChanged = setter<Argb>(&V::buttonColor, "buttonColor");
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
inline Recorder2DSettingsValues ViewPanelPage<Recorder2DSettings>::bundle()
{
    using V = Recorder2DSettingsValues;
    V out = values;
    out.onXAxisTitleChanged = setter<const std::string&>(&V::xAxisTitle, "xAxisTitle");
    out.onYAxisTitleChanged = setter<const std::string&>(&V::yAxisTitle, "yAxisTitle");
    out.onLineColorChanged = setter<Argb>(&V::lineColor, "lineColor");
    out.onXRangeChanged = setter<ValueRange>(&V::xRange, "xRange");
    out.onYRangeChanged = setter<ValueRange>(&V::yRange, "yRange");
    out.onXAutoscaleChanged = setter<bool>(&V::xAutoscale, "xAutoscale");
    out.onYAutoscaleChanged = setter<bool>(&V::yAutoscale, "yAutoscale");
    return out;
}

template <>
inline VectorScopeSettingsValues ViewPanelPage<VectorScopeSettings>::bundle()
{
    using V = VectorScopeSettingsValues;
    V out = values;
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
inline MapSettingsValues ViewPanelPage<MapSettings>::bundle()
{
    using V = MapSettingsValues;
    V out = values;
    out.onLineThicknessChanged = setter<const map::GroupThickness&>(&V::lineThickness, "lineThickness");
    out.onColorsChanged = setter<const map::GroupColors&>(&V::colors, "colors");
    out.onShowPathsChanged = setter<const map::GroupFlags&>(&V::showPaths, "showPaths");
    return out;
}

template <>
inline ImageSettingsValues ViewPanelPage<ImageSettings>::bundle()
{
    using V = ImageSettingsValues;
    V out = values;
    out.onImagePathChanged = setter<const std::string&>(&V::imagePath, "imagePath");
    out.onImageFitChanged = setter<instruments::ImageFit>(&V::imageFit, "imageFit");
    out.onImageSourceChanged = setter<instruments::ImageSource>(&V::imageSource, "imageSource");
    return out;
}

// An answer the test gives when it wants: a read held until released.
template <typename T>
class HeldAnswer
{
public:
    HeldAnswer() { m_promise.start(); }
    QCoro::Task<T> wait()
    {
        QFuture<T> future = m_promise.future();
        co_return co_await future;
    }
    void release(T value)
    {
        m_promise.addResult(std::move(value));
        m_promise.finish();
    }

private:
    QPromise<T> m_promise;
};

} // namespace view_panel_tests
