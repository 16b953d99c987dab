#include "quorvane/chart/chart_data_controller.h"

namespace chart {

void ChartDataController::add(ChartData data)
{
    if (m_closed || !data)
        return;
    emit dataAdded(std::move(data));
}

void ChartDataController::close()
{
    if (m_closed)
        return;
    m_closed = true;
    emit closed();
}

} // namespace chart
