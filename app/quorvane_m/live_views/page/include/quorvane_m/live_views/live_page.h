#pragma once

// The live tab: while a device is connected, the system-monitor row above the
// pager of the device's views; otherwise the connection's notices.

#include "quorvane_m/live_views/control_layout_list_view.h"
#include "quorvane_m/live_views/live_deps.h"

#include <QWidget>
#include <memory>

namespace connection {
class ConnectionAlert;
}

namespace live_views {

class LivePageController;

class LivePage : public QWidget
{
    Q_OBJECT

public:
    LivePage(LiveDeps deps, LivePageController& controller,
             ControlLayoutListView::OpenSheet openSheet, QWidget* parent = nullptr);
    ~LivePage() override;

    // Keeps the shared page controller until the page and its pager are gone.
    void keepAlive(std::shared_ptr<QObject> owner) { m_keep = std::move(owner); }

    connection::ConnectionAlert* alert() const { return m_alert; }
    QWidget* monitorRow() const { return m_monitorRow; }
    ControlLayoutListView* listView() const { return m_listView; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Tells the operator, once and while the page is seen, that stored views
    // were kept aside.
    void sayKeptAside();

    ViewsCubit& m_views;
    std::shared_ptr<QObject> m_keep;
    connection::ConnectionAlert* m_alert;
    QWidget* m_monitorRow = nullptr;
    ControlLayoutListView* m_listView;
};

} // namespace live_views
