#pragma once

#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <optional>

class QPainter;

namespace gauges {

// Everything the bar draws.
struct BarProperties
{
    double value = 0;
    QColor color = Qt::white;
    double min = 0;
    double max = 100;
    Qt::Orientation axis = Qt::Vertical;
    bool enableUpperLimit = false;
    bool enableLowerLimit = false;
    double upperLimit = 0;
    double lowerLimit = 0;
    QColor upperLimitColor = Qt::red;
    QColor lowerLimitColor = Qt::blue;
};

// Shown across the bar while its value is NaN.
inline constexpr char kBarNoValueText[] = "no value";

// Numbers compare with == (a NaN always counts as a change), colours by value.
bool sameBarProperties(const BarProperties& a, const BarProperties& b);

// The filled share of the length: the value clamped to the range; none for NaN (the bar
// shows "no value" instead). A range with max <= min has no share: full from max on,
// else empty.
double barFillFraction(double value, double min, double max);

// The base colour, or a limit's colour while the value is beyond it (lower wins).
QColor barColorFor(const BarProperties& bar);

QRectF barFillRect(const BarProperties& bar, QSizeF size);

// The arrow at the end where the value left the range, with its colour.
struct BarArrow
{
    QPolygonF triangle;
    QColor color;
};
std::optional<BarArrow> barOutOfRangeArrow(const BarProperties& bar, QSizeF size);

void paintBar(QPainter& painter, QSizeF size, const BarProperties& bar);

// The bar itself; repaints only when a property really changed.
class Bar : public QWidget
{
    Q_OBJECT
public:
    explicit Bar(QWidget* parent = nullptr);

    void setProperties(const BarProperties& properties);
    const BarProperties& properties() const { return m_properties; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BarProperties m_properties;
};

} // namespace gauges
