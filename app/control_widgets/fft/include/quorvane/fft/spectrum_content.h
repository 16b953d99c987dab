#pragma once

// The content area of the FFT view and the 2-D recorder: it tells its owner
// when its size changes, so that ticks and texts follow the width.

#include <QWidget>
#include <functional>

namespace instruments::spectrum {

class ContentArea : public QWidget
{
    Q_OBJECT

public:
    explicit ContentArea(std::function<void()> onResize, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> m_onResize;
};

} // namespace instruments::spectrum
