/*
 * Declares a zoom range control and the download page that owns it, together with the references
 * and start values the page needs. Map movement and zoom changes feed one tile estimate, which
 * decides the idle panel's colours and whether its button works. Once a store name is active, the
 * manager's entry for that name decides which panel is shown. Names known to exist are kept in a
 * set that both the name field and the start action check.
 */
#pragma once

// The page on which the operator frames a region on the map, picks a zoom
// range and a store name, and starts and follows its download. The download
// runs in the manager and goes on when the page closes.

#include "quorvane/map/download_manager.h"
#include "quorvane/map/geo.h"
#include "quorvane/map/place_search.h"
#include "quorvane/map/tile_cache_service.h"

#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ui_kit {
class OverlayDialog;
}

namespace map {

class CachedTileProvider;
class MapView;
class ScaleLayerWidget;

// The constructor opens the zoom range two levels to each side of the start zoom, so 10 gives 8 to
// 12, the same as the initial values of m_minZoom and m_maxZoom.
inline constexpr double kNewDownloadStartZoom = 10.0;
inline constexpr int kDownloadMinZoom = 1;
inline constexpr int kDownloadMaxZoom = 19;

// The two services are held by reference, so both must outlive the page. The strings and the start
// position are the page's own copies.
struct OfflineMapDownloadDependencies
{
    TileCacheService& cache;
    DownloadManager& downloads;
    QString urlTemplate;
    QString userAgentPackageName;
    LatLng startCenter;
    double startZoom = kNewDownloadStartZoom;
};

// The two-handle zoom range from 1 to 19; each handle's label reads
// "<detail> · <scale>".
class ZoomRangeControl : public QWidget
{
    Q_OBJECT

public:
    explicit ZoomRangeControl(int low, int high, QWidget* parent = nullptr);

    int low() const { return m_low; }
    int high() const { return m_high; }
    void setRange(int low, int high);
    static QString handleLabel(int zoom);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void rangeChanged(int low, int high);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double xOf(int zoom) const;
    int zoomAt(double x) const;
    void dragTo(double x);

    int m_low;
    int m_high;
    // 0 low, 1 high, -1 none.
    int m_dragging = -1;
};

// The page builds its child widgets once, except the progress panel, which is replaced whenever
// the followed entry's status or progress changes.
class OfflineMapDownloadWidget : public QWidget
{
    Q_OBJECT

public:
    enum class Panel
    {
        idle,
        downloading,
        paused,
        done
    };

    explicit OfflineMapDownloadWidget(OfflineMapDownloadDependencies dependencies,
                                      QWidget* parent = nullptr);
    ~OfflineMapDownloadWidget() override;

    MapView& mapView() const { return *m_map; }
    QLineEdit* nameField() const { return m_name; }
    QLabel* nameError() const { return m_nameError; }
    QLineEdit* searchField() const { return m_search; }
    QListWidget* suggestionsList() const { return m_suggestions; }
    QWidget* searchBox() const { return m_searchBox; }
    ZoomRangeControl* zoomRange() const { return m_range; }
    QLabel* estimateLabel() const { return m_estimate; }
    QLabel* estimateRemark() const { return m_remark; }
    QPushButton* downloadButton() const { return m_download; }
    // Null until rebuildPanel first runs. A progress panel is deleted when the next one replaces
    // it, so fetch this pointer afresh after a change instead of keeping it.
    QWidget* panelWidget() const { return m_panel; }

    int minZoom() const { return m_minZoom; }
    int maxZoom() const { return m_maxZoom; }
    // Empty until the map has reported bounds. A later failed reading leaves the last good region
    // in place.
    std::optional<LatLngBounds> visibleRegion() const { return m_visibleBounds; }
    std::int64_t estimatedTiles() const { return m_estimatedTiles; }
    std::optional<QString> activeStore() const { return m_activeStore; }
    Panel panel() const { return m_panelKind; }
    const QSet<QString>& existingStoreNames() const { return m_existingStoreNames; }
    // Also true when the listing failed, so it means that the attempt has ended and not that names
    // were found.
    bool namesLoaded() const { return m_namesLoaded; }

    // The buttons' actions, awaitable for tests.
    QCoro::Task<> startDownload();
    // Pause, resume and cancel do nothing while no store is active.
    void pauseDownload();
    void resumeDownload();
    void cancelDownload();
    void resetAfterDone();
    void setZoomRange(int low, int high);
    ui_kit::OverlayDialog* showDetailHelp();
    void selectSuggestion(int row);
    // For a test that sets the region without a map event.
    void refreshBounds();
    // Shows the panel of `entry` as if this page had started it (the gallery's panels).
    void showEntryForPreview(const DownloadEntry& entry);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildMapArea();
    QWidget* buildIdlePanel();
    void rebuildPanel();
    void refreshIdlePanel();
    void placeOverlays();
    void showSuggestions();
    void showSnack(const QString& text);
    QCoro::Task<> loadExistingStoreNames();

    OfflineMapDownloadDependencies m_deps;
    std::unique_ptr<CachedTileProvider> m_browseTileProvider;
    std::unique_ptr<PlaceSearchClient> m_searchClient;
    // Built on a reference to m_searchClient. Members are destroyed in reverse order, so this one
    // must stay declared after the client.
    std::unique_ptr<PlaceSearchCubit> m_placeSearch;
    QWidget* m_mapArea = nullptr;
    MapView* m_map = nullptr;
    ScaleLayerWidget* m_scale = nullptr;
    QWidget* m_frame = nullptr;
    QWidget* m_searchBox = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QListWidget* m_suggestions = nullptr;
    QStackedWidget* m_panels = nullptr;
    QWidget* m_idlePanel = nullptr;
    QWidget* m_panel = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameError = nullptr;
    QLabel* m_minLabel = nullptr;
    QLabel* m_maxLabel = nullptr;
    ZoomRangeControl* m_range = nullptr;
    QLabel* m_estimate = nullptr;
    QLabel* m_remark = nullptr;
    QPushButton* m_download = nullptr;

    int m_minZoom = 8;
    int m_maxZoom = 12;
    std::optional<LatLngBounds> m_visibleBounds;
    std::int64_t m_estimatedTiles = 0;
    // The store whose download this page follows. While it is empty, rebuildPanel shows the idle
    // panel, whatever else the manager is downloading.
    std::optional<QString> m_activeStore;
    QSet<QString> m_existingStoreNames;
    bool m_namesLoaded = false;
    Panel m_panelKind = Panel::idle;
    // What the shown progress panel was built for.
    std::optional<DownloadEntry> m_panelEntry;
    // Takes precedence over the manager's entry as long as m_activeStore carries the same store
    // name.
    std::optional<DownloadEntry> m_previewEntry;
};

} // namespace map
