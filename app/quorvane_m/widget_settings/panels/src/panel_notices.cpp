#include "quorvane_m/widget_settings/panels/panel_notices.h"

namespace widget_settings::panels {

QWidget* panelDialogScreen(SettingsPanel& panel)
{
    return panel.context().screen ? panel.context().screen.data() : &panel;
}

void showPanelNotice(SettingsPanel& panel, const QString& message, ui_kit::NoticeColor color)
{
    ui_kit::NoticeHost* notices =
        panel.context().notices ? panel.context().notices.data() : ui_kit::NoticeHost::of(&panel);
    notices->show(message, color);
}

} // namespace widget_settings::panels
