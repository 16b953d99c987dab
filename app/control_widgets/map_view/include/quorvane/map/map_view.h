#pragma once

// The map view of the map instrument and the region download page: tiles of
// a CachedTileProvider under a camera with fractional zoom and rotation,
// tracks in zoom-0 world pixels, and the operator's gestures. One transform
// serves painting, hit tests and the visible box.

#include "quorvane/map/cached_tile_provider.h"
#include "quorvane/map/geo.h"
#include "quorvane/map/scale_layer.h"
#include "quorvanem/common/meta_type.h"

#include <QCache>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSet>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTouchEvent;
class QNativeGestureEvent;

namespace map {

class MapTrack;

struct MapViewCamera
{
    LatLng center;
    double zoom = 0.0;
    // Clockwise, degrees in 0..360.
    double rotation = 0.0;
};

// What moved the camera: the four operator events the map instrument saves
// its zoom on are tap, doubleTapZoom, scrollWheelZoom and multiFingerEnd.
enum class MapEventKind
{
    programmatic,
    drag,
    dragEnd,
    tap,
    doubleTapZoom,
    scrollWheelZoom,
    multiFingerUpdate,
    multiFingerEnd,
};

struct MapViewOptions
{
    double minZoom = 0.0;
    double maxZoom = 24.5;
    // Native tiles end here; deeper zooms enlarge these.
    int maxNativeZoom = 20;
    // Decoded tiles kept, in bytes.
    qint64 imageCacheBytes = 96ll << 20;
};

// One line through a track's points.
struct MapTrackStyle
{
    std::shared_ptr<const MapTrack> track;
    QColor color;
    double width = 1.0;
};

// "Tile <z>/<x>/<y> failed (<reason>): <error>" on the map's debug console.
void logTileFailure(int z, qint64 x, qint64 y, const QString& reason, const QString& error);

class MapView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTapSlop = 8;

    // The provider must outlive the view.
    MapView(CachedTileProvider& provider, MapViewOptions options, MapViewCamera camera,
            QWidget* parent = nullptr);
    ~MapView() override;

    const MapViewCamera& camera() const { return m_camera; }
    const MapViewOptions& options() const { return m_options; }
    // Moves and turns the camera (zoom limited to the options); kind programmatic
    // unless the gesture code says otherwise.
    void moveCamera(LatLng center, double zoom, MapEventKind kind = MapEventKind::programmatic);
    void rotateCamera(double degrees, MapEventKind kind = MapEventKind::programmatic);
    // Shows `bounds` with `padding` pixels on every side, at most `maxZoom`.
    void fitCamera(const LatLngBounds& bounds, double padding, double maxZoom);

    // World pixels at the camera's zoom → widget pixels, and back.
    QTransform worldToScreen() const;
    QPointF toScreen(LatLng point) const;
    LatLng toLatLng(QPointF screen) const;
    // The box of the four rotated corners; none before the view has a size.
    std::optional<LatLngBounds> visibleBounds() const;
    // For ScaleLayerWidget::setCameraSource.
    MapCamera scaleCamera() const { return {m_camera.center, m_camera.zoom}; }

    // tileZoom = round(zoom) limited to 0..maxNativeZoom.
    int tileZoom() const;
    struct TileSlot
    {
        int z = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
    };
    // The grid tiles under the view at tileZoom().
    std::vector<TileSlot> visibleTiles() const;

    void setTracks(std::vector<MapTrackStyle> tracks);
    // Drawn over the tracks, in widget pixels (markers).
    void setOverlayPainter(std::function<void(QPainter&)> painter);

    // Tiles decoded and waiting; for tests and the benchmark.
    int pendingTiles() const { return m_pending.size(); }
    bool hasImage(const QString& url) const { return m_images.contains(url); }
    // Requests started so far.
    int tileRequests() const { return m_requests; }

Q_SIGNALS:
    void cameraChanged(map::MapEventKind kind);
    // The first time the view has a size.
    void ready();
    // A tile could neither be had nor decoded; reported once per failure.
    void tileFailed(int z, qint64 x, qint64 y, const QString& reason, const QString& error);
    void tileArrived();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct TrackCache;

    void paintTiles(QPainter& painter);
    void paintTracks(QPainter& painter);
    void requestTile(const TileSlot& slot, const QString& url);
    void zoomAbout(QPointF screen, double newZoom, MapEventKind kind);
    void handleTouch(QTouchEvent* event);
    void handleNativeGesture(QNativeGestureEvent* event);
    void emitChanged(MapEventKind kind);

    CachedTileProvider& m_provider;
    MapViewOptions m_options;
    MapViewCamera m_camera;
    QCache<QString, QImage> m_images;
    QSet<QString> m_pending;
    int m_requests = 0;
    std::shared_ptr<bool> m_alive;
    std::vector<MapTrackStyle> m_tracks;
    std::vector<std::unique_ptr<TrackCache>> m_trackCache;
    std::function<void(QPainter&)> m_overlay;
    bool m_readySent = false;
    // Mouse drag.
    std::optional<QPointF> m_pressAt;
    QPointF m_lastMouse;
    bool m_dragged = false;
    // Two touch points.
    bool m_pinching = false;
    double m_pinchDistance = 0.0;
    double m_pinchAngle = 0.0;
    QPointF m_pinchMiddle;
};

} // namespace map

QUORVANEM_DECLARE_METATYPE(map::MapEventKind)
