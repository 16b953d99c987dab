#include "quorvanem/common/clock.h"

#include <QTimer>
#include <algorithm>

namespace common {

namespace {

class QtTimer final : public ClockTimer
{
public:
    QtTimer(std::chrono::milliseconds delay, std::function<void()> callback)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [callback = std::move(callback)] {
            // The callback may destroy this timer; it runs from a copy.
            auto run = callback;
            run();
        });
        m_timer.start(delay);
    }

private:
    QTimer m_timer;
};

struct SleepAwaiter
{
    Clock& clock;
    std::chrono::milliseconds delay;
    std::unique_ptr<ClockTimer> timer;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        timer = clock.startTimer(delay, [waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay)
{
    SleepAwaiter sleeping{*this, delay, nullptr};
    co_await sleeping;
}

std::int64_t Clock::nowSecondsSinceEpoch() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
}

WallTime SystemClock::now() const
{
    return std::chrono::system_clock::now();
}

std::unique_ptr<ClockTimer> SystemClock::startTimer(std::chrono::milliseconds delay,
                                                    std::function<void()> callback)
{
    return std::make_unique<QtTimer>(delay, std::move(callback));
}

SystemClock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

struct ManualClock::Entry
{
    std::int64_t order = 0;
    WallTime due;
    std::function<void()> callback;
    bool alive = true;
};

class ManualClock::Handle final : public ClockTimer
{
public:
    explicit Handle(std::weak_ptr<Entry> entry) : m_entry(std::move(entry)) {}
    ~Handle() override
    {
        if (auto entry = m_entry.lock())
            entry->alive = false;
    }

private:
    std::weak_ptr<Entry> m_entry;
};

ManualClock::ManualClock(WallTime start) : m_now(start) {}

std::unique_ptr<ClockTimer> ManualClock::startTimer(std::chrono::milliseconds delay,
                                                    std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->order = m_nextOrder++;
    entry->due = m_now + std::max(delay, std::chrono::milliseconds(0));
    entry->callback = std::move(callback);
    m_entries.push_back(entry);
    return std::make_unique<Handle>(entry);
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const WallTime target = m_now + by;
    while (true) {
        std::erase_if(m_entries, [](const auto& entry) { return !entry->alive; });
        auto next =
            std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
        if (next == m_entries.end() || (*next)->due > target)
            break;
        std::shared_ptr<Entry> entry = *next;
        m_now = std::max(m_now, entry->due);
        entry->alive = false;
        auto callback = entry->callback;
        callback();
    }
    m_now = target;
}

void ManualClock::set(WallTime to)
{
    if (to > m_now)
        advance(std::chrono::duration_cast<std::chrono::milliseconds>(to - m_now));
    m_now = to;
}

int ManualClock::pendingTimers() const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const auto& entry) { return entry->alive; }));
}

} // namespace common
