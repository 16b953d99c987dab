#pragma once

// The map instrument on a view: a map of cached tiles with each GPS group's
// track and an arrow at its fix, the first group's speed, heading, position
// and altitude above and below it. The camera follows the newest fix, turned
// heading-up on request; the zoom the operator picks is saved with the view.

#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvane/map/geo.h"
#include "quorvane/map/map_view.h"
#include "quorvane/map/map_widget.h"

#include <QPointer>
#include <memory>
#include <optional>

class QLabel;

namespace instruments {
class WidgetCard;
}

namespace map {

class TileCacheService;
class CachedTileProvider;
class CustomAttributionWidget;

// The round panel at the map's top right with the compass and my-location.
// On a map shorter than the panel it lies across the top instead, compass in
// the corner, my-location to its left, no taller than the map.
class MapButtonPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 50;
    static constexpr int kHeight = 85;

    explicit MapButtonPanel(QWidget* parent = nullptr);
    void setRotation(double degrees);
    double rotation() const { return m_rotation; }
    // Upright on a map at least kHeight tall, across the top on a shorter one.
    void fitTo(int mapHeight);
    bool isAcross() const { return m_across; }
    QRect compassRect() const;
    QRect myLocationRect() const;

Q_SIGNALS:
    void compassTapped();
    void myLocationTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double m_rotation = 0.0;
    bool m_across = false;
};

// Texts of the rows; decimals as the operator reads them.
QString velocityText(double velocity, const QString& unit);
QString trackAngleText(double degrees);
QString latitudeText(double latitude);
QString longitudeText(double longitude);
QString altitudeText(double altitude, const QString& unit);
// Red, green and blue each 255 minus their value, opacity kept.
QColor complementaryColor(const QColor& color);

class MapInstrumentView : public instruments::ControlWidgetLiveState
{
    Q_OBJECT

public:
    // `record` is a MapWidget; the cache must outlive the view.
    MapInstrumentView(instruments::ControlWidgetRecord record, TileCacheService& cache,
                      QWidget* parent = nullptr);
    ~MapInstrumentView() override;

    const MapWidget& mapRecord() const;
    bool isFollowing() const { return m_following; }
    bool isHeadingUp() const { return m_headingUp; }
    std::optional<LatLng> lastPosition() const { return m_lastPosition; }
    // Null until the first fix.
    MapView* mapView() const { return m_map; }
    MapButtonPanel* buttonPanel() const { return m_buttons; }
    // Null until the first fix.
    CustomAttributionWidget* attribution() const { return m_attribution; }
    instruments::WidgetCard* card() const { return m_card; }
    QLabel* speedRow() const { return m_speed; }
    QLabel* positionRow() const { return m_position; }
    QString velocityUnit() const { return m_velocityUnit; }
    QString altitudeUnit() const { return m_altitudeUnit; }
    // The point size both rows share.
    double rowFontSize() const { return m_rowFontSize; }
    QSize mapAreaSize() const;

    void toggleHeadingUp();
    void resumeFollowing();

protected:
    void onData(const common::InstrumentData& data) override;
    void redraw() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildCard();
    void ensureMap();
    void updateRows();
    void updateTracks();
    void followCamera();
    void markSidewaysDrags();
    void onMapEvent(MapEventKind kind);
    void paintMarkers(QPainter& painter);
    void layoutBody();
    QColor groupColor(const std::string& group) const;

    TileCacheService& m_cache;
    std::unique_ptr<CachedTileProvider> m_tileProvider;
    const instruments::ControlWidget* m_shownRecord = nullptr;
    instruments::WidgetCard* m_card = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_speed = nullptr;
    QWidget* m_mapArea = nullptr;
    QLabel* m_position = nullptr;
    MapView* m_map = nullptr;
    MapButtonPanel* m_buttons = nullptr;
    CustomAttributionWidget* m_attribution = nullptr;
    std::optional<LatLng> m_lastPosition;
    bool m_following = true;
    bool m_headingUp = false;
    bool m_unitsKnown = false;
    QString m_velocityUnit;
    QString m_altitudeUnit;
    double m_rowFontSize = 18.0;
};

} // namespace map
