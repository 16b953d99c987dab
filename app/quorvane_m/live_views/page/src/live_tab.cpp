#include "quorvane_m/live_views/live_tab.h"

#include "live_texts.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/live_views/add_widget_sheet.h"
#include "quorvane_m/live_views/instrument_views.h"
#include "quorvane_m/live_views/live_menu_items.h"
#include "quorvane_m/live_views/live_page.h"
#include "quorvane_m/live_views/live_page_controller.h"
#include "quorvane_m/live_views/live_views_feature.h"
#include "quorvane_m/live_views/view_row.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/signals/signals_feature.h"

namespace live_views {

namespace {

// The view as it was last shown, photographed before another tab shows.
QCoro::Task<void> captureOnLeave(QPointer<ViewsCubit> cubit)
{
    if (cubit)
        co_await cubit->captureThumbnail(true);
}

} // namespace

LiveDeps liveDepsOver(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection,
                      signals_feature::SignalsFeature& signalsLayer, LiveViewsFeature& views)
{
    LiveDeps deps{views.cubit(),
                  connection.connectBloc(),
                  connection.status(),
                  connection.devices(),
                  connection.repository(),
                  app.settingsCubit(),
                  app.appSettingsRepository(),
                  app.localStorageRepository(),
                  app.userRepository(),
                  signalsLayer.signalsBloc(),
                  app.fileDialogs(),
                  {}};
    deps.hooks.instrumentView = instrumentViewFactory(app.tileCache());
    return deps;
}

void registerLiveTab(shell::QuorvaneMApp& app, LiveDeps deps, setups::SubdeviceLister subdevices)
{
    shell::NavigationTab tab;
    tab.page = shell::QvmNavigationPage::live;
    tab.label = Texts::liveTab;
    tab.icon = QStringLiteral("dashboard");
    tab.makeShared = [] {
        return std::make_shared<LivePageController>();
    };
    tab.makePage = [deps](QWidget* parent, const shell::NavigationTab::Shared& shared) -> QWidget* {
        auto controller = std::dynamic_pointer_cast<LivePageController>(shared);
        if (!controller)
            return new QWidget(parent);
        auto* page = new LivePage(
            deps, *controller,
            [deps](QWidget* screen, int pageIndex) {
                addNewWidgetBottomSheet(screen, pageIndex, deps);
            },
            parent);
        page->keepAlive(controller);
        return page;
    };
    tab.makeBar = [deps](QWidget* parent, const shell::NavigationTab::Shared& shared) -> QWidget* {
        auto controller = std::dynamic_pointer_cast<LivePageController>(shared);
        if (!controller)
            return nullptr;
        auto* row = new ViewRow(deps, *controller, parent);
        row->keepAlive(controller);
        return row;
    };
    tab.makeDrawerSection = [deps, subdevices](QWidget* parent,
                                               const shell::NavigationTab::Shared&) -> QWidget* {
        return new LiveMenuItems(deps, subdevices, parent);
    };
    tab.onLeave = [cubit = QPointer<ViewsCubit>(&deps.views)](const shell::NavigationTab::Shared&) {
        return captureOnLeave(cubit);
    };
    app.registerTab(std::move(tab));
    // Showing the tab asks for the views, which loads them when none are in memory.
    app.addMainPageHook([cubit = QPointer<ViewsCubit>(&deps.views),
                         connect = &deps.connect](shell::BottomNavigationPage& page) {
        QObject::connect(&page, &shell::BottomNavigationPage::pageShown, &page,
                         [cubit, connect](shell::QvmNavigationPage shown) {
                             if (shown == shell::QvmNavigationPage::live && cubit &&
                                 connect->isConnected())
                                 shell::fireAndForget(cubit->getViews());
                         });
    });
}

} // namespace live_views
