#include "quorvane/map/map_view.h"

#include "quorvane/map/map_repository.h"
#include "quorvanem/common/async.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPolygonF>
#include <QThreadPool>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace map {

namespace {

double normalizedDegrees(double degrees)
{
    double turned = std::fmod(degrees, 360.0);
    if (turned < 0.0)
        turned += 360.0;
    return turned;
}

QString tileFailureReason(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpStatusError& status) {
        return QStringLiteral("HTTP %1").arg(status.status());
    } catch (const TileFetchException& fetch) {
        return fetch.type();
    } catch (const TileImageError&) {
        return QStringLiteral("TileImageError");
    } catch (...) {
        return QStringLiteral("Error");
    }
}

QString tileFailureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

void logTileFailure(int z, qint64 x, qint64 y, const QString& reason, const QString& error)
{
    mapDebugLog(
        QStringLiteral("Tile %1/%2/%3 failed (%4): %5").arg(z).arg(x).arg(y).arg(reason, error));
}

// A track's points in zoom-0 world pixels, extended as the track grows.
struct MapView::TrackCache
{
    std::vector<QPointF> world;
    std::optional<MapPoint> first;
};

MapView::MapView(CachedTileProvider& provider, MapViewOptions options, MapViewCamera camera,
                 QWidget* parent)
    : QWidget(parent), m_provider(provider), m_options(options), m_camera(camera),
      m_alive(std::make_shared<bool>(true))
{
    m_camera.zoom = std::clamp(m_camera.zoom, m_options.minZoom, m_options.maxZoom);
    m_camera.rotation = normalizedDegrees(m_camera.rotation);
    m_images.setMaxCost(static_cast<int>(std::max<qint64>(1, m_options.imageCacheBytes / 1024)));
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setMinimumSize(1, 1);
}

MapView::~MapView()
{
    *m_alive = false;
}

void MapView::emitChanged(MapEventKind kind)
{
    update();
    Q_EMIT cameraChanged(kind);
}

void MapView::moveCamera(LatLng center, double zoom, MapEventKind kind)
{
    m_camera.center = {clampLatitude(center.latitude), clampLongitude(center.longitude)};
    m_camera.zoom = std::clamp(zoom, m_options.minZoom, m_options.maxZoom);
    emitChanged(kind);
}

void MapView::rotateCamera(double degrees, MapEventKind kind)
{
    m_camera.rotation = normalizedDegrees(degrees);
    emitChanged(kind);
}

void MapView::fitCamera(const LatLngBounds& bounds, double padding, double maxZoom)
{
    const CameraFit fit =
        fitBounds(bounds, width(), height(), padding, std::min(maxZoom, m_options.maxZoom));
    moveCamera(fit.center, fit.zoom);
}

QTransform MapView::worldToScreen() const
{
    const QPointF centre = project(m_camera.center, m_camera.zoom);
    QTransform transform;
    transform.translate(width() / 2.0, height() / 2.0);
    transform.rotate(m_camera.rotation);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

QPointF MapView::toScreen(LatLng point) const
{
    return worldToScreen().map(project(point, m_camera.zoom));
}

LatLng MapView::toLatLng(QPointF screen) const
{
    return unproject(worldToScreen().inverted().map(screen), m_camera.zoom);
}

std::optional<LatLngBounds> MapView::visibleBounds() const
{
    if (!(m_readySent || testAttribute(Qt::WA_Resized)) || width() < 1 || height() < 1)
        return std::nullopt;
    const QTransform back = worldToScreen().inverted();
    const double side = worldSize(m_camera.zoom);
    double minX = side, minY = side, maxX = 0.0, maxY = 0.0;
    for (const QPointF corner :
         {QPointF(0, 0), QPointF(width(), 0), QPointF(0, height()), QPointF(width(), height())}) {
        const QPointF world = back.map(corner);
        minX = std::min(minX, world.x());
        maxX = std::max(maxX, world.x());
        minY = std::min(minY, world.y());
        maxY = std::max(maxY, world.y());
    }
    const LatLng northWest = unproject({minX, minY}, m_camera.zoom);
    const LatLng southEast = unproject({maxX, maxY}, m_camera.zoom);
    return LatLngBounds{clampLatitude(northWest.latitude), clampLatitude(southEast.latitude),
                        clampLongitude(southEast.longitude), clampLongitude(northWest.longitude)};
}

int MapView::tileZoom() const
{
    return std::clamp(static_cast<int>(std::lround(m_camera.zoom)), 0, m_options.maxNativeZoom);
}

std::vector<MapView::TileSlot> MapView::visibleTiles() const
{
    std::vector<TileSlot> found;
    if (width() < 1 || height() < 1)
        return found;
    const int z = tileZoom();
    const double scale = std::exp2(m_camera.zoom - z);
    const QTransform back = worldToScreen().inverted();
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const QPointF corner :
         {QPointF(0, 0), QPointF(width(), 0), QPointF(0, height()), QPointF(width(), height())}) {
        const QPointF world = back.map(corner) / scale;
        minX = std::min(minX, world.x());
        maxX = std::max(maxX, world.x());
        minY = std::min(minY, world.y());
        maxY = std::max(maxY, world.y());
    }
    const std::int64_t last = (std::int64_t{1} << z) - 1;
    const auto column = [&](double pixel) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(pixel / kTileSize)), 0,
                                        last);
    };
    if (maxX < 0 || maxY < 0 || minX >= (last + 1) * kTileSize || minY >= (last + 1) * kTileSize)
        return found;
    for (std::int64_t y = column(minY); y <= column(maxY); ++y)
        for (std::int64_t x = column(minX); x <= column(maxX); ++x)
            found.push_back({z, x, y});
    return found;
}

void MapView::setTracks(std::vector<MapTrackStyle> tracks)
{
    m_tracks = std::move(tracks);
    m_trackCache.resize(m_tracks.size());
    for (auto& cache : m_trackCache)
        if (!cache)
            cache = std::make_unique<TrackCache>();
    update();
}

void MapView::setOverlayPainter(std::function<void(QPainter&)> painter)
{
    m_overlay = std::move(painter);
    update();
}

void MapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xFFE0E0E0));
    paintTiles(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTracks(painter);
    if (m_overlay) {
        painter.save();
        m_overlay(painter);
        painter.restore();
    }
}

void MapView::paintTiles(QPainter& painter)
{
    const int z = tileZoom();
    const double scale = std::exp2(m_camera.zoom - z);
    QTransform transform = worldToScreen();
    transform.scale(scale, scale);
    painter.save();
    painter.setTransform(transform);
    const bool exact = m_camera.rotation == 0.0 && std::abs(scale - 1.0) < 1e-9;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
    const QString layerTemplate = m_provider.urlTemplate();
    for (const TileSlot& slot : visibleTiles()) {
        const QString url = tileUrl(layerTemplate, slot.z, slot.x, slot.y);
        const QRectF target(slot.x * kTileSize, slot.y * kTileSize, kTileSize, kTileSize);
        if (const QImage* image = m_images.object(url)) {
            // A hair of overlap hides the seams of rotated and scaled tiles.
            painter.drawImage(exact ? target : target.adjusted(0, 0, 0.6 / scale, 0.6 / scale),
                              *image);
        } else if (!m_provider.remembersFailure(url)) {
            // A tile that failed is asked for again once the provider would try the network.
            requestTile(slot, url);
        }
    }
    painter.restore();
}

void MapView::requestTile(const TileSlot& slot, const QString& url)
{
    if (m_pending.contains(url))
        return;
    m_pending.insert(url);
    ++m_requests;
    const TileImageRequest request =
        m_provider.getImage(slot.z, slot.x, slot.y, m_provider.urlTemplate());
    const std::shared_ptr<bool> alive = m_alive;
    const auto fail = [this, alive, slot, url](const std::exception_ptr& error) {
        if (!*alive || !m_pending.remove(url))
            return;
        m_images.remove(url);
        Q_EMIT tileFailed(slot.z, slot.x, slot.y, tileFailureReason(error), tileFailureText(error));
    };
    const auto decoded = [this, alive, url, fail](QImage image) {
        if (!*alive || !m_pending.contains(url))
            return;
        if (image.isNull()) {
            fail(std::make_exception_ptr(
                TileImageError(("Tile " + url + " is no image").toStdString())));
            return;
        }
        m_pending.remove(url);
        const int cost = std::max<int>(1, static_cast<int>(image.sizeInBytes() / 1024));
        m_images.insert(url, new QImage(std::move(image)), cost);
        update();
        Q_EMIT tileArrived();
    };
    common::runDetached(
        [](TileImageRequest request, auto decoded) -> QCoro::Task<> {
            const QByteArray bytes = co_await request.resolveBytes();
            // Decoding leaves the UI thread; the answer comes back queued.
            QThreadPool::globalInstance()->start([bytes, decoded] {
                QImage image = QImage::fromData(bytes);
                // Opaque tiles draw without blending, which transformed drawing feels most.
                if (!image.isNull())
                    image = std::move(image).convertToFormat(
                        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [decoded, image = std::move(image)]() mutable { decoded(std::move(image)); },
                    Qt::QueuedConnection);
            });
        }(request, decoded),
        fail);
}

void MapView::paintTracks(QPainter& painter)
{
    if (m_tracks.empty())
        return;
    const QTransform transform = worldToScreen();
    const double scale = worldSize(m_camera.zoom) / kTileSize;
    const QRectF visible = QRectF(rect()).adjusted(-50, -50, 50, 50);
    for (std::size_t index = 0; index < m_tracks.size(); ++index) {
        const MapTrackStyle& style = m_tracks[index];
        if (!style.track || style.track->size() == 0)
            continue;
        TrackCache& cache = *m_trackCache[index];
        const auto& points = style.track->points();
        if (!cache.first || !(points.front() == *cache.first) ||
            cache.world.size() > points.size()) {
            cache.world.clear();
            cache.first = points.front();
        }
        for (std::size_t at = cache.world.size(); at < points.size(); ++at)
            cache.world.push_back(project({points[at].latitude, points[at].longitude}, 0.0));
        // Thinned to about a pixel and cut where it leaves the view; each
        // visible run is one polyline.
        std::vector<QPolygonF> runs;
        QPolygonF run;
        QPointF last;
        QPointF previous;
        bool previousInside = false;
        for (std::size_t at = 0; at < cache.world.size(); ++at) {
            const QPointF screen = transform.map(cache.world[at] * scale);
            const bool inside = visible.contains(screen);
            if (!inside && !previousInside) {
                if (run.size() > 1)
                    runs.push_back(std::move(run));
                run.clear();
            } else if (run.isEmpty()) {
                if (at > 0)
                    run << previous;
                run << screen;
                last = screen;
            } else if (std::abs(screen.x() - last.x()) + std::abs(screen.y() - last.y()) >= 1.5 ||
                       !inside || at + 1 == cache.world.size()) {
                run << screen;
                last = screen;
            }
            previous = screen;
            previousInside = inside;
        }
        if (!run.isEmpty())
            runs.push_back(std::move(run));
        QPen pen(style.color, style.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (const QPolygonF& line : runs) {
            if (line.size() == 1)
                painter.drawPoint(line.front());
            else
                painter.drawPolyline(line);
        }
    }
}

void MapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_readySent && width() > 0 && height() > 0) {
        m_readySent = true;
        Q_EMIT ready();
    }
}

void MapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_readySent && width() > 0 && height() > 0) {
        m_readySent = true;
        Q_EMIT ready();
    }
}

void MapView::zoomAbout(QPointF screen, double newZoom, MapEventKind kind)
{
    const LatLng anchor = toLatLng(screen);
    m_camera.zoom = std::clamp(newZoom, m_options.minZoom, m_options.maxZoom);
    // Keep the point under the cursor where it was.
    const QPointF drift = toScreen(anchor) - screen;
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + drift;
    const LatLng moved = toLatLng(centre);
    m_camera.center = {clampLatitude(moved.latitude), clampLongitude(moved.longitude)};
    emitChanged(kind);
}

void MapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressAt = event->position();
    m_lastMouse = event->position();
    m_dragged = false;
}

void MapView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || m_pinching)
        return;
    const QPointF at = event->position();
    if (!m_dragged && (at - *m_pressAt).manhattanLength() < kTapSlop)
        return;
    m_dragged = true;
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) - (at - m_lastMouse);
    m_lastMouse = at;
    const LatLng moved = toLatLng(centre);
    m_camera.center = {clampLatitude(moved.latitude), clampLongitude(moved.longitude)};
    emitChanged(MapEventKind::drag);
}

void MapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressAt || event->button() != Qt::LeftButton)
        return;
    m_pressAt.reset();
    const bool dragged = std::exchange(m_dragged, false);
    if (m_pinching)
        return;
    // A press ended outside the map without moving it (a parent took the drag over) is no
    // tap: it would take the camera off the track.
    if (!dragged && !rect().contains(event->position().toPoint()))
        return;
    emitChanged(dragged ? MapEventKind::dragEnd : MapEventKind::tap);
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressAt.reset();
    zoomAbout(event->position(), m_camera.zoom + 1.0, MapEventKind::doubleTapZoom);
}

void MapView::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0.0)
        return;
    zoomAbout(event->position(), m_camera.zoom + steps * 0.5, MapEventKind::scrollWheelZoom);
    event->accept();
}

bool MapView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        handleTouch(static_cast<QTouchEvent*>(event));
        return true;
    case QEvent::NativeGesture:
        handleNativeGesture(static_cast<QNativeGestureEvent*>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void MapView::handleTouch(QTouchEvent* event)
{
    const auto& points = event->points();
    const bool ending = event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel;
    if (points.size() < 2 || ending) {
        if (m_pinching) {
            m_pinching = false;
            emitChanged(MapEventKind::multiFingerEnd);
        }
        // One finger: Qt synthesises the mouse events that pan and tap.
        event->ignore();
        return;
    }
    const QPointF a = points[0].position();
    const QPointF b = points[1].position();
    const QPointF middle = (a + b) / 2.0;
    const double distance = std::max(1.0, std::hypot(b.x() - a.x(), b.y() - a.y()));
    const double angle = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180.0 / std::numbers::pi;
    if (!m_pinching) {
        m_pinching = true;
        m_pressAt.reset();
    } else {
        const LatLng anchor = toLatLng(m_pinchMiddle);
        m_camera.zoom = std::clamp(m_camera.zoom + std::log2(distance / m_pinchDistance),
                                   m_options.minZoom, m_options.maxZoom);
        m_camera.rotation = normalizedDegrees(m_camera.rotation + angle - m_pinchAngle);
        // The point under the fingers' middle follows the fingers.
        const QPointF drift = toScreen(anchor) - middle;
        const LatLng moved = toLatLng(QPointF(width() / 2.0, height() / 2.0) + drift);
        m_camera.center = {clampLatitude(moved.latitude), clampLongitude(moved.longitude)};
        emitChanged(MapEventKind::multiFingerUpdate);
    }
    m_pinchDistance = distance;
    m_pinchAngle = angle;
    m_pinchMiddle = middle;
    event->accept();
}

void MapView::handleNativeGesture(QNativeGestureEvent* event)
{
    switch (event->gestureType()) {
    case Qt::ZoomNativeGesture:
        m_pinching = true;
        zoomAbout(event->position(), m_camera.zoom + std::log2(1.0 + event->value()),
                  MapEventKind::multiFingerUpdate);
        break;
    case Qt::RotateNativeGesture:
        m_pinching = true;
        rotateCamera(m_camera.rotation + event->value(), MapEventKind::multiFingerUpdate);
        break;
    case Qt::EndNativeGesture:
        if (m_pinching) {
            m_pinching = false;
            emitChanged(MapEventKind::multiFingerEnd);
        }
        break;
    default:
        break;
    }
    event->accept();
}

} // namespace map

QUORVANEM_DEFINE_METATYPE(map::MapEventKind)
