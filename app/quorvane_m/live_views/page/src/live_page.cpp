#include "quorvane_m/live_views/live_page.h"

#include "live_texts.h"
#include "quorvane_m/connection/connection_alert.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QVBoxLayout>
#include <chrono>

namespace live_views {

namespace {
// Long enough to be read beside the views it speaks of.
constexpr std::chrono::milliseconds kKeptAsideShownFor{10000};
} // namespace

LivePage::LivePage(LiveDeps deps, LivePageController& controller,
                   ControlLayoutListView::OpenSheet openSheet, QWidget* parent)
    : QWidget(parent), m_views(deps.views)
{
    setObjectName(QStringLiteral("LivePage"));
    m_views.listen(this, [this](const ViewsState&) { sayKeptAside(); });
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("LivePageContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (deps.hooks.makeMonitorRow) {
        m_monitorRow = deps.hooks.makeMonitorRow(content);
        if (m_monitorRow)
            column->addWidget(m_monitorRow);
    }
    auto& connect = deps.connect;
    auto& status = deps.status;
    m_listView =
        new ControlLayoutListView(std::move(deps), controller, std::move(openSheet), content);
    column->addWidget(m_listView, 1);
    m_alert = new connection::ConnectionAlert(content, false, connect, status, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_alert);
}

void LivePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    sayKeptAside();
}

void LivePage::sayKeptAside()
{
    if (isVisible() && m_views.takeKeptAsideNotice())
        ui_kit::NoticeHost::of(this)->showClosable(Texts::storedScreensKeptAside,
                                                   ui_kit::NoticeColor::orange, kKeptAsideShownFor);
}

LivePage::~LivePage()
{
    // The pager goes before the controller it shows.
    delete m_alert;
}

} // namespace live_views
