#pragma once

#include "quorvane/gauges/bar.h"
#include "quorvane/gauges/scale.h"
#include "quorvane/gauges/value_stream.h"

#include <QPointer>
#include <QWidget>

class QBoxLayout;

namespace gauges {

struct BarWidgetOptions
{
    QColor barColor = Qt::white;
    double min = 0;
    double max = 100;
    Qt::Orientation axis = Qt::Vertical;
    bool showScale = true;
    int divisions = 2;
    bool enableUpperLimit = false;
    bool enableLowerLimit = false;
    double upperLimit = 0;
    double lowerLimit = 0;
    QColor upperLimitColor = Qt::red;
    QColor lowerLimitColor = Qt::blue;
};

// One live value as a bar from min towards the value, with limits and an optional
// scale strip to the right of a vertical bar or below a horizontal one.
class BarWidget : public QWidget
{
    Q_OBJECT
public:
    BarWidget(GaugeValueStream* valueController, BarWidgetOptions options,
              QWidget* parent = nullptr);

    // The owner rebuilt the gauge; a new controller replaces the subscription.
    void setValueController(GaugeValueStream* valueController);
    void setOptions(const BarWidgetOptions& options);

    double currentValue() const { return m_currentValue; }
    const Bar& bar() const { return *m_bar; }
    const Scale& scale() const { return *m_scale; }

    // The strip's extent across the bar, from the two range texts.
    double calculateMaxLabelWidth() const;
    double calculateMaxLabelHeight() const;

private:
    void onValue(const QVariant& event);
    void applyState();

    BarWidgetOptions m_options;
    QPointer<GaugeValueStream> m_stream;
    QMetaObject::Connection m_subscription;
    double m_currentValue = 0.0;
    QBoxLayout* m_layout = nullptr;
    Bar* m_bar = nullptr;
    Scale* m_scale = nullptr;
};

} // namespace gauges
