#pragma once

// Where a panel's dialogs and notices go: over the page's screen and on its
// notice host when the page handed them in, else over the panel itself and on
// its window's host (a panel shown on its own, as in tests).

#include "quorvane_m/widget_settings/panel_values.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QString>

class QWidget;

namespace widget_settings::panels {

QWidget* panelDialogScreen(SettingsPanel& panel);
void showPanelNotice(SettingsPanel& panel, const QString& message, ui_kit::NoticeColor color);

} // namespace widget_settings::panels
