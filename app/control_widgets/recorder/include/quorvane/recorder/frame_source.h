#pragma once

// What the recorder view needs of the platform, each injectable so that tests
// step it by hand: frames, a microsecond stopwatch and whether Control is held.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace instruments::recorder {

// Per-frame callbacks and single shots after the next frame.
class FrameSource
{
public:
    using Callback = std::function<void()>;
    virtual ~FrameSource() = default;

    // A token for unsubscribe; frames run while anyone is subscribed.
    virtual int subscribe(Callback callback) = 0;
    virtual void unsubscribe(int token) = 0;
    // Once, after the next frame, while `context` lives.
    virtual void afterNextFrame(QObject* context, Callback callback) = 0;
};

// The shared frame ticker of the app: a precise timer near 16 ms.
class FrameTicker final : public QObject, public FrameSource
{
public:
    static constexpr int kIntervalMs = 16;
    static FrameTicker& shared();

    int subscribe(Callback callback) override;
    void unsubscribe(int token) override;
    void afterNextFrame(QObject* context, Callback callback) override;
    bool isRunning() const { return m_timer.isActive(); }

private:
    FrameTicker();
    void tick();
    void updateTimer();

    QTimer m_timer;
    int m_next = 1;
    std::map<int, Callback> m_callbacks;
    std::vector<std::pair<QPointer<QObject>, Callback>> m_afterFrame;
};

// Frames stepped by hand.
class ManualFrameSource final : public FrameSource
{
public:
    int subscribe(Callback callback) override;
    void unsubscribe(int token) override;
    void afterNextFrame(QObject* context, Callback callback) override;

    // Runs every subscribed callback, then the single shots queued before.
    void tick();
    std::size_t subscriberCount() const { return m_callbacks.size(); }

private:
    int m_next = 1;
    std::map<int, Callback> m_callbacks;
    std::vector<std::pair<QPointer<QObject>, Callback>> m_afterFrame;
};

// The recorder view's platform.
struct RecorderPlatform
{
    FrameSource* frames = nullptr;
    // Monotonic microseconds.
    std::function<std::int64_t()> clockUs;
    // Whether Control is held now (the chart's scale updates carry no modifiers).
    std::function<bool()> controlHeld;

    // The shared ticker, a QElapsedTimer started now and the keyboard's state.
    static RecorderPlatform system();
};

} // namespace instruments::recorder
