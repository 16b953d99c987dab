#include "quorvane/recorder/frame_source.h"

#include <QGuiApplication>
#include <chrono>
#include <memory>

namespace instruments::recorder {

namespace {

using AfterFrameQueue = std::vector<std::pair<QPointer<QObject>, FrameSource::Callback>>;

// Every subscribed callback (one may unsubscribe itself or others), then the single
// shots queued before this frame; those they queue wait for the next.
void runFrame(const std::map<int, FrameSource::Callback>& callbacks, AfterFrameQueue& queue)
{
    std::vector<int> tokens;
    for (const auto& [token, callback] : callbacks)
        tokens.push_back(token);
    for (int token : tokens) {
        const auto found = callbacks.find(token);
        if (found != callbacks.end()) {
            const FrameSource::Callback callback = found->second;
            callback();
        }
    }
    auto due = std::move(queue);
    queue.clear();
    for (auto& [context, callback] : due) {
        if (context)
            callback();
    }
}

} // namespace

FrameTicker& FrameTicker::shared()
{
    static FrameTicker* ticker = new FrameTicker;
    return *ticker;
}

FrameTicker::FrameTicker()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::tick);
}

int FrameTicker::subscribe(Callback callback)
{
    const int token = m_next++;
    m_callbacks.emplace(token, std::move(callback));
    updateTimer();
    return token;
}

void FrameTicker::unsubscribe(int token)
{
    m_callbacks.erase(token);
    updateTimer();
}

void FrameTicker::afterNextFrame(QObject* context, Callback callback)
{
    m_afterFrame.emplace_back(context, std::move(callback));
    updateTimer();
}

void FrameTicker::tick()
{
    runFrame(m_callbacks, m_afterFrame);
    updateTimer();
}

void FrameTicker::updateTimer()
{
    const bool wanted = !m_callbacks.empty() || !m_afterFrame.empty();
    if (wanted && !m_timer.isActive())
        m_timer.start();
    else if (!wanted && m_timer.isActive())
        m_timer.stop();
}

int ManualFrameSource::subscribe(Callback callback)
{
    const int token = m_next++;
    m_callbacks.emplace(token, std::move(callback));
    return token;
}

void ManualFrameSource::unsubscribe(int token)
{
    m_callbacks.erase(token);
}

void ManualFrameSource::afterNextFrame(QObject* context, Callback callback)
{
    m_afterFrame.emplace_back(context, std::move(callback));
}

void ManualFrameSource::tick()
{
    runFrame(m_callbacks, m_afterFrame);
}

RecorderPlatform RecorderPlatform::system()
{
    RecorderPlatform platform;
    platform.frames = &FrameTicker::shared();
    // One clock for the whole app: the display clock lives in the recorder's repository and
    // outlasts its view, so a view built again must read the clock its anchor was taken on.
    platform.clockUs = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    platform.controlHeld = [] {
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    };
    return platform;
}

} // namespace instruments::recorder
