#include "quorvane_m/widget_settings/panels/number_entry_row.h"

#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/widget_settings/panels/panel_number.h"

#include <QPointer>

namespace widget_settings::panels {

NumberEntryRow::NumberEntryRow(const QString& key, const QString& title, const QString& dialogTitle,
                               const QString& initialText, Shows shows, QWidget* parent)
    : SettingsRow(key, title, parent), m_dialogTitle(dialogTitle),
      m_field(new ui_kit::TextController(initialText, this))
{
    if (shows == Shows::fieldText) {
        setValueText(initialText);
        connect(m_field, &ui_kit::TextController::textChanged, this,
                [this](const QString& text) { setValueText(text); });
    }
    setOnTap([this] { openDialog(); });
}

void NumberEntryRow::openDialog()
{
    QPointer<NumberEntryRow> self(this);
    shell::fireAndForget(ui_kit::showTextInputNotification(
        this, m_dialogTitle, m_field,
        [self] {
            if (self)
                self->confirmed();
        },
        m_validator, numberEntryOptions()));
}

void NumberEntryRow::confirmed()
{
    m_field->setText(withDecimalPoints(m_field->text()));
    const std::optional<double> number = readPanelNumber(m_field->text());
    if (number)
        report(m_onNumber, *number);
}

} // namespace widget_settings::panels
