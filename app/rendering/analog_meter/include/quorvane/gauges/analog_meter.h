#pragma once

#include "quorvane/gauges/analog_meter_geometry.h"
#include "quorvane/gauges/value_stream.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace gauges {

struct TickStyle
{
    double angularWidth = 1.0;    // degrees
    double lengthFraction = 0.08; // of the ring's diameter
};

// The dial's appearance.
struct RadialAxis
{
    QColor color = Qt::white;
    double thickness = 3;
    QFont textStyle;
    TickStyle minorTickStyle{0.5, 0.04};
    TickStyle majorTickStyle{1.0, 0.08};
    int minorTicks = 4;
    double labelRadiusFactor = 0.95;
    QString unitText;
};

// One needle and its value text.
struct NeedleController
{
    QFont textStyle;
    bool showValue = true;
    QPointF offset{0.0, 1.0};
    QColor color{0xFF, 0x57, 0x22};
};

struct AnalogMeterOptions
{
    double min = 0;
    double max = 100;
    RadialAxis axis;
    QList<NeedleController> needles;
    int decimals = 0;
    DialLimits limits;
};

// The instrument's default dial and needle: white PT Mono labels, deep orange needle.
RadialAxis defaultRadialAxis(const QString& unit);
NeedleController defaultNeedle();

// A round 280-degree dial with a needle at the newest value, drawn in a square of
// the smaller of the widget's width and height at its top left corner.
class AnalogMeter : public QWidget
{
    Q_OBJECT
public:
    AnalogMeter(GaugeValueStream* valueController, AnalogMeterOptions options,
                QWidget* parent = nullptr);

    double currentValue() const { return m_value; }
    double needleAngle() const;
    double side() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onValue(const QVariant& event);
    void paintNeedles(QPainter& painter, double boxSide) const;
    void paintDial(QPainter& painter, double w, double h) const;
    static void paintCenterDecoration(QPainter& painter, double w, double h);
    const QPixmap& dialPixmap();

    AnalogMeterOptions m_options;
    QPointer<GaugeValueStream> m_stream;
    double m_value = 0;
    QString m_sampleText;
    QPixmap m_dial;
};

} // namespace gauges
