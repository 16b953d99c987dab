#include "quorvane/gauges/gauge_clock.h"

#include <QTimer>

namespace gauges {
namespace {

class QtTimer final : public GaugeTimer
{
public:
    QtTimer(int milliseconds, bool periodic, std::function<void()> callback) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(!periodic);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, [cb = std::move(callback)] { cb(); });
        m_timer->start(milliseconds);
    }

    ~QtTimer() override
    {
        // The owner may drop the timer from inside its own callback, so the
        // QTimer goes away once that emission is over.
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

private:
    QTimer* m_timer;
};

} // namespace

std::unique_ptr<GaugeTimer> QtGaugeClock::start(int milliseconds, bool periodic,
                                                std::function<void()> callback)
{
    return std::make_unique<QtTimer>(milliseconds, periodic, std::move(callback));
}

QtGaugeClock& QtGaugeClock::instance()
{
    static QtGaugeClock clock;
    return clock;
}

} // namespace gauges
