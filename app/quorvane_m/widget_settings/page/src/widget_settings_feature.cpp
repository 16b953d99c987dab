/*
 * Builds the settings page for an instrument and runs it as an awaitable step on a navigation
 * stack. The services it needs are gathered once into a WidgetSettingsDeps that the feature shares
 * through a shared_ptr, and each page gets its own copy of that struct. Opening goes from a
 * builder function to a push on the stack, and the popped answer comes back as an edited record or
 * nullopt.
 */
#include "quorvane_m/widget_settings/widget_settings_feature.h"

#include "quorvane_m/live_views/live_views_feature.h"
#include "quorvane_m/setups/widget_image_files.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvanem/ui_kit/navigation_stack.h"

namespace widget_settings {

instruments::ControlWidgetRecord recordOf(const instruments::ControlWidget& instrument)
{
    return copyKeepingRepository(instrument, {});
}

WidgetSettingsFeature::WidgetSettingsFeature(WidgetSettingsDeps deps)
    : m_deps(std::make_shared<WidgetSettingsDeps>(std::move(deps)))
{}

WidgetSettingsDeps WidgetSettingsFeature::appDeps(shell::QuorvaneMApp& app,
                                                  live_views::LiveViewsFeature& views)
{
    const auto read = views.read();
    WidgetSettingsDeps deps;
    deps.views = &views.cubit();
    deps.signalsBloc = read.signalsBloc;
    deps.signalCatalogue = read.signalCatalogue;
    deps.liveData = read.liveData;
    deps.deviceService = read.deviceService;
    deps.propertyValues = read.propertyValues;
    deps.wiring = read.wiring;
    deps.users = &app.userRepository();
    deps.fileDialogs = &app.fileDialogs();
    InstrumentDisplayServices display;
    display.recorder = instruments::recorder::RecorderPlatform::system();
    display.tileCache = &app.tileCache();
    // The lambda holds its own copy of `display`, since the local is gone once this function
    // returns. The tile cache inside stays the app's, so the app must outlive the pages.
    deps.makeDisplay = [display](instruments::ControlWidgetRecord record, QWidget* parent) {
        return makeInstrumentDisplay(std::move(record), display, parent);
    };
    deps.imagesDirectory = [] {
        return setups::widgetImagesDirectory();
    };
    return deps;
}

std::unique_ptr<WidgetSettingsFeature>
WidgetSettingsFeature::install(shell::QuorvaneMApp& app, live_views::LiveViewsFeature& views)
{
    return std::make_unique<WidgetSettingsFeature>(appDeps(app, views));
}

WidgetSettingsPage*
WidgetSettingsFeature::createSettingsWidget(const instruments::ControlWidget& instrument) const
{
    return new WidgetSettingsPage(recordOf(instrument), *m_deps);
}

std::function<QWidget*(const instruments::ControlWidget&)>
WidgetSettingsFeature::settingsWidgetBuilder() const
{
    // The builder may be kept longer than the feature. The weak pointer then fails to lock and the
    // result is null, which openSettingsPage turns into nullopt.
    return [weak = std::weak_ptr<WidgetSettingsDeps>(m_deps)](
               const instruments::ControlWidget& instrument) -> QWidget* {
        const auto deps = weak.lock();
        if (!deps)
            return nullptr;
        return new WidgetSettingsPage(recordOf(instrument), *deps);
    };
}

QCoro::Task<std::optional<instruments::ControlWidgetRecord>>
WidgetSettingsFeature::openSettingsPage(ui_kit::NavigationStack& stack,
                                        instruments::ControlWidgetRecord instrument) const
{
    return widget_settings::openSettingsPage(stack, settingsWidgetBuilder(), std::move(instrument));
}

QCoro::Task<std::optional<instruments::ControlWidgetRecord>>
openSettingsPage(ui_kit::NavigationStack& stack,
                 const std::function<QWidget*(const instruments::ControlWidget&)>& build,
                 instruments::ControlWidgetRecord instrument)
{
    if (!instrument || !build)
        co_return std::nullopt;
    QWidget* page = build(*instrument);
    if (!page)
        co_return std::nullopt;
    const QVariant answer = co_await stack.push(page);
    // An empty answer, as deleting the instrument gives, reads as a null record and becomes
    // nullopt. A caller therefore can't tell it from a page that was not built.
    auto edited = answer.value<instruments::ControlWidgetRecord>();
    if (!edited)
        co_return std::nullopt;
    co_return edited;
}

} // namespace widget_settings
