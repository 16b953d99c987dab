#include "quorvane_m/live_views/live_page.h"

#include "quorvane_m/connection/connection_alert.h"

#include <QVBoxLayout>

namespace live_views {

LivePage::LivePage(LiveDeps deps, LivePageController& controller,
                   ControlLayoutListView::OpenSheet openSheet, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LivePage"));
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

LivePage::~LivePage()
{
    // The pager goes before the controller it shows.
    delete m_alert;
}

} // namespace live_views
