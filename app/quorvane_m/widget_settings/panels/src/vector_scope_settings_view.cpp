/*
 * Builds and drives the settings panel for a vector scope: phase count, signal slots, voltage and
 * current scales, grid divisions and two switches. Values arrive through the constructor or
 * setPanelValues, are kept in m_values, and render() copies them into the rows. Edits travel the
 * other way, through the callbacks held in m_values. Apart from the two switches, whose state the
 * panel flips itself, an edit is only reported, and the rows show it once setPanelValues delivers
 * new values. Slot rows are rebuilt when the list of role labels changes, and m_slots is replaced
 * together with the values.
 */
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/widget_settings/panels/option_row.h"
#include "quorvane_m/widget_settings/panels/panel_notices.h"
#include "quorvane_m/widget_settings/panels/panel_number.h"
#include "quorvane_m/widget_settings/vector_scope_settings.h"
#include "quorvanem/common/fixed_text.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/text_controller.h"
#include "quorvanem/ui_kit/theme.h"
#include "view_panel_layout.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace widget_settings {

using shell::AppLocalizations;
using namespace panels;

namespace {

constexpr int kSlotValueWidth = 200;
constexpr int kHeadingSize = 14;

QWidget* assignmentHeading()
{
    // Made without a parent; the layout it is added to reparents it, so the assignment widget then
    // owns it.
    auto* heading = new QLabel(AppLocalizations::scopePanelSignalAssignment);
    heading->setObjectName("vector_scope_signal_assignment");
    heading->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: bold; "
                                          "background: transparent; padding: 12px 16px 4px 16px;")
                               .arg(ui_kit::colors::white.name())
                               .arg(kHeadingSize));
    return heading;
}

GroupingWidget* switchRow(const QString& key, const QString& title, bool value)
{
    auto* row = new GroupingWidget(value, title, {});
    row->setObjectName(key);
    return row;
}

} // namespace

// m_slots is built while members are still being initialised; slotsOf may point at this because
// the base class is complete by then. The closing render() needs every row pointer set, so it has
// to stay after the rows are created.
VectorScopeSettings::VectorScopeSettings(const VectorScopeSettingsValues& initial,
                                         const PanelContext& context, QWidget* parent)
    : TypedSettingsPanel(context, parent), m_values(initial), m_slots(slotsOf(initial)),
      m_showResults(initial.showResults), m_showFrequencyInfo(initial.showFrequencyInfo),
      m_voltageField(new ui_kit::TextController({}, this)),
      m_currentField(new ui_kit::TextController({}, this))
{
    setObjectName("VectorScopeSettings");
    m_phaseCount = new OptionRow("vector_scope_phase_count", AppLocalizations::scopePanelPhaseCount,
                                 AppLocalizations::scopePanelPhaseCount, {"1", "3"});
    // The heading and the slots share one place in the column: no divider between them.
    auto* assignment = new QWidget;
    auto* assignmentColumn = new QVBoxLayout(assignment);
    assignmentColumn->setContentsMargins(0, 0, 0, 0);
    assignmentColumn->setSpacing(0);
    assignmentColumn->addWidget(assignmentHeading());
    // Kept as a member because renderSlots() replaces the column inside it, while the heading
    // above stays in place.
    m_slotsColumn = new QWidget(assignment);
    m_slotsColumn->setObjectName("vector_scope_slots");
    auto* slotsLayout = new QVBoxLayout(m_slotsColumn);
    slotsLayout->setContentsMargins(0, 0, 0, 0);
    slotsLayout->setSpacing(0);
    assignmentColumn->addWidget(m_slotsColumn);
    m_voltage =
        new SettingsRow("vector_scope_voltage_scale", AppLocalizations::scopePanelVoltageScale);
    m_current =
        new SettingsRow("vector_scope_current_scale", AppLocalizations::scopePanelCurrentScale);
    m_gridDivisions =
        new OptionRow("vector_scope_grid_divisions", AppLocalizations::scopePanelGridDivisions,
                      AppLocalizations::scopePanelGridDivisions, {"2", "4", "6", "8"});
    m_showResultsRow = switchRow("vector_scope_show_results",
                                 AppLocalizations::scopePanelShowResults, m_showResults);
    m_showFrequencyRow =
        switchRow("vector_scope_show_frequency_info", AppLocalizations::scopePanelShowFrequencyInfo,
                  m_showFrequencyInfo);
    addRowsUnderDividers(*this, {m_phaseCount, assignment, m_voltage, m_current, m_gridDivisions,
                                 m_showResultsRow, m_showFrequencyRow});

    // A label that does not parse as an integer is dropped without a report. The option labels
    // double as the values, so "3" is reported as 3.
    m_phaseCount->setOnChosen([this](const QString& label) {
        bool ok = false;
        const int phases = label.toInt(&ok);
        if (ok)
            report(m_values.onPhaseCountChanged, phases);
    });
    m_voltage->setOnTap([this] { editScale(Scale::voltage); });
    m_current->setOnTap([this] { editScale(Scale::current); });
    m_gridDivisions->setOnChosen([this](const QString& label) {
        bool ok = false;
        const int divisions = label.toInt(&ok);
        if (ok)
            report(m_values.onGridDivisionsChanged, divisions);
    });
    // The handler ignores its argument and flips the member, which makes the member the source of
    // what render() shows. Rendering comes before the report, so the row is already up to date
    // when the callback runs.
    m_showResultsRow->setOnToggle([this](bool) {
        m_showResults = !m_showResults;
        render();
        report(m_values.onShowResultsChanged, m_showResults);
    });
    // The slot list follows m_values.showFrequencyInfo and not this member, so flipping the switch
    // does not add or remove the frequency slot until setPanelValues brings the new value.
    m_showFrequencyRow->setOnToggle([this](bool) {
        m_showFrequencyInfo = !m_showFrequencyInfo;
        render();
        report(m_values.onShowFrequencyInfoChanged, m_showFrequencyInfo);
    });
    render();
}

VectorScopeSlots VectorScopeSettings::slotsOf(const VectorScopeSettingsValues& values)
{
    // The callback can be held beyond the panel's life, so it goes through a QPointer, which turns
    // null when the panel is destroyed. It reads m_values when it runs, and so reports to the
    // latest onSignalIdsChanged.
    QPointer<VectorScopeSettings> self(this);
    return VectorScopeSlots(values.signalIds, values.signalCatalogue, values.phaseCount,
                            [self](std::vector<std::string> ids) {
                                if (self)
                                    report(self->m_values.onSignalIdsChanged, ids);
                            });
}

// The position in this list is the slot number used for assignment, so the order matters. One
// phase gives slots 0 to 2, with frequency at 3. Three phases give nine labels in slots 0 to 8,
// the angles of phases 2 and 3 in slots 9 and 10, and frequency at 11.
QStringList VectorScopeSettings::roleLabels(int phaseCount, bool showFrequencyInfo)
{
    QStringList labels;
    if (phaseCount == 1) {
        labels << AppLocalizations::scopePanelVoltage << AppLocalizations::scopePanelCurrent
               << AppLocalizations::scopePanelPhase;
    } else {
        for (int phase = 1; phase <= phaseCount; ++phase)
            labels << AppLocalizations::scopePanelVoltageOf(phase)
                   << AppLocalizations::scopePanelCurrentOf(phase)
                   << AppLocalizations::scopePanelPhaseOf(phase);
        // Starts at 2: phase 1 gets no voltage angle slot.
        for (int phase = 2; phase <= phaseCount; ++phase)
            labels << AppLocalizations::scopePanelVoltageAngleOf(phase);
    }
    if (showFrequencyInfo)
        labels << AppLocalizations::scopePanelFrequency;
    return labels;
}

// An empty result means the text is acceptable: it parsed and is above zero. Unreadable text, zero
// and negative numbers all give the message for the given scale.
std::optional<QString> VectorScopeSettings::scaleError(Scale scale, const QString& text)
{
    const std::optional<double> value = panels::readPanelNumber(text);
    if (value && *value > 0.0)
        return std::nullopt;
    return scale == Scale::voltage ? AppLocalizations::scopePanelVoltageScaleInvalid
                                   : AppLocalizations::scopePanelCurrentScaleInvalid;
}

// Voltage is shown without decimals and current with one, so a current of 12.34 reads "12.3". A
// voltage of 0.4 would round to "0", which scaleError refuses, so the shortest text of the
// unrounded value is used. Zero and negative values keep the rounded form.
QString VectorScopeSettings::scaleText(Scale scale, double value)
{
    const QString rounded = common::toFixed(value, scale == Scale::voltage ? 0 : 1);
    // A small scale would read "0" (or "0.0") and be refused when confirmed as shown.
    if (value > 0.0 && !scaleError(scale, rounded))
        return rounded;
    return value > 0.0 ? shortestText(value) : rounded;
}

ui_kit::TextController* VectorScopeSettings::scaleField(Scale scale) const
{
    return scale == Scale::voltage ? m_voltageField : m_currentField;
}

// Both m_values and m_slots must be replaced before render(), which takes labels and scales from
// the first and assigned signals from the second. The two switch members are not touched here.
void VectorScopeSettings::setPanelValues(const VectorScopeSettingsValues& values)
{
    m_values = values;
    m_slots = slotsOf(values);
    render();
}

void VectorScopeSettings::render()
{
    m_phaseCount->setValueText(QString::number(m_values.phaseCount));
    m_phaseCount->setCurrentLabel(QString::number(m_values.phaseCount));
    renderSlots();
    m_voltage->setValueText(scaleText(Scale::voltage, m_values.voltageScale));
    m_current->setValueText(scaleText(Scale::current, m_values.currentScale));
    m_gridDivisions->setValueText(QString::number(m_values.gridDivisions));
    m_gridDivisions->setCurrentLabel(QString::number(m_values.gridDivisions));
    m_showResultsRow->setValue(m_showResults);
    m_showFrequencyRow->setValue(m_showFrequencyInfo);
}

// Works in two passes: rows are rebuilt only if the labels differ from those they were built with,
// then texts and states are refreshed on every call. A change of assigned signals alone therefore
// keeps the existing widgets.
void VectorScopeSettings::renderSlots()
{
    const QStringList labels = roleLabels(m_values.phaseCount, m_values.showFrequencyInfo);
    if (labels != m_slotLabels) {
        // Another set of slots: the rows go whole, names and all, so no search finds them.
        for (SettingsRow* row : m_slotRows) {
            row->setObjectName({});
            row->hide();
            // Deletion waits for the event loop, since a rebuild may be running inside a handler
            // of one of these rows. Hiding them first takes them off screen at once.
            row->deleteLater();
        }
        m_slotRows.clear();
        if (QWidget* old = m_slotsColumn->findChild<PanelColumn*>({}, Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->deleteLater();
        }
        auto* column = new PanelColumn(m_slotsColumn);
        for (int slot = 0; slot < labels.size(); ++slot) {
            auto* row =
                new SettingsRow(QStringLiteral("vector_scope_role_%1").arg(slot), labels[slot]);
            view_panels::limitValueWidth(row, kSlotValueWidth);
            // The slot number is captured by value, but the dialog's label is looked up at tap
            // time. The bounds check falls back to an empty label if the list has become shorter.
            row->setOnTap([this, slot] {
                QPointer<VectorScopeSettings> self(this);
                shell::fireAndForget(m_slots.showSignalAssignmentDialog(
                    self.data(), slot,
                    slot < m_slotLabels.size() ? m_slotLabels[slot] : QString()));
            });
            column->addRow(row);
            m_slotRows.push_back(row);
        }
        m_slotsColumn->layout()->addWidget(column);
        // Qt does not immediately show a child created under an already visible parent, so the new
        // column is shown explicitly.
        column->show();
        // Stored last, as the record of what the current rows were built from; the comparison at
        // the top relies on it.
        m_slotLabels = labels;
    }
    const bool noSignals = m_values.signalIds.empty();
    for (int slot = 0; slot < static_cast<int>(m_slotRows.size()); ++slot) {
        SettingsRow* row = m_slotRows[slot];
        const std::optional<std::string> id = m_slots.signalIdForRole(slot);
        row->setValueText(id ? m_slots.signalDisplayName(*id)
                             : AppLocalizations::scopePanelNotAssigned);
        // Without signals there is nothing to assign.
        row->setInert(noSignals);
        // Dims the "not assigned" text, so an empty slot looks different from one with a signal.
        view_panels::dimValue(row, !id);
    }
}

// The dialog checks the text with scaleError, which is static and needs no panel, while the
// confirm step goes through a QPointer because the panel may be gone by then.
void VectorScopeSettings::editScale(Scale scale)
{
    ui_kit::TextController* field = scaleField(scale);
    const double value = scale == Scale::voltage ? m_values.voltageScale : m_values.currentScale;
    // The shown text: confirming it unchanged stores the rounded value.
    field->setText(scaleText(scale, value));
    QPointer<VectorScopeSettings> self(this);
    shell::fireAndForget(ui_kit::showTextInputNotification(
        this,
        scale == Scale::voltage ? AppLocalizations::scopePanelVoltageScale
                                : AppLocalizations::scopePanelCurrentScale,
        field,
        [self, scale] {
            if (self)
                self->confirmScale(scale);
        },
        [scale](const QString& text) { return scaleError(scale, text); },
        {ui_kit::KeyboardType::numeric(false, true), std::nullopt}));
}

// Rewrites the field through withDecimalPoints first, so the check and the reading below see the
// same text. Invalid text brings a red notice and nothing is reported.
void VectorScopeSettings::confirmScale(Scale scale)
{
    ui_kit::TextController* field = scaleField(scale);
    field->setText(panels::withDecimalPoints(field->text()));
    if (const std::optional<QString> error = scaleError(scale, field->text())) {
        panels::showPanelNotice(*this, *error, ui_kit::NoticeColor::red);
        return;
    }
    // The dereference relies on the check above: scaleError returns empty only when
    // readPanelNumber gave a value greater than zero for this text.
    const double value = *panels::readPanelNumber(field->text());
    report(scale == Scale::voltage ? m_values.onVoltageScaleChanged
                                   : m_values.onCurrentScaleChanged,
           value);
}

} // namespace widget_settings
