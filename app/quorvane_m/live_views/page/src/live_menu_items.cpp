#include "quorvane_m/live_views/live_menu_items.h"

#include "live_texts.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/live_views/views_page.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/drawer_menu_tile.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/settings_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/text_controller.h"
#include "quorvanem/ui_kit/theme.h"

#include <QTimer>
#include <QVBoxLayout>

namespace live_views {

LiveMenuItems::LiveMenuItems(LiveDeps deps, setups::SubdeviceLister subdevices, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_subdevices(std::move(subdevices)),
      m_renameText(new ui_kit::TextController({}, this))
{
    setObjectName(QStringLiteral("LiveMenuItems"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_deps.settings.listen(this, [this](const shell::SettingsState&) { rebuild(); });
    // The view count decides the delete tile; a connection change empties the section.
    m_deps.views.listen(this, [this](const ViewsState&) { rebuild(); });
    m_deps.connect.listen(this, [this](const connection::ConnectState&) { rebuild(); });
    rebuild();
}

bool LiveMenuItems::isEmpty() const
{
    return tileLabels().isEmpty();
}

shell::DrawerMenuTile* LiveMenuItems::tile(const QString& label) const
{
    if (!m_content)
        return nullptr;
    for (auto* tile : m_content->findChildren<shell::DrawerMenuTile*>()) {
        if (tile->label() == label)
            return tile;
    }
    return nullptr;
}

QStringList LiveMenuItems::tileLabels() const
{
    QStringList labels;
    if (!m_content)
        return labels;
    for (auto* tile : m_content->findChildren<shell::DrawerMenuTile*>())
        labels << tile->label();
    return labels;
}

void LiveMenuItems::rebuild()
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("LiveMenuContent"));
    layout()->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_deps.connect.isConnected() || m_deps.appSettings.appSettings.locked) {
        m_content->show();
        return;
    }
    column->addWidget(shell::makeDrawerCaption(Texts::liveCaption, m_content));
    const auto allowed = [this](shell::AppPermission permission) {
        return m_deps.users.hasPermission(permission);
    };
    const auto add = [&](const QString& icon, const QString& label, void (LiveMenuItems::*action)(),
                         const QColor& color = ui_kit::colors::white) {
        column->addWidget(new shell::DrawerMenuTile(
            icon, label, [this, action] { (this->*action)(); }, color, m_content));
    };
    if (allowed(shell::AppPermission::all))
        add(QStringLiteral("table_rows"), Texts::systemMonitorRows,
            &LiveMenuItems::openSystemMonitorRows);
    if (allowed(shell::AppPermission::canRenameLiveView))
        add(QStringLiteral("edit"), Texts::rename, &LiveMenuItems::renameCurrentView);
    if (allowed(shell::AppPermission::canReorderLiveViews))
        add(QStringLiteral("reorder"), Texts::reorder, &LiveMenuItems::openViewsPage);
    if (allowed(shell::AppPermission::canImportLiveView))
        add(QStringLiteral("download"), Texts::importTile, &LiveMenuItems::importView);
    if (allowed(shell::AppPermission::canExportLiveView))
        add(QStringLiteral("upload"), Texts::exportTile, &LiveMenuItems::exportView);
    if (allowed(shell::AppPermission::canImportLiveViewsFromQMS))
        add(QStringLiteral("upload"), Texts::importFromQms, &LiveMenuItems::importFromQms);
    if (allowed(shell::AppPermission::canRemoveLiveView) &&
        m_deps.views.getViewsFromRepo().size() >= 2)
        add(QStringLiteral("delete"), Texts::deleteTile, &LiveMenuItems::deleteCurrentView,
            ui_kit::colors::red);
    column->addWidget(shell::makeDrawerDivider(m_content));
    m_content->show();
}

ViewTransferDeps LiveMenuItems::transferDeps()
{
    return ViewTransferDeps{m_deps.views, m_deps.devices, m_deps.fileDialogs, m_subdevices};
}

void LiveMenuItems::renameCurrentView()
{
    if (const auto* view = m_deps.views.currentView())
        m_renameText->setText(view->name());
    QPointer<LiveMenuItems> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        QPointer<ViewsCubit> cubit(&self->m_deps.views);
        QPointer<ui_kit::TextController> text(self->m_renameText);
        shell::fireAndForget(ui_kit::showTextInputNotification(
            self.data(), Texts::renameView, text,
            [cubit, text] {
                // The view current when the operator confirms.
                if (cubit && text)
                    shell::fireAndForget(cubit->renameView(cubit->getCurrentPage(), text->text()));
            },
            {}));
    });
}

void LiveMenuItems::deleteCurrentView()
{
    QPointer<LiveMenuItems> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const int index = self->m_deps.views.getCurrentPage();
        const auto& views = self->m_deps.views.getViewsFromRepo();
        if (index < 0 || static_cast<std::size_t>(index) >= views.size())
            return;
        QPointer<ViewsCubit> cubit(&self->m_deps.views);
        shell::fireAndForget(ui_kit::showConfirmationNotification(
            self.data(), Texts::delete_view_title(views[static_cast<std::size_t>(index)].name()),
            [cubit, index] {
                if (cubit)
                    shell::fireAndForget(cubit->deleteView(index));
            },
            Texts::thisOperationIsIrreversible));
    });
}

void LiveMenuItems::openViewsPage()
{
    auto* stack = ui_kit::NavigationStack::rootOf(this);
    if (!stack)
        return;
    shell::fireAndForget([](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
        co_await std::move(closing);
    }(stack->push(new ViewsPage(m_deps))));
}

void LiveMenuItems::openSystemMonitorRows()
{
    if (m_deps.hooks.openMonitorSelection)
        m_deps.hooks.openMonitorSelection(this);
}

void LiveMenuItems::exportView()
{
    QPointer<LiveMenuItems> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            shell::fireAndForget(exportCurrentView(self.data(), self->transferDeps()));
    });
}

void LiveMenuItems::importView()
{
    QPointer<LiveMenuItems> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            shell::fireAndForget(importViewFromFile(self.data(), self->transferDeps()));
    });
}

void LiveMenuItems::importFromQms()
{
    QPointer<LiveMenuItems> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            shell::fireAndForget(importViewsFromQms(self.data(), self->transferDeps()));
    });
}

} // namespace live_views
