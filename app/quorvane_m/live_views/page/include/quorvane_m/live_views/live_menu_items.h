#pragma once

// The side menu's "Live" section while the live tab is shown: rename, reorder
// and delete the views, choose the system-monitor rows, and export and
// import views. A tile exists only with its permission; the section is empty
// while no device is connected or the device's views are locked.

#include "quorvane_m/live_views/live_deps.h"
#include "quorvane_m/live_views/view_transfer.h"

#include <QPointer>
#include <QWidget>

namespace shell {
class DrawerMenuTile;
}
namespace ui_kit {
class TextController;
}

namespace live_views {

class LiveMenuItems : public QWidget
{
    Q_OBJECT

public:
    // The tiles in their order; "Delete" only with two views or more.
    LiveMenuItems(LiveDeps deps, setups::SubdeviceLister subdevices, QWidget* parent = nullptr);

    // The tile of that label, or null.
    shell::DrawerMenuTile* tile(const QString& label) const;
    QStringList tileLabels() const;
    bool isEmpty() const;

    // What the tiles do.
    void renameCurrentView();
    void deleteCurrentView();
    void openViewsPage();
    void openSystemMonitorRows();
    void exportView();
    void importView();
    void importFromQms();

private:
    void rebuild();
    ViewTransferDeps transferDeps();

    LiveDeps m_deps;
    setups::SubdeviceLister m_subdevices;
    ui_kit::TextController* m_renameText;
    QPointer<QWidget> m_content;
};

} // namespace live_views
