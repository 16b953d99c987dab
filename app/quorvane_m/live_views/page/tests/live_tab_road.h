#pragma once

// The LIVE tab over the app road as main registers it, with file dialogs the
// test scripts, in a main window; and what its displays count as data.

#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/live_views/live_page.h"
#include "quorvane_m/live_views/live_tab.h"
#include "quorvane_m/shell/bottom_navigation_page.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvanem/common/instrument_data_controller.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "views_road.h"

#include <QMainWindow>
#include <QSize>
#include <functional>
#include <memory>

namespace live_views::testing {

struct LiveTabWindow
{
    platform::ScriptedFileDialogs dialogs;
    std::unique_ptr<QMainWindow> window;
    ui_kit::NavigationStack* root = nullptr;

    // `adjust` changes the tab's deps before it is registered.
    void openLiveTab(ViewsRoad& road, QSize size, const std::function<void(LiveDeps&)>& adjust = {})
    {
        auto deps = liveDepsOver(*road.app, *road.connection, *road.signalsLayer, *road.views);
        LiveDeps scripted{deps.views,      deps.connect,     deps.status,      deps.devices,
                          deps.repository, deps.settings,    deps.appSettings, deps.storage,
                          deps.users,      deps.signalsBloc, dialogs,          deps.hooks};
        if (adjust)
            adjust(scripted);
        registerLiveTab(*road.app, scripted, setups::noSubdeviceListing());
        window = std::make_unique<QMainWindow>();
        root = road.app->createRootStack(window.get());
        window->setCentralWidget(root);
        window->resize(size);
        window->show();
    }

    shell::BottomNavigationPage* mainPage()
    {
        return qobject_cast<shell::BottomNavigationPage*>(root->widget(0));
    }
    LivePage* livePage() { return root->findChild<LivePage*>(); }
};

// The values of a live delivery that carry something: a number, a batch with
// samples and, with `pairs`, a list with pairs.
inline int valuesWithData(const common::InstrumentData& data, bool pairs)
{
    const auto* live = std::get_if<common::LiveData>(&data);
    if (!live)
        return 0;
    int count = 0;
    for (const auto& [signal, value] : *live) {
        const auto* number = std::get_if<std::optional<double>>(&value);
        const auto* batch = std::get_if<common::SignalBatch>(&value);
        const auto* list = pairs ? std::get_if<common::PairList>(&value) : nullptr;
        if ((number && *number) || (batch && batch->isNotEmpty()) ||
            (list && list->pairCount() > 0))
            ++count;
    }
    return count;
}

} // namespace live_views::testing
