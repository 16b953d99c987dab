#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace gauges {

// What the bar's scale strip draws.
struct ScaleProperties
{
    QFont textStyle;
    QColor textColor = Qt::white;
    double min = 0;
    double max = 100;
    Qt::Orientation axis = Qt::Vertical;
    int divisions = 2;
    bool enableUpperLimit = false;
    bool enableLowerLimit = false;
    double upperLimit = 0;
    double lowerLimit = 0;
    QColor upperLimitColor = Qt::red;
    QColor lowerLimitColor = Qt::blue;
};

bool sameScaleProperties(const ScaleProperties& a, const ScaleProperties& b);

// The scale strip beside a vertical bar or below a horizontal one.
class Scale : public QWidget
{
    Q_OBJECT
public:
    static constexpr double labelOffset = 8;
    static constexpr double labelPadding = 12;

    explicit Scale(QWidget* parent = nullptr);

    void setProperties(const ScaleProperties& properties);
    const ScaleProperties& properties() const { return m_properties; }

    // The cross extent the strip prefers: the range texts plus offset and padding.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScaleProperties m_properties;
};

} // namespace gauges
