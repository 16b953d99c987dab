#include "quorvane/map/map_instrument_view.h"

#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/instruments/legend.h"
#include "quorvane/instruments/signal_utilities.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/map/attribution.h"
#include "quorvane/map/cached_tile_provider.h"
#include "quorvane/map/map_settings.h"
#include "quorvane/map/scale_layer.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/sideways_drags.h"
#include "quorvanem/ui_kit/theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace map {

namespace {

constexpr int kInsetSide = 10;
constexpr int kInsetTopBottom = 5;
constexpr double kRowPixelSize = 18.0;

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// The navigation arrow of `size` pixels, pointing up, centred on the origin.
QPainterPath arrowPath(double size)
{
    QPainterPath path;
    const double h = size / 2.0;
    path.moveTo(0, -h);
    path.lineTo(h * 0.78, h);
    path.lineTo(0, h * 0.55);
    path.lineTo(-h * 0.78, h);
    path.closeSubpath();
    return path;
}

QLabel* rowLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QString velocityText(double velocity, const QString& unit)
{
    return QStringLiteral("Velocity: ") + fixed(velocity, 2) + QStringLiteral(" ") + unit;
}

QString trackAngleText(double degrees)
{
    return QStringLiteral("Track angle: ") + fixed(degrees, 1) + QStringLiteral(" °");
}

QString latitudeText(double latitude)
{
    return QStringLiteral("Lat: ") + fixed(latitude, 5) + QStringLiteral(" °");
}

QString longitudeText(double longitude)
{
    return QStringLiteral("Lon: ") + fixed(longitude, 5) + QStringLiteral(" °");
}

QString altitudeText(double altitude, const QString& unit)
{
    return QStringLiteral("Alt: ") + fixed(altitude, 1) + QStringLiteral(" ") + unit;
}

QColor complementaryColor(const QColor& color)
{
    const QRgb rgba = color.rgba();
    return QColor::fromRgba(
        qRgba(255 - qRed(rgba), 255 - qGreen(rgba), 255 - qBlue(rgba), qAlpha(rgba)));
}

MapButtonPanel::MapButtonPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mapButtons"));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
}

void MapButtonPanel::fitTo(int mapHeight)
{
    m_across = mapHeight < kHeight;
    if (m_across)
        setFixedSize(kHeight, std::clamp(mapHeight, 1, kWidth));
    else
        setFixedSize(kWidth, kHeight);
    update();
}

QRect MapButtonPanel::compassRect() const
{
    if (m_across)
        return {kHeight - 12 - 25, std::max(0, (height() - 25) / 2), 25, 25};
    return {kWidth - 12 - 25, 10, 25, 25};
}

QRect MapButtonPanel::myLocationRect() const
{
    if (m_across)
        return {kHeight - 50 - 25, std::max(0, (height() - 25) / 2), 25, 25};
    return {kWidth - 12 - 25, 50, 25, 25};
}

void MapButtonPanel::setRotation(double degrees)
{
    m_rotation = degrees;
    update();
}

void MapButtonPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Only the lower-left corner is round.
    const double w = width();
    const double h = height();
    const double radius = std::min(15.0, h / 2);
    shape.moveTo(0, 0);
    shape.lineTo(w, 0);
    shape.lineTo(w, h);
    shape.lineTo(radius, h);
    shape.arcTo(QRectF(0, h - 2 * radius, 2 * radius, 2 * radius), 270, -90);
    shape.closeSubpath();
    painter.fillPath(shape, QColor(255, 255, 255, 230));
    painter.setFont(ui_kit::iconFont(25));
    painter.setPen(QColor(0xFF424242));
    painter.save();
    painter.translate(QRectF(compassRect()).center());
    painter.rotate(m_rotation);
    painter.drawText(QRectF(-12.5, -12.5, 25, 25), Qt::AlignCenter, QStringLiteral("explore"));
    painter.restore();
    painter.drawText(myLocationRect(), Qt::AlignCenter, QStringLiteral("my_location"));
}

void MapButtonPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (compassRect().adjusted(-6, -6, 6, 6).contains(at))
        Q_EMIT compassTapped();
    else if (myLocationRect().adjusted(-6, -6, 6, 6).contains(at))
        Q_EMIT myLocationTapped();
}

MapInstrumentView::MapInstrumentView(instruments::ControlWidgetRecord record,
                                     TileCacheService& cache, QWidget* parent)
    : ControlWidgetLiveState(std::move(record), parent), m_cache(cache)
{
    setObjectName(QStringLiteral("MapInstrumentView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("mapBody"));
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(kInsetSide, kInsetTopBottom, kInsetSide, kInsetTopBottom);
    body->setSpacing(0);
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_speed = rowLabel(m_body);
    m_speed->setObjectName(QStringLiteral("speedRow"));
    m_mapArea = new QWidget(m_body);
    m_mapArea->setObjectName(QStringLiteral("mapArea"));
    m_position = rowLabel(m_body);
    m_position->setObjectName(QStringLiteral("positionRow"));
    body->addWidget(m_speed);
    body->addWidget(m_mapArea, 0, Qt::AlignHCenter);
    body->addSpacing(5);
    body->addWidget(m_position);
    body->addStretch(1);
    rebuildCard();
}

MapInstrumentView::~MapInstrumentView()
{
    // The view paints through the provider: it goes first.
    delete m_map;
    m_map = nullptr;
    if (m_tileProvider)
        m_tileProvider->dispose();
}

const MapWidget& MapInstrumentView::mapRecord() const
{
    return static_cast<const MapWidget&>(*record());
}

void MapInstrumentView::rebuildCard()
{
    m_shownRecord = record().get();
    const MapWidget& map = mapRecord();
    instruments::WidgetCardParts parts;
    parts.title = instruments::WidgetCard::titleLabel(QString::fromStdString(map.name()));
    std::vector<common::SignalInfo> groups;
    for (const auto& [group, color] : map.colors()) {
        common::SignalInfo info;
        info.id = group;
        info.name = group;
        info.color = color;
        groups.push_back(std::move(info));
    }
    parts.legend = new instruments::Legend(groups);
    parts.showTitle = map.showTitle();
    parts.showLegend = map.showLegend();
    if (map.state() == instruments::ControlWidgetState::editing)
        parts.onSettings = [this] {
            common::runDetached(openSettings(), nullptr);
        };
    m_body->setParent(nullptr);
    parts.content = m_body;
    if (m_card)
        delete m_card;
    m_card = new instruments::WidgetCard(parts, this);
    layout()->addWidget(m_card);
    m_body->show();
    layoutBody();
}

QSize MapInstrumentView::mapAreaSize() const
{
    const int available = width() - 2 * kInsetSide;
    const int w = std::max(1, available - 10);
    const int h = std::max(1, height() - (mapRecord().showTitle() ? 155 : 120));
    return {w, h};
}

void MapInstrumentView::layoutBody()
{
    const bool shown =
        !mapRecord().signalIds().empty() && !mapRecord().mapRepository()->currentFixes().empty();
    m_speed->setVisible(shown);
    m_position->setVisible(shown);
    m_mapArea->setVisible(shown && m_map);
    if (!shown)
        return;
    m_mapArea->setFixedSize(mapAreaSize());
    if (m_map) {
        m_map->setGeometry(m_mapArea->rect());
        m_buttons->fitTo(m_mapArea->height());
        m_buttons->move(m_mapArea->width() - m_buttons->width(), 0);
        m_buttons->raise();
        // The credit moves left of the panel when both reach the same rows.
        const bool sharesRows =
            m_mapArea->height() - m_attribution->sizeHint().height() < m_buttons->height();
        m_attribution->setInsets({0, 0, sharesRows ? m_buttons->width() : 0, 0});
    }
    updateRows();
}

void MapInstrumentView::resizeEvent(QResizeEvent* event)
{
    ControlWidgetLiveState::resizeEvent(event);
    layoutBody();
}

void MapInstrumentView::redraw()
{
    if (isStarted() && !m_unitsKnown) {
        m_unitsKnown = true;
        for (const auto& info : resolvedSignals()) {
            const QString name = QString::fromStdString(info.name);
            if (m_velocityUnit.isEmpty() && name.contains(QStringLiteral("Velocity")))
                m_velocityUnit = QString::fromStdString(info.unit);
            if (m_altitudeUnit.isEmpty() && name.contains(QStringLiteral("Altitude")))
                m_altitudeUnit = QString::fromStdString(info.unit);
        }
    }
    if (record().get() != m_shownRecord)
        rebuildCard();
    updateTracks();
    layoutBody();
}

void MapInstrumentView::onData(const common::InstrumentData& data)
{
    const auto* live = std::get_if<common::LiveData>(&data);
    if (!live)
        return;
    MapDataEvent event;
    for (const auto& [id, value] : *live) {
        if (const auto* batch = std::get_if<common::SignalBatch>(&value))
            event.emplace(id, *batch);
        else if (const auto* statistic = std::get_if<std::optional<double>>(&value);
                 statistic && *statistic)
            event.emplace(id, std::vector<double>{**statistic});
    }
    MapRepository& repository = *mapRecord().mapRepository();
    if (!repository.addDataEvent(resolvedSignals(), event))
        return;
    const MapPoint& first = repository.currentFixes().begin()->second;
    m_lastPosition = LatLng{first.latitude, first.longitude};
    ensureMap();
    updateTracks();
    layoutBody();
    if (m_following)
        followCamera();
    if (m_map)
        m_map->update();
}

void MapInstrumentView::ensureMap()
{
    if (m_map || mapRecord().signalIds().empty())
        return;
    if (!m_tileProvider)
        m_tileProvider = std::make_unique<CachedTileProvider>(mapSettings().tileUrlTemplate,
                                                              mapSettings().appIdentifier, m_cache);
    const double zoom = mapRecord().mapRepository()->zoom();
    MapViewOptions options;
    options.maxZoom = 24.5;
    const LatLng centre =
        m_following && m_lastPosition ? *m_lastPosition : mapSettings().defaultCenter;
    m_map = new MapView(*m_tileProvider, options, {centre, zoom, 0.0}, m_mapArea);
    m_map->setObjectName(QStringLiteral("instrumentMap"));
    markSidewaysDrags();
    m_map->setOverlayPainter([this](QPainter& painter) { paintMarkers(painter); });
    connect(m_map, &MapView::cameraChanged, this, &MapInstrumentView::onMapEvent);
    connect(m_map, &MapView::tileFailed, this, &logTileFailure);
    m_attribution =
        new CustomAttributionWidget(QString::fromLatin1(kAttributionText), openAttributionLink,
                                    Qt::white, Qt::AlignBottom | Qt::AlignRight, m_map);
    m_attribution->show();
    ScaleLayerPluginOption scaleOptions;
    scaleOptions.inset = QMarginsF(10, 10, 10, 10);
    auto* scale = new ScaleLayerWidget(scaleOptions, m_map);
    scale->setCameraSource([map = m_map] { return map->scaleCamera(); });
    scale->setGeometry(0, 0, 260, 60);
    scale->show();
    connect(m_map, &MapView::cameraChanged, scale, qOverload<>(&QWidget::update));
    m_buttons = new MapButtonPanel(m_mapArea);
    connect(m_buttons, &MapButtonPanel::compassTapped, this, &MapInstrumentView::toggleHeadingUp);
    connect(m_buttons, &MapButtonPanel::myLocationTapped, this,
            &MapInstrumentView::resumeFollowing);
    m_map->show();
    m_buttons->show();
    m_mapArea->show();
}

void MapInstrumentView::updateRows()
{
    const auto& fixes = mapRecord().mapRepository()->currentFixes();
    if (fixes.empty())
        return;
    const MapPoint& fix = fixes.begin()->second;
    const QString speed = velocityText(fix.velocity, m_velocityUnit) + QStringLiteral("   ") +
                          trackAngleText(fix.trackAngle);
    const QString position = latitudeText(fix.latitude) + QStringLiteral("   ") +
                             longitudeText(fix.longitude) + QStringLiteral("   ") +
                             altitudeText(fix.altitude, m_altitudeUnit);
    // Both rows shrink to one size that lets the wider fit.
    const QFont full = gauges::monoFont(kRowPixelSize);
    const QFontMetricsF metrics(full);
    const double widest =
        std::max(metrics.horizontalAdvance(speed), metrics.horizontalAdvance(position));
    const double room = std::max(1, width() - 2 * kInsetSide);
    m_rowFontSize = widest > room ? std::max(1.0, kRowPixelSize * room / widest) : kRowPixelSize;
    const QFont font = gauges::monoFont(m_rowFontSize);
    for (QLabel* row : {m_speed, m_position})
        row->setFont(font);
    m_speed->setText(speed);
    m_position->setText(position);
}

QColor MapInstrumentView::groupColor(const std::string& group) const
{
    const auto& colors = mapRecord().colors();
    if (const auto found = colors.find(group); found != colors.end())
        return QColor::fromRgba(found->second);
    // A group the record misses: its first signal's colour, else white.
    for (const auto& info : resolvedSignals())
        if (info.id.find(group) != std::string::npos)
            return QColor::fromRgba(info.color);
    return Qt::white;
}

void MapInstrumentView::updateTracks()
{
    if (!m_map)
        return;
    const MapWidget& map = mapRecord();
    std::vector<MapTrackStyle> tracks;
    for (const auto& [group, track] : map.mapRepository()->tracks()) {
        const auto shown = map.showPaths().find(group);
        if (shown != map.showPaths().end() && !shown->second)
            continue;
        const auto width = map.lineThickness().find(group);
        tracks.push_back({track, groupColor(group),
                          width != map.lineThickness().end() ? double(width->second) : 1.0});
    }
    m_map->setTracks(std::move(tracks));
}

void MapInstrumentView::paintMarkers(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double rotation = m_map->camera().rotation;
    for (const auto& [group, fix] : mapRecord().mapRepository()->currentFixes()) {
        const QColor color = groupColor(group);
        painter.save();
        painter.translate(m_map->toScreen({fix.latitude, fix.longitude}));
        painter.rotate(fix.trackAngle + rotation);
        painter.setPen(Qt::NoPen);
        painter.setBrush(complementaryColor(color));
        painter.drawPath(arrowPath(33));
        painter.setBrush(color);
        painter.drawPath(arrowPath(30));
        painter.restore();
    }
}

void MapInstrumentView::followCamera()
{
    if (!m_map || !m_lastPosition)
        return;
    const MapRepository& repository = *mapRecord().mapRepository();
    m_map->moveCamera(*m_lastPosition, repository.zoom());
    if (m_headingUp && !repository.currentFixes().empty())
        m_map->rotateCamera(360.0 - repository.currentFixes().begin()->second.trackAngle);
    m_buttons->setRotation(m_map->camera().rotation);
}

void MapInstrumentView::onMapEvent(MapEventKind kind)
{
    if (m_buttons)
        m_buttons->setRotation(m_map->camera().rotation);
    switch (kind) {
    case MapEventKind::tap:
    case MapEventKind::doubleTapZoom:
    case MapEventKind::scrollWheelZoom:
    case MapEventKind::multiFingerEnd:
        break;
    default:
        return;
    }
    mapRecord().mapRepository()->setZoom(m_map->camera().zoom);
    m_following = false;
    markSidewaysDrags();
    if (const auto& live = record()->callbacks().changeWidgetLive)
        live(record());
}

void MapInstrumentView::toggleHeadingUp()
{
    m_headingUp = !m_headingUp;
    if (!m_map)
        return;
    if (!m_headingUp)
        m_map->rotateCamera(0.0);
    else if (m_following)
        followCamera();
    m_buttons->setRotation(m_map->camera().rotation);
}

void MapInstrumentView::markSidewaysDrags()
{
    // Off its track the map pans where it is dragged; following, the next fix
    // takes the camera back, so a sideways drag may turn the page.
    if (m_map)
        ui_kit::setKeepsSidewaysDrags(*m_map, !m_following);
}

void MapInstrumentView::resumeFollowing()
{
    m_following = true;
    markSidewaysDrags();
    followCamera();
    if (m_map)
        m_map->update();
}

} // namespace map
