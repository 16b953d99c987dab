#pragma once

// A row that opens the text dialog on the panel's own text field and, on a
// valid confirm, normalises the field ("," as ".") and reports the number.

#include "quorvane_m/widget_settings/panels/panel_rows.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/text_controller.h"

#include <functional>

namespace widget_settings::panels {

class NumberEntryRow : public SettingsRow
{
    Q_OBJECT

public:
    enum class Shows
    {
        // The row shows the field's text as it stands.
        fieldText,
        // The panel sets what the row shows.
        panelValue,
    };

    NumberEntryRow(const QString& key, const QString& title, const QString& dialogTitle,
                   const QString& initialText, Shows shows, QWidget* parent = nullptr);

    // The panel's text field of this entry; it outlives every dialog.
    ui_kit::TextController* field() const { return m_field; }
    void setValidator(ui_kit::TextValidator validator) { m_validator = std::move(validator); }
    void setOnNumber(std::function<void(double)> onNumber) { m_onNumber = std::move(onNumber); }

private:
    void openDialog();
    void confirmed();

    QString m_dialogTitle;
    ui_kit::TextController* m_field;
    ui_kit::TextValidator m_validator;
    std::function<void(double)> m_onNumber;
};

} // namespace widget_settings::panels
