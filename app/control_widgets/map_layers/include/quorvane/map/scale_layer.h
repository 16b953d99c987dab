#pragma once

// The scale bar drawn over a map view: a rounded distance and a bar of the
// matching screen length at the camera's zoom.

#include "quorvane/map/geo.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QPainter;

namespace map {

// What a layer reads of the map view's camera each time it is drawn.
struct MapCamera
{
    LatLng center;
    double zoom = 0.0;
};

struct ScaleLayerPluginOption
{
    QColor textColor = QColor(0xFF2196F3);
    double textPixelSize = 12.0;
    QColor lineColor = QColor(0xFF2196F3);
    double lineWidth = 2.0;
    // Of the bar from the map's top-left corner.
    QMarginsF inset;

    QFont font() const;
};

// Where the painter puts the label and the four lines.
struct ScaleGeometry
{
    QPointF labelTopLeft;
    QLineF leftTick;
    QLineF middleTick;
    QLineF rightTick;
    QLineF bar;
};

class ScalePainter
{
public:
    ScalePainter(double width, QString label, QMarginsF inset, QFont font, QColor textColor,
                 double lineWidth, QColor lineColor);

    double width() const { return m_width; }
    QString label() const { return m_label; }
    // The label's laid-out size in the text style.
    QSizeF labelSize() const;
    ScaleGeometry geometry() const;
    static ScaleGeometry geometry(double width, QMarginsF inset, QSizeF labelSize);
    void paint(QPainter& painter) const;

private:
    double m_width;
    QString m_label;
    QMarginsF m_inset;
    QFont m_font;
    QColor m_textColor;
    double m_lineWidth;
    QColor m_lineColor;
};

// A transparent layer over a map view; it lets every pointer event through.
class ScaleLayerWidget : public QWidget
{
public:
    using CameraSource = std::function<MapCamera()>;

    explicit ScaleLayerWidget(ScaleLayerPluginOption options, QWidget* parent = nullptr);

    // The map view's camera, read at every paint.
    void setCameraSource(CameraSource source);
    const ScaleLayerPluginOption& options() const { return m_options; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScaleLayerPluginOption m_options;
    CameraSource m_camera;
};

} // namespace map
