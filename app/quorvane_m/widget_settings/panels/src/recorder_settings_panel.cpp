#include "quorvane_m/widget_settings/recorder_settings_panel.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/widget_settings/panels/meter_panel_parts.h"
#include "quorvane_m/widget_settings/panels/option_row.h"
#include "quorvane_m/widget_settings/panels/panel_notices.h"
#include "quorvane_m/widget_settings/panels/panel_number.h"
#include "quorvane_m/widget_settings/panels/panel_rows.h"
#include "quorvanem/common/fixed_text.h"
#include "quorvanem/common/number_text.h"
#include "quorvanem/ui_kit/color_picker_dialog.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/text_controller.h"
#include "quorvanem/ui_kit/theme.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace widget_settings {

using shell::AppLocalizations;
using namespace panels;

namespace recorder_settings {

int limitDecimals(const Limits& limits)
{
    const double span = std::abs(limits.second - limits.first);
    if (!(span < 1))
        return 1;
    for (int k = 1; k <= 10; ++k)
        if (span * std::pow(10.0, k) >= 1)
            return k + 1;
    return 11;
}

QString limitText(double value, const Limits& limits, bool autoResolution, std::int64_t resolution)
{
    if (!autoResolution)
        return common::toFixed(value, decimalsOf(resolution));
    const int decimals = limitDecimals(limits);
    return decimals < 11 ? common::toFixed(value, decimals) : common::toExponential(value, 5);
}

std::optional<QString> yMinProblem(const QString& text, double axisMaximum)
{
    if (text.isEmpty())
        return AppLocalizations::recorderPanelEnterAValue;
    const std::optional<double> value = readPanelNumber(text);
    if (!value)
        return AppLocalizations::recorderPanelYMinNotANumber;
    if (!(*value < axisMaximum))
        return AppLocalizations::spectrumPanelYMinNotBelowMax;
    return std::nullopt;
}

std::optional<QString> yMaxProblem(const QString& text, double axisMinimum)
{
    if (text.isEmpty())
        return AppLocalizations::recorderPanelEnterAValue;
    const std::optional<double> value = readPanelNumber(text);
    if (!value)
        return AppLocalizations::recorderPanelYMaxNotANumber;
    if (!(*value > axisMinimum))
        return AppLocalizations::recorderPanelYMaxNotAboveMin;
    return std::nullopt;
}

std::optional<QString> yMinConfirmProblem(const QString& text, double axisMaximum)
{
    return axisMinimumProblem(text, axisMaximum);
}

std::optional<QString> yMaxConfirmProblem(const QString& text, double axisMinimum)
{
    return axisMaximumProblem(text, axisMinimum);
}

std::optional<QString> displayWindowProblem(const QString& text)
{
    if (text.isEmpty())
        return AppLocalizations::recorderPanelEnterAValue;
    const QString normal = withDecimalPoints(text);
    const std::optional<double> value = readPanelNumber(normal);
    if (!value)
        return AppLocalizations::recorderPanelWindowNotANumber;
    const QString outOfRange =
        AppLocalizations::recorderWindowSizeRange(AppLocalizations::recorderPanelWindowMaximum);
    if (*value < 0.5 || *value > 60)
        return outOfRange;
    // The text is judged as typed as well, so a value that rounds into the
    // range on reading is still refused.
    const qsizetype point = normal.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? normal : normal.left(point);
    const QString fraction = point < 0 ? QString() : normal.mid(point + 1);
    const bool onePoint = normal.count(QLatin1Char('.')) == 1;
    if (const std::optional<std::int64_t> seconds = common::parseIntegerText(whole.toStdString())) {
        if (*seconds > 60)
            return outOfRange;
        const bool fractionBeyondZero =
            std::any_of(fraction.begin(), fraction.end(),
                        [](QChar digit) { return digit != QLatin1Char('0'); });
        if (*seconds == 60 && onePoint && fractionBeyondZero)
            return outOfRange;
        if (*seconds == 0 && onePoint && !fraction.isEmpty() &&
            fraction.front().unicode() < QLatin1Char('5').unicode())
            return outOfRange;
    }
    return std::nullopt;
}

std::optional<std::int64_t> displayWindowMicroseconds(const QString& text)
{
    const std::optional<double> seconds = readPanelNumber(text);
    if (!seconds)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*seconds * 1000000.0));
}

std::optional<QString> resolutionProblem(const QString& text)
{
    if (text.isEmpty())
        return AppLocalizations::recorderPanelEnterAValue;
    const std::optional<std::int64_t> resolution = common::parseIntegerText(text.toStdString());
    if (!resolution)
        return AppLocalizations::recorderPanelResolutionNotInteger;
    if (*resolution < 0)
        return AppLocalizations::recorderPanelResolutionNegative;
    if (*resolution > 15)
        return AppLocalizations::recorderPanelResolutionTooHigh;
    return std::nullopt;
}

std::optional<QString> resolutionConfirmProblem(const QString& text)
{
    const std::optional<std::int64_t> resolution = common::parseIntegerText(text.toStdString());
    if (!resolution)
        return AppLocalizations::recorderPanelResolutionNotANumber;
    if (*resolution < 0)
        return AppLocalizations::recorderPanelResolutionNotPositive;
    return std::nullopt;
}

} // namespace recorder_settings

namespace {

constexpr int kRecorderColorCircle = 25;
constexpr int kRecorderIndent = 20;

// The rows under thin dividers, indented by `indent`.
QWidget* recorderColumn(std::initializer_list<QWidget*> rows, int indent = 0)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->setSpacing(0);
    auto* column = new PanelColumn(holder);
    for (QWidget* row : rows)
        column->addRow(row);
    layout->addWidget(column);
    return holder;
}

GroupingWidget* recorderGroup(const QString& key, const QString& title, QWidget* content,
                              GroupingWidget::Icons icons = GroupingWidget::checkBoxIcons())
{
    auto* group = new GroupingWidget(false, title, {}, content, std::move(icons));
    group->setObjectName(key);
    return group;
}

std::int64_t wholeThickness(double thickness)
{
    return std::isfinite(thickness) ? static_cast<std::int64_t>(std::trunc(thickness)) : 1;
}

} // namespace

RecorderSettings::RecorderSettings(const RecorderSettingsValues& initial,
                                   const PanelContext& context, QWidget* parent)
    : TypedSettingsPanel(context, parent), m_values(initial),
      m_yMinField(new ui_kit::TextController(QString(), this)),
      m_yMaxField(new ui_kit::TextController(QString(), this)),
      m_resolutionField(new ui_kit::TextController(QString(), this)),
      m_windowField(new ui_kit::TextController(
          common::toFixed(static_cast<double>(initial.displayWindowInMicroseconds) / 1000000.0, 1),
          this))
{
    setObjectName("RecorderSettings");
    using L = AppLocalizations;
    m_singleYMax = new SettingsRow("recorder_y_max", L::spectrumPanelYMax);
    m_singleYMin = new SettingsRow("recorder_y_min", L::spectrumPanelYMin);
    m_singleLimits = recorderGroup("recorder_y_axis_limits", L::recorderPanelManualLimits,
                                   recorderColumn({m_singleYMax, m_singleYMin}));
    m_singleFormatting = new OptionRow("recorder_y_axis_type", L::recorderPanelYAxisDisplayType,
                                       L::recorderPanelYAxisDisplayType, yAxisTextDisplayOptions());
    m_single = recorderGroup("single_y_axis", L::recorderPanelSingleYAxis,
                             recorderColumn({m_singleLimits, m_singleFormatting}));
    m_lineThickness = new OptionRow("recorder_global_line_thickness", L::spectrumPanelLineThickness,
                                    L::spectrumPanelLineThickness, lineThicknessOptions());
    m_window = new SettingsRow("recorder_display_window", L::recorderPanelDisplayedWindow);
    auto* subtitle = new QLabel(L::recorderPanelDisplayedWindowSubtitle, m_window);
    subtitle->setObjectName("SettingsRowSubtitle");
    subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                                .arg(ui_kit::colors::hint.name(QColor::HexArgb))
                                .arg(kNoteSize + 2));
    static_cast<QVBoxLayout*>(m_window->layout())->insertWidget(1, subtitle);
    m_resolution = new SettingsRow("manual_resolution_input", L::recorderPanelResolution);
    auto* resolutionNote = new QLabel(L::recorderPanelResolutionNote);
    resolutionNote->setObjectName("manual_resolution_note");
    resolutionNote->setWordWrap(true);
    resolutionNote->setContentsMargins(16, 4, 16, 8);
    resolutionNote->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px; background: transparent;")
            .arg(ui_kit::colors::white.name(QColor::HexArgb))
            .arg(kNoteSize + 2));
    m_manualResolution =
        recorderGroup("manual_resolution", L::recorderPanelManualResolution,
                      recorderColumn({m_resolution, resolutionNote}, kRecorderIndent));
    m_signalColumn = new QWidget;
    auto* signalLayout = new QVBoxLayout(m_signalColumn);
    signalLayout->setContentsMargins(kRecorderIndent, 0, 0, 0);
    signalLayout->setSpacing(0);
    m_signalOptions = recorderGroup("recorder_signal_options", L::recorderPanelSignalOptions,
                                    m_signalColumn, GroupingWidget::chevronIcons());

    addRowsUnderDividers(
        *this, {m_single, m_lineThickness, m_window, m_manualResolution, m_signalOptions});

    m_single->setOnToggle([this](bool on) { report(m_values.onSingleYAxisChanged, on); });
    m_singleLimits->setOnToggle([this](bool) { toggleAutoscale({true, {}}); });
    m_singleYMax->setOnTap([this] { editLimit({true, {}}, true, m_singleYMax->valueText()); });
    m_singleYMin->setOnTap([this] { editLimit({true, {}}, false, m_singleYMin->valueText()); });
    m_singleFormatting->setOnChosen([this](const QString& label) {
        chooseFormatting({true, {}}, label);
    });
    m_lineThickness->setOnChosen([this](const QString& label) { chooseGlobalThickness(label); });
    m_window->setOnTap([this] { editDisplayWindow(); });
    m_manualResolution->setOnToggle(
        [this](bool manual) { report(m_values.onAutoResolutionChanged, !manual); });
    m_resolution->setOnTap([this] { editResolution(); });
    m_signalOptions->setOnToggle([this](bool open) {
        m_signalOptionsOpen = open;
        render();
    });
    rebuildSignalSections();
    render();
}

GroupingWidget* RecorderSettings::signalSection(const std::string& signalId) const
{
    for (const SignalRows& rows : m_signalRows)
        if (rows.key == signalId)
            return rows.section;
    return nullptr;
}

void RecorderSettings::setPanelValues(const RecorderSettingsValues& values)
{
    m_values = values;
    if (!m_openSignal.empty() &&
        m_values.yAxisProperties.find(m_openSignal) == m_values.yAxisProperties.end())
        m_openSignal.clear();
    rebuildSignalSections();
    render();
}

instruments::YAxisRef RecorderSettings::axisOf(const AxisChoice& choice) const
{
    if (choice.single)
        return m_values.singleYAxisProperties;
    const auto found = m_values.yAxisProperties.find(choice.key);
    return found == m_values.yAxisProperties.end() ? nullptr : found->second;
}

std::string RecorderSettings::limitIdentity(const AxisChoice& choice) const
{
    if (!choice.single)
        return choice.key;
    return m_values.singleYAxisProperties ? m_values.singleYAxisProperties->name : std::string();
}

void RecorderSettings::rebuildSignalSections()
{
    std::vector<std::string> keys;
    for (const auto& [key, axis] : m_values.yAxisProperties)
        keys.push_back(key);
    const bool same =
        std::equal(keys.begin(), keys.end(), m_signalRows.begin(), m_signalRows.end(),
                   [](const std::string& key, const SignalRows& rows) { return key == rows.key; });
    if (same)
        return;
    // A section may be the sender of this rebuild: it goes later.
    for (const SignalRows& rows : m_signalRows) {
        rows.section->hide();
        rows.section->deleteLater();
    }
    m_signalRows.clear();
    for (const std::string& key : keys) {
        m_signalRows.push_back(makeSignalRows(key));
        m_signalColumn->layout()->addWidget(m_signalRows.back().section);
    }
}

RecorderSettings::SignalRows RecorderSettings::makeSignalRows(const std::string& key)
{
    using L = AppLocalizations;
    const QString id = QString::fromStdString(key);
    SignalRows rows;
    rows.key = key;
    rows.yMax = new SettingsRow("recorder_y_max", L::spectrumPanelYMax);
    rows.yMin = new SettingsRow("recorder_y_min", L::spectrumPanelYMin);
    rows.limits = recorderGroup("recorder_" + id + "_limits", L::recorderPanelManualLimits,
                                recorderColumn({rows.yMax, rows.yMin}));
    rows.formatting =
        new OptionRow("recorder_" + id + "_y_axis_type", L::spectrumPanelNumberFormatting,
                      L::spectrumPanelNumberFormatting, yAxisTextDisplayOptions());
    rows.lineThickness =
        new OptionRow("recorder_" + id + "_line_thickness", L::spectrumPanelLineThickness,
                      L::spectrumPanelLineThickness, lineThicknessOptions());
    rows.color = new SettingsRow("recorder_" + id + "_color", L::spectrumPanelSignalColor);
    rows.circle = new ColorCircle(kRecorderColorCircle, QColor());
    rows.color->setTrailing(rows.circle);
    rows.section =
        recorderGroup(id + "_options", QString(),
                      recorderColumn({rows.limits, rows.formatting, rows.lineThickness, rows.color},
                                     kRecorderIndent),
                      GroupingWidget::chevronIcons());

    const AxisChoice choice{false, key};
    rows.section->setOnToggle([this, key](bool) { toggleSignalSection(key); });
    rows.limits->setOnToggle([this, choice](bool) { toggleAutoscale(choice); });
    rows.yMax->setOnTap(
        [this, choice, row = rows.yMax] { editLimit(choice, true, row->valueText()); });
    rows.yMin->setOnTap(
        [this, choice, row = rows.yMin] { editLimit(choice, false, row->valueText()); });
    rows.formatting->setOnChosen(
        [this, choice](const QString& label) { chooseFormatting(choice, label); });
    rows.lineThickness->setOnChosen(
        [this, key](const QString& label) { chooseThickness(key, label); });
    rows.color->setOnTap([this, key] { pickColor(key); });
    return rows;
}

void RecorderSettings::renderLimits(const instruments::YAxisProperties& axis, SettingsRow& yMax,
                                    SettingsRow& yMin) const
{
    yMax.setValueText(recorder_settings::limitText(axis.limits.second, axis.limits,
                                                   m_values.autoResolution, m_values.resolution));
    yMin.setValueText(recorder_settings::limitText(axis.limits.first, axis.limits,
                                                   m_values.autoResolution, m_values.resolution));
}

void RecorderSettings::render()
{
    m_single->setValue(m_values.singleYAxis);
    const auto& single = m_values.singleYAxisProperties;
    m_singleLimits->setVisible(single != nullptr);
    m_singleFormatting->setVisible(single != nullptr);
    if (single) {
        m_singleLimits->setValue(!single->autoscale);
        renderLimits(*single, *m_singleYMax, *m_singleYMin);
        m_singleFormatting->setValueText(yAxisTextDisplayLabel(single->yAxisTextDisplay));
        m_singleFormatting->setCurrentLabel(yAxisTextDisplayLabel(single->yAxisTextDisplay));
    }
    const QString thickness = QString::number(wholeThickness(m_values.lineThickness));
    m_lineThickness->setValueText(thickness);
    m_lineThickness->setCurrentLabel(thickness);
    m_window->setValueText(
        common::toFixed(static_cast<double>(m_values.displayWindowInMicroseconds) / 1000000.0, 1));
    m_manualResolution->setValue(!m_values.autoResolution);
    m_resolution->setValueText(QString::number(m_values.resolution));
    m_signalOptions->setValue(m_signalOptionsOpen);

    for (const SignalRows& rows : m_signalRows) {
        const auto found = m_values.yAxisProperties.find(rows.key);
        if (found == m_values.yAxisProperties.end() || !found->second)
            continue;
        const instruments::YAxisProperties& axis = *found->second;
        rows.section->setTitle(
            AppLocalizations::recorderSignalOptionsTitle(QString::fromStdString(axis.name)));
        rows.section->setValue(rows.key == m_openSignal);
        rows.limits->setVisible(!m_values.singleYAxis);
        rows.limits->setValue(!axis.autoscale);
        renderLimits(axis, *rows.yMax, *rows.yMin);
        rows.formatting->setVisible(!m_values.singleYAxis);
        rows.formatting->setValueText(yAxisTextDisplayLabel(axis.yAxisTextDisplay));
        rows.formatting->setCurrentLabel(yAxisTextDisplayLabel(axis.yAxisTextDisplay));
        rows.lineThickness->setValueText(QString::number(axis.lineThickness));
        rows.lineThickness->setCurrentLabel(QString::number(axis.lineThickness));
        rows.circle->setColor(colorOf(axis.color));
    }
}

void RecorderSettings::toggleAutoscale(const AxisChoice& choice)
{
    const instruments::YAxisRef axis = axisOf(choice);
    if (!axis)
        return;
    axis->autoscale = !axis->autoscale;
    render();
    report(m_values.onAutoscaleChanged, limitIdentity(choice), axis->autoscale);
}

void RecorderSettings::chooseFormatting(const AxisChoice& choice, const QString& label)
{
    const instruments::YAxisRef axis = axisOf(choice);
    if (!axis)
        return;
    const std::string text = label.toLower().toStdString();
    axis->yAxisTextDisplay = instruments::getYAxisTextTypeFromString(text);
    // The page does not rebuild for it: the panel shows it itself.
    render();
    report(m_values.onAxisTextDisplayChanged,
           choice.single ? std::string(kRecorderSingleAxisTextKey) : choice.key, text);
}

void RecorderSettings::chooseGlobalThickness(const QString& label)
{
    bool ok = false;
    const int thickness = label.toInt(&ok);
    if (!ok)
        return;
    report(m_values.onLineThicknessChanged, std::string(kRecorderGlobalAxisKey),
           static_cast<double>(thickness));
    for (const auto& [key, axis] : m_values.yAxisProperties)
        if (axis)
            axis->lineThickness = thickness;
    render();
}

void RecorderSettings::chooseThickness(const std::string& key, const QString& label)
{
    bool ok = false;
    const int thickness = label.toInt(&ok);
    const instruments::YAxisRef axis = axisOf({false, key});
    if (!ok || !axis)
        return;
    axis->lineThickness = thickness;
    render();
    report(m_values.onLineThicknessChanged, key, static_cast<double>(thickness));
}

void RecorderSettings::pickColor(const std::string& key)
{
    const instruments::YAxisRef axis = axisOf({false, key});
    if (!axis)
        return;
    QPointer<RecorderSettings> self(this);
    // Every move colours the axis at once; "Cancel" moves it back to where it started.
    shell::fireAndForget(ui_kit::showColorPickerNotification(
        panelDialogScreen(*this), colorOf(axis->color),
        [self, axis](QColor color) {
            axis->color = argbOf(color);
            if (self)
                self->render();
        },
        [self, axis, key] {
            if (self)
                report(self->m_values.onAxisColorChanged, key, Argb{axis->color});
        }));
}

void RecorderSettings::toggleSignalSection(const std::string& key)
{
    m_openSignal = m_openSignal == key ? std::string() : key;
    render();
}

void RecorderSettings::editLimit(const AxisChoice& choice, bool maximum, const QString& shown)
{
    ui_kit::TextController* field = maximum ? m_yMaxField : m_yMinField;
    field->setText(shown);
    QPointer<RecorderSettings> self(this);
    // The other end is read when the validator runs.
    ui_kit::TextValidator validator = [self, choice,
                                       maximum](const QString& text) -> std::optional<QString> {
        const instruments::YAxisRef axis = self ? self->axisOf(choice) : nullptr;
        if (!axis)
            return std::nullopt;
        return maximum ? recorder_settings::yMaxProblem(text, axis->limits.first)
                       : recorder_settings::yMinProblem(text, axis->limits.second);
    };
    shell::fireAndForget(ui_kit::showTextInputNotification(
        panelDialogScreen(*this),
        maximum ? AppLocalizations::spectrumPanelYMax : AppLocalizations::spectrumPanelYMin, field,
        [self, choice, maximum] {
            if (self)
                self->confirmLimit(choice, maximum);
        },
        std::move(validator), numberEntryOptions()));
}

void RecorderSettings::confirmLimit(const AxisChoice& choice, bool maximum)
{
    const instruments::YAxisRef axis = axisOf(choice);
    if (!axis)
        return;
    ui_kit::TextController* field = maximum ? m_yMaxField : m_yMinField;
    field->setText(withDecimalPoints(field->text()));
    const QString text = field->text();
    if (const auto problem =
            maximum ? recorder_settings::yMaxConfirmProblem(text, axis->limits.first)
                    : recorder_settings::yMinConfirmProblem(text, axis->limits.second)) {
        showPanelNotice(*this, *problem, ui_kit::NoticeColor::plain);
        return;
    }
    const double value = *readPanelNumber(text);
    report(maximum ? m_values.onUpperLimitChanged : m_values.onLowerLimitChanged,
           limitIdentity(choice), value);
}

void RecorderSettings::editDisplayWindow()
{
    QPointer<RecorderSettings> self(this);
    shell::fireAndForget(ui_kit::showTextInputNotification(
        panelDialogScreen(*this), AppLocalizations::recorderPanelDisplayedWindowTitle,
        m_windowField,
        [self] {
            if (self)
                self->confirmDisplayWindow();
        },
        [](const QString& text) { return recorder_settings::displayWindowProblem(text); },
        {ui_kit::KeyboardType::numeric(false, true), std::nullopt}));
}

void RecorderSettings::confirmDisplayWindow()
{
    m_windowField->setText(withDecimalPoints(m_windowField->text()));
    if (const auto microseconds =
            recorder_settings::displayWindowMicroseconds(m_windowField->text()))
        report(m_values.onDisplayWindowChanged, *microseconds);
}

void RecorderSettings::editResolution()
{
    QPointer<RecorderSettings> self(this);
    shell::fireAndForget(ui_kit::showTextInputNotification(
        panelDialogScreen(*this), AppLocalizations::recorderPanelResolution, m_resolutionField,
        [self] {
            if (self)
                self->confirmResolution();
        },
        [](const QString& text) { return recorder_settings::resolutionProblem(text); },
        {ui_kit::KeyboardType::numeric(false, false), 2}));
}

void RecorderSettings::confirmResolution()
{
    const QString text = m_resolutionField->text();
    if (const auto problem = recorder_settings::resolutionConfirmProblem(text)) {
        showPanelNotice(*this, *problem, ui_kit::NoticeColor::plain);
        return;
    }
    report(m_values.onResolutionChanged, *common::parseIntegerText(text.toStdString()));
}

} // namespace widget_settings
