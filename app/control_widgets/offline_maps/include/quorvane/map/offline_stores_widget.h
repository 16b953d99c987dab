#pragma once

// The operator's view of the tile cache: every store with its size, the
// browse cache's fill, and every running, paused or failed download, with the
// actions on them. It is the body of the shell's offline map settings page.

#include "quorvane/map/download_manager.h"
#include "quorvane/map/map_import_export_service.h"
#include "quorvane/map/offline_format.h"
#include "quorvane/map/tile_cache_service.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLineEdit;
class QVBoxLayout;
class QToolButton;

namespace map {

struct OfflineStoresDependencies
{
    TileCacheService& cache;
    DownloadManager& downloads;
    MapImportExportService& archive;
    // "Delete all": every download stops, then the tile database goes.
    std::function<QCoro::Task<>()> clearAll;
    // Given to the download page.
    QString urlTemplate;
    QString userAgentPackageName;
    LatLng defaultCenter;
};

class OfflineStoresWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OfflineStoresWidget(OfflineStoresDependencies dependencies, QWidget* parent = nullptr);
    ~OfflineStoresWidget() override;

    QLineEdit* searchField() const { return m_search; }
    QToolButton* actionButton(const QString& tooltip) const;
    // The rows shown, after the last load and the query.
    const std::vector<StoreRow>& rows() const { return m_rows; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> loadError() const { return m_loadError; }
    // The list's body: cards named "store_<name>", or the message labels.
    QWidget* listBody() const { return m_body; }
    // Ends when the current load has ended (tests).
    int loadsFinished() const { return m_loadsFinished; }

    // The actions of the buttons, awaitable for tests.
    QCoro::Task<> deleteStore(QString name);
    QCoro::Task<> deleteAll();
    QCoro::Task<> deleteStaleTiles();
    QCoro::Task<> exportStore(QString name);
    QCoro::Task<> importStore();
    // Pushes the region download page on the nearest stack; the page is given back.
    QWidget* openNewDownload();
    void reload();
    // Shows these rows as they are, without loading (the gallery's cards).
    void showRowsForPreview(std::vector<StoreRow> rows);

Q_SIGNALS:
    void rowsChanged();

private:
    QCoro::Task<> loadStores(int generation);
    void onDownloadsChanged(const DownloadEntries& entries);
    void showEmptyAfterReset();
    void rebuild();
    void showRows();
    QWidget* buildCard(const StoreRow& row);
    QWidget* buildIdleCard(const StoreRow& row);
    QWidget* buildBrowseCacheCard(const StoreRow& row);
    QWidget* buildActiveCard(const StoreRow& row);
    void notify(const QString& text);

    OfflineStoresDependencies m_deps;
    QLineEdit* m_search = nullptr;
    std::vector<QToolButton*> m_actions;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    std::vector<StoreInfo> m_stores;
    std::vector<StoreRow> m_rows;
    DownloadEntries m_lastDownloads;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    int m_generation = 0;
    int m_loadsFinished = 0;
};

// A question with "Cancel" and a red confirming button; true only when confirmed.
QCoro::Task<bool> confirmDestructive(QPointer<QWidget> screen, QString title, QString text,
                                     QString confirm);

} // namespace map
