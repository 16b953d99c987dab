/*
 * Builds the page for managing offline map stores and the drawer section whose tile opens it. The
 * page joins the app's tile cache and download manager with an import and export service of its
 * own in one stores widget, and shows that service's messages as coloured notices. The tile closes
 * the drawer first, then pushes a newly made page on the root navigation stack.
 */
#include "quorvane_m/shell/offline_map_settings_page.h"

#include "quorvane/map/map_settings.h"
#include "quorvane/map/offline_stores_widget.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/drawer_menu_tile.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/bar_title.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

OfflineMapSettingsPage::OfflineMapSettingsPage(QuorvaneMApp& app, QWidget* parent)
    : QWidget(parent), m_fileDialogs(std::make_unique<map::QtMapFileDialogs>())
{
    setObjectName("OfflineMapSettingsPage");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#OfflineMapSettingsPage { background: " + ui_kit::colors::background.name() +
                  "; }");
    // The service's callback holds a guarded pointer instead of this, so a message that arrives
    // after the page has gone is dropped.
    QPointer<OfflineMapSettingsPage> self(this);
    m_archive = std::make_unique<map::MapImportExportService>(
        app.tileCache(), *m_fileDialogs, [self](const QString& text) {
            if (!self)
                return;
            // The wording is the only sign of the outcome: "Export failed: disk full" contains the
            // marker and shows red, while a text without it shows green. The marker must therefore
            // stay in step with the service's messages.
            const bool failed = text.contains(QStringLiteral(" failed: "));
            ui_kit::NoticeHost::of(self)->show(text, failed ? ui_kit::NoticeColor::red
                                                            : ui_kit::NoticeColor::green);
        });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName("offlineMapSettingsBar");
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet("#offlineMapSettingsBar { background: " + ui_kit::colors::bar.name() +
                       "; }");
    bar->setFixedHeight(60);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName("backButton");
    back->setText("arrow_back");
    back->setFont(ui_kit::iconFont(24));
    back->setAutoRaise(true);
    back->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    back->setStyleSheet("QToolButton { color: white; border: none; }");
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* stack = ui_kit::NavigationStack::of(this))
            stack->pop();
    });
    row->addWidget(back);
    ui_kit::addBarTitle(row, AppLocalizations::offlineMapSettings, bar);
    column->addWidget(bar);

    const map::MapSettings& settings = map::mapSettings();
    // m_archive is dereferenced here, so it has to be built earlier in the constructor. The
    // clearing lambda keeps a reference to the app, which must outlive this page.
    m_stores = new map::OfflineStoresWidget(
        {app.tileCache(), app.downloadManager(), *m_archive,
         [&app]() -> QCoro::Task<> { co_await app.clearMapData(); }, settings.tileUrlTemplate,
         settings.appIdentifier, settings.defaultCenter},
        this);
    column->addWidget(m_stores, 1);
}

// Members are destroyed before the QWidget base deletes its children, so leaving the widget to its
// parent would let m_archive go first.
OfflineMapSettingsPage::~OfflineMapSettingsPage()
{
    // The stores page uses the archive service until it goes.
    delete m_stores;
}

QWidget* makeSettingsDrawerSection(QuorvaneMApp& app, BottomNavigationPage& page, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName("settingsDrawerSection");
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeDrawerCaption(AppLocalizations::settingsCaption, section));
    QPointer<BottomNavigationPage> main(&page);
    column->addWidget(new DrawerMenuTile(
        "map", AppLocalizations::offlineMaps,
        [&app, main] {
            if (!main)
                return;
            main->closeDrawer();
            ui_kit::NavigationStack* root = ui_kit::NavigationStack::rootOf(main);
            if (!root)
                return;
            // The root and the page are passed as parameters, not captured, because a coroutine
            // keeps its parameters in its frame. Captures would die with the temporary lambda
            // while the push is still waiting.
            common::runDetached(
                [](ui_kit::NavigationStack* root, QWidget* settings) -> QCoro::Task<> {
                    co_await root->push(settings);
                }(root, new OfflineMapSettingsPage(app)),
                [](const std::exception_ptr& error) { logError(error); });
        },
        ui_kit::colors::white, section));
    return section;
}

} // namespace shell
