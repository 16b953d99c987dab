#pragma once

// The app's offline map settings: a bar over the offline stores page, with
// the built-in tile template and the app identifier. Reached from the side
// menu's app-wide section on every tab, connected or not.

#include "quorvane/map/map_import_export_service.h"

#include <QWidget>
#include <memory>

namespace map {
class OfflineStoresWidget;
}

namespace shell {

class QuorvaneMApp;
class BottomNavigationPage;

class OfflineMapSettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit OfflineMapSettingsPage(QuorvaneMApp& app, QWidget* parent = nullptr);
    ~OfflineMapSettingsPage() override;

    map::OfflineStoresWidget* storesWidget() const { return m_stores; }

private:
    std::unique_ptr<map::QtMapFileDialogs> m_fileDialogs;
    std::unique_ptr<map::MapImportExportService> m_archive;
    map::OfflineStoresWidget* m_stores = nullptr;
};

// The drawer's "Settings" section: "Offline maps" closes the drawer and
// pushes the page on the root stack.
QWidget* makeSettingsDrawerSection(QuorvaneMApp& app, BottomNavigationPage& page, QWidget* parent);

} // namespace shell
