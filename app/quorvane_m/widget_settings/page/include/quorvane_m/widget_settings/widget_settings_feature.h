#pragma once

// The instrument settings pages of the running app: the builder every
// instrument record carries as its settingsWidget, and the opener that pushes
// a page and hands back its result.

#include "quorvane_m/widget_settings/widget_settings_page.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace live_views {
class LiveViewsFeature;
}
namespace shell {
class QuorvaneMApp;
}
namespace ui_kit {
class NavigationStack;
}

namespace widget_settings {

// A record that a page can keep: the same fields and shared parts as
// `instrument` (the recorder's very repository included).
instruments::ControlWidgetRecord recordOf(const instruments::ControlWidget& instrument);

class WidgetSettingsFeature
{
public:
    explicit WidgetSettingsFeature(WidgetSettingsDeps deps);

    // What the running app's pages get: the views' services, the app's users,
    // settings, file dialogs and map tiles, the instrument images folder. The
    // panel makers are for the caller to add.
    static WidgetSettingsDeps appDeps(shell::QuorvaneMApp& app,
                                      live_views::LiveViewsFeature& views);
    static std::unique_ptr<WidgetSettingsFeature> install(shell::QuorvaneMApp& app,
                                                          live_views::LiveViewsFeature& views);

    // The page's dependencies, the panel makers among them, for `main` to complete.
    WidgetSettingsDeps& deps() { return *m_deps; }

    // A new settings page for the instrument.
    WidgetSettingsPage* createSettingsWidget(const instruments::ControlWidget& instrument) const;
    // The builder for ControlWidgetCallbacks::settingsWidget; it outlives
    // nothing: once the feature is gone it builds no page.
    std::function<QWidget*(const instruments::ControlWidget&)> settingsWidgetBuilder() const;
    // Pushes the instrument's page on `stack` and answers the finished
    // instrument, or nothing (deleted, or the page taken away).
    QCoro::Task<std::optional<instruments::ControlWidgetRecord>>
    openSettingsPage(ui_kit::NavigationStack& stack,
                     instruments::ControlWidgetRecord instrument) const;

private:
    std::shared_ptr<WidgetSettingsDeps> m_deps;
};

// The opener alone, for whoever holds only the builder: pushes what `build`
// makes for `instrument` and answers its result.
QCoro::Task<std::optional<instruments::ControlWidgetRecord>>
openSettingsPage(ui_kit::NavigationStack& stack,
                 const std::function<QWidget*(const instruments::ControlWidget&)>& build,
                 instruments::ControlWidgetRecord instrument);

} // namespace widget_settings
