#pragma once

#include "quorvane/chart/chart_types.h"

#include <QObject>

namespace chart {

// The owner's stream of data maps: the owner creates it, adds maps and closes it; a chart
// listens to the controller it is given.
class ChartDataController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Publishes a map; its lists must not change afterwards.
    void add(ChartData data);
    // No more maps; listeners let go of the controller.
    void close();
    bool isClosed() const { return m_closed; }

signals:
    void dataAdded(chart::ChartData data);
    void closed();

private:
    bool m_closed = false;
};

} // namespace chart
