#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/panels/meter_panel_parts.h"
#include "quorvane_m/widget_settings/panels/panel_notices.h"
#include "quorvane_m/widget_settings/panels/panel_number.h"
#include "quorvane_m/widget_settings/recorder_2d_settings.h"
#include "quorvanem/common/fixed_text.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/text_controller.h"
#include "view_panel_layout.h"

#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace widget_settings {

using shell::AppLocalizations;
using namespace panels;

namespace {

using Axis = Recorder2DSettings::Axis;
using End = Recorder2DSettings::End;

struct LimitTexts
{
    const QString& title;
    const QString& notANumber;
    const QString& outOfOrder;
};

LimitTexts limitTexts(Axis axis, End end)
{
    using L = AppLocalizations;
    if (axis == Axis::x)
        return end == End::min ? LimitTexts{L::twoDPanelXMin, L::twoDPanelXMinNotANumber,
                                            L::twoDPanelXMinTooHigh}
                               : LimitTexts{L::twoDPanelXMax, L::twoDPanelXMaxNotANumber,
                                            L::twoDPanelXMaxTooLow};
    return end == End::min
               ? LimitTexts{L::twoDPanelYMin, L::twoDPanelYMinNotANumber, L::twoDPanelYMinTooHigh}
               : LimitTexts{L::twoDPanelYMax, L::twoDPanelYMaxNotANumber, L::twoDPanelYMaxTooLow};
}

QString shownTitle(const std::string& title)
{
    return title.empty() ? AppLocalizations::twoDPanelUnset : QString::fromStdString(title);
}

// The MAX and MIN rows of an axis under the axis's autoscale group, with the
// divider that parts them from it.
QWidget* limitRows(SettingsRow* max, SettingsRow* min)
{
    auto* box = new QWidget;
    box->setObjectName("recorder2d_limits");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* rows = new PanelColumn(box);
    view_panels::indentRow(max);
    view_panels::indentRow(min);
    rows->addRow(max);
    rows->addRow(min);
    column->addWidget(dividerLine(box));
    column->addWidget(rows);
    return box;
}

QWidget* axisBlock(GroupingWidget* group, QWidget* limits)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(group);
    column->addWidget(limits);
    return block;
}

} // namespace

Recorder2DSettings::Recorder2DSettings(const Recorder2DSettingsValues& initial,
                                       const PanelContext& context, QWidget* parent)
    : TypedSettingsPanel(context, parent), m_values(initial),
      m_xTitle(new ui_kit::TextController(QString::fromStdString(initial.xAxisTitle), this)),
      m_yTitle(new ui_kit::TextController(QString::fromStdString(initial.yAxisTitle), this)),
      m_xLimit(new ui_kit::TextController({}, this)), m_yLimit(new ui_kit::TextController({}, this))
{
    setObjectName("Recorder2DSettings");
    m_xTitleRow = new SettingsRow("recorder2d_x_axis_title", AppLocalizations::twoDPanelXAxisTitle);
    m_yTitleRow = new SettingsRow("recorder2d_y_axis_title", AppLocalizations::twoDPanelYAxisTitle);
    m_color = new ColorRow("recorder2d_signal_color", AppLocalizations::twoDPanelSignalColor,
                           ColorRowMode::remembering, view_panels::kColorCircle,
                           colorOf(initial.lineColor));
    m_yGroup = new GroupingWidget(initial.yAutoscale, AppLocalizations::twoDPanelYAutoscale, {});
    m_yGroup->setObjectName("recorder2d_y_autoscale");
    m_xGroup = new GroupingWidget(initial.xAutoscale, AppLocalizations::twoDPanelXAutoscale, {});
    m_xGroup->setObjectName("recorder2d_x_autoscale");
    m_yMax = new SettingsRow("recorder2d_y_max", AppLocalizations::twoDPanelYMax);
    m_yMin = new SettingsRow("recorder2d_y_min", AppLocalizations::twoDPanelYMin);
    m_xMax = new SettingsRow("recorder2d_x_max", AppLocalizations::twoDPanelXMax);
    m_xMin = new SettingsRow("recorder2d_x_min", AppLocalizations::twoDPanelXMin);
    m_yLimits = limitRows(m_yMax, m_yMin);
    m_xLimits = limitRows(m_xMax, m_xMin);
    addRowsUnderDividers(*this, {m_xTitleRow, m_yTitleRow, m_color, axisBlock(m_yGroup, m_yLimits),
                                 axisBlock(m_xGroup, m_xLimits)});

    m_xTitleRow->setOnTap([this] { editTitle(Axis::x); });
    m_yTitleRow->setOnTap([this] { editTitle(Axis::y); });
    m_color->setOnConfirm([this](QColor color) {
        // The dialog started with the received colour: an unchanged one goes nowhere.
        if (argbOf(color) != m_values.lineColor)
            report(m_values.onLineColorChanged, argbOf(color));
    });
    m_yGroup->setOnToggle(
        [this](bool) { report(m_values.onYAutoscaleChanged, !m_values.yAutoscale); });
    m_xGroup->setOnToggle(
        [this](bool) { report(m_values.onXAutoscaleChanged, !m_values.xAutoscale); });
    m_yMax->setOnTap([this] { editLimit(Axis::y, End::max); });
    m_yMin->setOnTap([this] { editLimit(Axis::y, End::min); });
    m_xMax->setOnTap([this] { editLimit(Axis::x, End::max); });
    m_xMin->setOnTap([this] { editLimit(Axis::x, End::min); });
    render();
}

QString Recorder2DSettings::formatLimit(double limit)
{
    return std::isfinite(limit) ? common::toFixed(limit, 2) : AppLocalizations::twoDPanelUnset;
}

std::optional<QString> Recorder2DSettings::limitError(Axis axis, End end, const QString& text,
                                                      ValueRange range)
{
    const LimitTexts texts = limitTexts(axis, end);
    const std::optional<double> value = panels::readPanelNumber(text);
    if (!value)
        return texts.notANumber;
    // An unmeasured other end (±infinity) sets no bound: the limit is taken
    // and that end stays unset until it is entered or measured.
    const double other = end == End::min ? range.second : range.first;
    const bool inOrder =
        !std::isfinite(other) || (end == End::min ? *value < other : *value > other);
    if (!inOrder)
        return texts.outOfOrder;
    return std::nullopt;
}

ui_kit::TextController* Recorder2DSettings::titleField(Axis axis) const
{
    return axis == Axis::x ? m_xTitle : m_yTitle;
}

ui_kit::TextController* Recorder2DSettings::limitField(Axis axis) const
{
    return axis == Axis::x ? m_xLimit : m_yLimit;
}

GroupingWidget* Recorder2DSettings::autoscaleGroup(Axis axis) const
{
    return axis == Axis::x ? m_xGroup : m_yGroup;
}

void Recorder2DSettings::setPanelValues(const Recorder2DSettingsValues& values)
{
    // The title fields follow the page only when it hands over another title.
    if (values.xAxisTitle != m_values.xAxisTitle)
        m_xTitle->setText(QString::fromStdString(values.xAxisTitle));
    if (values.yAxisTitle != m_values.yAxisTitle)
        m_yTitle->setText(QString::fromStdString(values.yAxisTitle));
    m_values = values;
    render();
}

void Recorder2DSettings::render()
{
    m_xTitleRow->setValueText(shownTitle(m_values.xAxisTitle));
    m_yTitleRow->setValueText(shownTitle(m_values.yAxisTitle));
    m_color->setInput(colorOf(m_values.lineColor));
    m_yGroup->setValue(m_values.yAutoscale);
    m_xGroup->setValue(m_values.xAutoscale);
    m_yLimits->setVisible(!m_values.yAutoscale);
    m_xLimits->setVisible(!m_values.xAutoscale);
    m_yMax->setValueText(formatLimit(m_values.yRange.second));
    m_yMin->setValueText(formatLimit(m_values.yRange.first));
    m_xMax->setValueText(formatLimit(m_values.xRange.second));
    m_xMin->setValueText(formatLimit(m_values.xRange.first));
}

void Recorder2DSettings::editTitle(Axis axis)
{
    ui_kit::TextController* field = titleField(axis);
    QPointer<Recorder2DSettings> self(this);
    shell::fireAndForget(ui_kit::showTextInputNotification(
        this,
        axis == Axis::x ? AppLocalizations::twoDPanelXAxisTitle
                        : AppLocalizations::twoDPanelYAxisTitle,
        field,
        [self, axis] {
            if (!self)
                return;
            self->render();
            const std::string title = self->titleField(axis)->text().toStdString();
            report(axis == Axis::x ? self->m_values.onXAxisTitleChanged
                                   : self->m_values.onYAxisTitleChanged,
                   title);
        },
        {}, {ui_kit::KeyboardType::text(), kTitleMaxLength}));
}

void Recorder2DSettings::editLimit(Axis axis, End end)
{
    ui_kit::TextController* field = limitField(axis);
    const ValueRange range = axis == Axis::x ? m_values.xRange : m_values.yRange;
    const double shown = end == End::min ? range.first : range.second;
    field->setText(std::isfinite(shown) ? formatLimit(shown) : QString());
    QPointer<Recorder2DSettings> self(this);
    shell::fireAndForget(ui_kit::showTextInputNotification(
        this, limitTexts(axis, end).title, field,
        [self, axis, end] {
            if (self)
                self->confirmLimit(axis, end);
        },
        [self, axis, end](const QString& text) -> std::optional<QString> {
            if (!self)
                return std::nullopt;
            return limitError(axis, end, text,
                              axis == Axis::x ? self->m_values.xRange : self->m_values.yRange);
        },
        panels::numberEntryOptions()));
}

void Recorder2DSettings::confirmLimit(Axis axis, End end)
{
    ui_kit::TextController* field = limitField(axis);
    field->setText(panels::withDecimalPoints(field->text()));
    const ValueRange range = axis == Axis::x ? m_values.xRange : m_values.yRange;
    if (const std::optional<QString> error = limitError(axis, end, field->text(), range)) {
        panels::showPanelNotice(*this, *error, ui_kit::NoticeColor::red);
        return;
    }
    const double value = *panels::readPanelNumber(field->text());
    const ValueRange changed =
        end == End::min ? ValueRange{value, range.second} : ValueRange{range.first, value};
    report(axis == Axis::x ? m_values.onXRangeChanged : m_values.onYRangeChanged, changed);
}

} // namespace widget_settings
