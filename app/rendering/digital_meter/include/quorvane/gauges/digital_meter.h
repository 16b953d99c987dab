#pragma once

#include "quorvane/gauges/digital_meter_text.h"
#include "quorvane/gauges/meter_grid_widget.h"
#include "quorvane/gauges/meter_signals.h"
#include "quorvane/gauges/value_stream.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QSizeF>

namespace gauges {

struct DigitalMeterOptions
{
    MeterSignals meterSignals;
    QSizeF constraints; // the owner's maximum width and height; sizes the fonts
    int resolution = 2;
    QColor textColor = Qt::white;
    bool enableUpperLimit = false;
    double upperLimit = 0;
    QColor upperLimitColor = Qt::red;
    bool enableLowerLimit = false;
    double lowerLimit = 0;
    QColor lowerLimitColor = Qt::blue;
    QFont valueStyle; // its family and weight; the gauge sets the size
    QFont nameStyle;
    QColor nameColor = Qt::white;
    MissingSignalBuilder missingSignalBuilder;
};

// Values of one or more signals as text, one cell per signal, coloured by the limits.
class DigitalMeter : public MeterGridWidget
{
    Q_OBJECT
public:
    DigitalMeter(SignalValueStream* valueController, DigitalMeterOptions options,
                 QWidget* parent = nullptr);

    // The owner rebuilt the gauge with new options; shown texts stay.
    void setOptions(DigitalMeterOptions options);

    QString cellText(const QString& signalId) const;
    QColor cellColor(const QString& signalId) const;
    QFont cellFont(const QString& signalId) const;
    int lineLength() const { return m_lineLength; }
    int longestUnit() const { return m_longestUnit; }
    double valueFontSize() const { return m_sizes.valueSize; }
    double nameFontSize() const { return m_sizes.nameSize; }
    double charWidth() const { return m_charWidth; }

    QString valueToString(double value, const QString& unit);

protected:
    void paintCellValue(QPainter& painter, int index, const QRectF& box) override;

private:
    // What one value box shows; it keeps its style until its next value.
    struct Shown
    {
        QString text;
        QFont font;
        QColor color;
    };

    void onValues(const SignalValues& values);
    void getLongestUnit();
    void calculateGrid();
    void calculateSizes();
    void rebuildCells();

    DigitalMeterOptions m_options;
    QPointer<SignalValueStream> m_stream;
    QHash<QString, Shown> m_valueNotifiers;
    QHash<QString, int> m_cellIndex;
    QHash<QString, QString> m_units;
    QFont m_valueFont;
    int m_lineLength = 0;
    int m_longestUnit = 0;
    int m_longestName = 10;
    double m_charWidth = 0.6;
    MeterGrid m_stateGrid;
    DigitalMeterSizes m_sizes;
};

} // namespace gauges
