#include "live_bench.h"

#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/wait_for.h"
#include "quorvane/testing/widget_grab.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace live_views::testing {

LiveBench::LiveBench()
{
    // Nothing of the walkthrough is pending: the hint stays away unless a test asks.
    views.appSettings.walkthrough.livePage = true;
}

LiveDeps LiveBench::deps()
{
    return LiveDeps{
        cubit(),           connect,       status, views.devices, views.service, settings,
        views.appSettings, views.storage, users,  views.bloc,    dialogs,       {}};
}

void LiveBench::signInWith(std::set<shell::AppPermission> permissions)
{
    shell::AppUser user;
    user.name = QStringLiteral("operator");
    user.permissions = std::move(permissions);
    users.setCurrentUser(std::move(user));
}

void LiveBench::makeViews(int count, bool lastEmpty)
{
    run(cubit().getViews());
    for (int i = 1; i < count; ++i)
        run(cubit().addView());
    for (int i = 0; i < count; ++i) {
        if (lastEmpty && i == count - 1)
            break;
        run(cubit().addWidgetToView(i, bar("bar_" + std::to_string(i))));
    }
}

void mouse(QWidget& widget, QEvent::Type type, QPoint at)
{
    const bool move = type == QEvent::MouseMove;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, widget.mapToGlobal(at), move ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void settle()
{
    testing_support::drainEvents();
}

bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    return testing_support::waitFor(done, std::chrono::milliseconds(milliseconds));
}

} // namespace live_views::testing
