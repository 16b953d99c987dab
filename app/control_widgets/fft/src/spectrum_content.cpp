#include "quorvane/fft/spectrum_content.h"

namespace instruments::spectrum {

ContentArea::ContentArea(std::function<void()> onResize, QWidget* parent)
    : QWidget(parent), m_onResize(std::move(onResize))
{}

void ContentArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_onResize)
        m_onResize();
}

} // namespace instruments::spectrum
