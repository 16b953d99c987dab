#include "quorvanem/tooltip_overlay/tooltip_controller.h"

namespace tooltip_overlay {

void TooltipController::setPlayCount(int count)
{
    m_count = std::max(count, 0);
    if (m_index >= m_count)
        dismiss();
}

void TooltipController::start(int index)
{
    if (index < 0 || index >= m_count)
        return;
    m_index = index;
    emit stepChanged(m_index);
}

void TooltipController::next()
{
    if (!isPlaying())
        return;
    if (m_index + 1 < m_count) {
        ++m_index;
        emit stepChanged(m_index);
    } else {
        dismiss();
    }
}

void TooltipController::previous()
{
    if (m_index > 0) {
        --m_index;
        emit stepChanged(m_index);
    }
}

void TooltipController::dismiss()
{
    if (!isPlaying())
        return;
    m_index = -1;
    emit dismissed();
}

} // namespace tooltip_overlay
