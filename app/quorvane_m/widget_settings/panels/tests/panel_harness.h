#pragma once

// A stand-in for the settings page around one panel: it keeps the preview's
// values, and every callback sets its field, records what it reported and
// hands the panel the new bundle, as the page's rebuild does. The dialogs the
// panel opens are driven through their keys.

#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/widget_settings/meter_settings_panels.h"
#include "quorvane_m/widget_settings/panels/option_row.h"
#include "quorvane_m/widget_settings/panels/panel_rows.h"
#include "quorvanem/ui_kit/color_picker_dialog.h"
#include "quorvanem/ui_kit/detail/dialog_card.h"
#include "quorvanem/ui_kit/detail/option_rows.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace panel_tests {

using namespace widget_settings;

// One callback's report: the field's name and the value as text.
struct Report
{
    std::string field;
    QString value;
    friend bool operator==(const Report&, const Report&) = default;
    friend void PrintTo(const Report& report, std::ostream* out)
    {
        *out << report.field << "=" << report.value.toStdString();
    }
};

inline QString reportText(double value)
{
    return QString::number(value, 'g', 17);
}
inline QString reportText(bool value)
{
    return value ? "true" : "false";
}
inline QString reportText(std::int64_t value)
{
    return QString::number(value);
}
inline QString reportText(std::uint32_t value)
{
    return QString::number(value, 16);
}
inline QString reportText(common::DataType value)
{
    return QString::fromUtf8(common::dataTypeName(value));
}
inline QString reportText(gauges::AlertReset value)
{
    return gauges::alertResetText(value);
}
inline QString reportText(Qt::Orientation value)
{
    return value == Qt::Horizontal ? "horizontal" : "vertical";
}
inline QString reportText(const std::string& value)
{
    return QString::fromStdString(value);
}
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
        parts << QString::fromStdString(key) + "=" + reportText(value);
    return parts.join(",");
}
inline QString reportText(int value)
{
    return QString::number(value);
}
template <typename Enum>
requires std::is_enum_v<Enum> QString reportText(Enum value)
{
    return QString::number(static_cast<int>(value));
}

// The open dialog's parts, found by key.
class Dialogs
{
public:
    explicit Dialogs(QWidget& window) : m_window(window) {}

    ui_kit::ModalOverlay* openOverlay() const
    {
        for (auto* overlay : m_window.findChildren<ui_kit::ModalOverlay*>())
            if (!overlay->isFinished())
                return overlay;
        return nullptr;
    }
    bool isOpen() const { return openOverlay() != nullptr; }
    template <typename T>
    T* part(const QString& name) const
    {
        ui_kit::ModalOverlay* overlay = openOverlay();
        return overlay ? overlay->findChild<T*>(name) : nullptr;
    }
    QLabel* title() const { return part<QLabel>("NotificationDialogTitle"); }
    QLineEdit* textField() const { return part<QLineEdit>(ui_kit::kTextInputFieldKey); }
    // The message under the field; empty while it shows none.
    QString error() const
    {
        auto* label = part<QLabel>("NotificationDialogError");
        return label && label->isVisibleTo(openOverlay()) ? label->text() : QString();
    }
    void type(const QString& text) const
    {
        QLineEdit* field = textField();
        ASSERT_NE(field, nullptr);
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }
    void press(const QString& name) const
    {
        auto* button = part<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        settle();
    }
    void confirm() const { press(ui_kit::dialog_texts::confirmCaps); }
    void cancel() const { press(ui_kit::dialog_texts::cancel); }
    // The option rows of the open list, with the marked one.
    QStringList options() const
    {
        QStringList labels;
        if (ui_kit::ModalOverlay* overlay = openOverlay())
            for (auto* row : overlay->findChildren<ui_kit::detail::OptionRow*>())
                labels << row->label();
        return labels;
    }
    std::optional<QString> marked() const
    {
        if (ui_kit::ModalOverlay* overlay = openOverlay())
            for (auto* row : overlay->findChildren<ui_kit::detail::OptionRow*>())
                if (row->isMarked())
                    return row->label();
        return std::nullopt;
    }
    void choose(const QString& label) const
    {
        auto* row = part<ui_kit::detail::OptionRow>(ui_kit::kOptionKeyPrefix + label);
        ASSERT_NE(row, nullptr) << label.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
    }
    ui_kit::ColorPickerPanel* colorPicker() const
    {
        ui_kit::ModalOverlay* overlay = openOverlay();
        return overlay ? overlay->findChild<ui_kit::ColorPickerPanel*>() : nullptr;
    }
    void tapOutside() const
    {
        QTest::mouseClick(openOverlay()->content(), Qt::LeftButton, {}, {3, 3});
        settle();
    }
    QRect cardRect() const
    {
        auto* card = part<QWidget>(ui_kit::kDialogCardName);
        return card ? QRect(card->mapTo(&m_window, QPoint()), card->size()) : QRect();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private:
    QWidget& m_window;
};

// The page around one panel. Each panel kind's bundle, with its callbacks,
// is made by a specialisation of `bundle` in the harness of its tests.
template <typename Panel>
class PanelPage
{
public:
    using Values = typename Panel::ValuesType;
    using Maker = std::function<Panel*(const Values&, const PanelContext&, QWidget*)>;

    explicit PanelPage(Values start, QSize size = {640, 1000}, Maker make = {},
                       std::function<void(PanelContext&)> adjust = {})
        : PanelPage(std::move(start), size, "PanelPageWindow", std::move(make), std::move(adjust))
    {}
    PanelPage(const PanelPage&) = delete;
    PanelPage& operator=(const PanelPage&) = delete;
    ~PanelPage()
    {
        while (ui_kit::ModalOverlay* overlay = dialogs.openOverlay())
            overlay->cancel();
        testing_support::drainEvents();
    }

    // Inside `inside` when given, else anywhere in the panel.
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
    bool shows(const QString& key, QWidget* inside = nullptr) const
    {
        QWidget* target = find(key, inside);
        return target && target->isVisibleTo(&window);
    }
    // A tap on a row that the operator can see.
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
    // Types `text` into the number or label dialog of `key` and confirms it.
    void enter(const QString& key, const QString& text, QWidget* inside = nullptr)
    {
        tap(key, inside);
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
    void log(const std::string& field, const QString& value) { reports.push_back({field, value}); }

    QWidget window;
    Values values;
    Dialogs dialogs;
    Panel* panel = nullptr;
    std::vector<Report> reports;

protected:
    PanelPage(Values start, QSize size, const QString& windowName, Maker make = {},
              std::function<void(PanelContext&)> adjust = {})
        : values(std::move(start)), dialogs(window)
    {
        window.setObjectName(windowName);
        window.setStyleSheet(QStringLiteral("#%1 { background: #121212; }").arg(windowName));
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

    // The COLORING section's six callbacks, of the kinds that have one.
    void setLimitSetters(Values& out)
    {
        using V = Values;
        out.onEnableLowerLimitChanged = setter<bool>(&V::enableLowerLimit, "enableLowerLimit");
        out.onEnableUpperLimitChanged = setter<bool>(&V::enableUpperLimit, "enableUpperLimit");
        out.onLowerLimitChanged = setter<double>(&V::lowerLimit, "lowerLimit");
        out.onLowerLimitColorChanged = setter<Argb>(&V::lowerLimitColor, "lowerLimitColor");
        out.onUpperLimitChanged = setter<double>(&V::upperLimit, "upperLimit");
        out.onUpperLimitColorChanged = setter<Argb>(&V::upperLimitColor, "upperLimitColor");
    }

    Values bundle();
};

// Opens the option dialog of every option row the operator can see, checks
// that each label is painted whole, grabs the dialog as "<grab>_<row key>" and
// cancels it. Answers how many dialogs were opened.
template <typename Page>
int expectOptionLabelsWhole(Page& page, const QString& grab)
{
    int opened = 0;
    for (auto* row : page.panel->template findChildren<panels::OptionRow*>()) {
        if (!row->isVisibleTo(&page.window) || row->isInert())
            continue;
        QString key = row->objectName().isEmpty() ? row->title() : row->objectName();
        key.replace(QRegularExpression("[^A-Za-z0-9_]"), "_");
        SCOPED_TRACE(key.toStdString());
        QTest::mouseClick(row, Qt::LeftButton);
        Dialogs::settle();
        ui_kit::ModalOverlay* overlay = page.dialogs.openOverlay();
        if (!overlay) {
            ADD_FAILURE() << "no dialog";
            continue;
        }
        ++opened;
        const auto labels = overlay->template findChildren<ui_kit::detail::OptionRow*>();
        EXPECT_EQ(labels.size(), row->options().size());
        for (auto* label : labels)
            EXPECT_EQ(label->shownLabel(), label->label());
        testing_support::grabWidgetToPng(page.window, grab + "_" + key);
        page.dialogs.cancel();
    }
    return opened;
}

template <>
inline AnalogMeterSettingsValues PanelPage<AnalogMeterSettings>::bundle()
{
    using V = AnalogMeterSettingsValues;
    V out = values;
    out.onResolutionChanged = setter<std::int64_t>(&V::resolution, "resolution");
    out.onMinValueChanged = setter<double>(&V::minValue, "minValue");
    out.onMaxValueChanged = setter<double>(&V::maxValue, "maxValue");
    out.onDataTypeChanged = setter<common::DataType>(&V::dataType, "dataType");
    out.onDisplayWindowChanged =
        setter<std::int64_t>(&V::displayWindowInMicroseconds, "displayWindowInMicroseconds");
    setLimitSetters(out);
    return out;
}

template <>
inline BarSettingsValues PanelPage<BarSettings>::bundle()
{
    using V = BarSettingsValues;
    V out = values;
    out.onMinValueChanged = setter<double>(&V::minValue, "minValue");
    out.onMaxValueChanged = setter<double>(&V::maxValue, "maxValue");
    setLimitSetters(out);
    out.onBarColorChanged = setter<Argb>(&V::barColor, "barColor");
    out.onAxisChanged = setter<Qt::Orientation>(&V::axis, "axis");
    return out;
}

template <>
inline DigitalMeterSettingsValues PanelPage<DigitalMeterSettings>::bundle()
{
    using V = DigitalMeterSettingsValues;
    V out = values;
    out.onTextColorChanged = setter<Argb>(&V::textColor, "textColor");
    out.onResolutionChanged = setter<std::int64_t>(&V::resolution, "resolution");
    out.onDataTypeChanged = setter<common::DataType>(&V::dataType, "dataType");
    setLimitSetters(out);
    out.onDisplayWindowChanged =
        setter<std::int64_t>(&V::displayWindowInMicroseconds, "displayWindowInMicroseconds");
    return out;
}

template <>
inline LedSettingsValues PanelPage<LedSettings>::bundle()
{
    using V = LedSettingsValues;
    V out = values;
    out.onTimeoutInMsChanged = setter<std::int64_t>(&V::timeoutInMs, "timeoutInMs");
    out.onResetTypeChanged = setter<gauges::AlertReset>(&V::resetType, "resetType");
    out.onColorChanged = setter<Argb>(&V::color, "color");
    setLimitSetters(out);
    out.onEnableSoundAlertChanged = setter<bool>(&V::enableSoundAlert, "enableSoundAlert");
    return out;
}

template <>
inline ButtonSettingsValues PanelPage<ButtonSettings>::bundle()
{
    using V = ButtonSettingsValues;
    V out = values;
    out.onStartColorChanged = setter<Argb>(&V::startColor, "startColor");
    out.onStopColorChanged = setter<Argb>(&V::stopColor, "stopColor");
    out.onStartTitleChanged = setter<const std::string&>(&V::startTitle, "startTitle");
    out.onStopTitleChanged = setter<const std::string&>(&V::stopTitle, "stopTitle");
    return out;
}

// The limits of a fresh instrument's COLORING section.
template <typename Values>
void setPreviewLimits(Values& values)
{
    values.lowerLimit = 0.0;
    values.lowerLimitColor = 0xFF2196F3;
    values.upperLimit = 100.0;
    values.upperLimitColor = 0xFFF44336;
}

// The preview values of a fresh instrument of each kind.
inline AnalogMeterSettingsValues analogMeterValues()
{
    AnalogMeterSettingsValues values;
    values.resolution = 2;
    values.minValue = 0.0;
    values.maxValue = 100.0;
    values.dataType = common::DataType::act;
    values.displayWindowInMicroseconds = 500000;
    setPreviewLimits(values);
    return values;
}

inline BarSettingsValues barValues()
{
    BarSettingsValues values;
    values.minValue = 0.0;
    values.maxValue = 100.0;
    setPreviewLimits(values);
    values.barColor = 0xFF4CAF50;
    values.axis = Qt::Vertical;
    return values;
}

inline DigitalMeterSettingsValues digitalMeterValues()
{
    DigitalMeterSettingsValues values;
    values.textColor = 0xFFFFFFFF;
    values.resolution = 2;
    values.dataType = common::DataType::act;
    setPreviewLimits(values);
    values.displayWindowInMicroseconds = 500000;
    return values;
}

inline LedSettingsValues ledValues()
{
    LedSettingsValues values;
    values.color = 0xFF4CAF50;
    setPreviewLimits(values);
    values.resetType = gauges::AlertReset::user;
    values.timeoutInMs = 500;
    return values;
}

inline ButtonSettingsValues buttonValues()
{
    ButtonSettingsValues values;
    values.startColor = 0xFF4CAF50;
    values.stopColor = 0xFFF44336;
    values.startTitle = "START";
    values.stopTitle = "STOP";
    return values;
}

} // namespace panel_tests
