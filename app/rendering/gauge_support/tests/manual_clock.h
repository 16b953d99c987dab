#pragma once

#include "quorvane/gauges/gauge_clock.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// A clock whose time moves only through advance(), firing due timers in order.
class ManualClock final : public gauges::GaugeClock
{
public:
    std::unique_ptr<gauges::GaugeTimer> start(int milliseconds, bool periodic,
                                              std::function<void()> callback) override
    {
        auto entry = std::make_shared<Entry>();
        entry->order = m_nextOrder++;
        entry->due = m_now + milliseconds;
        entry->period = periodic ? std::max(milliseconds, 1) : 0;
        entry->callback = std::move(callback);
        m_entries.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    void advance(std::int64_t milliseconds)
    {
        const std::int64_t target = m_now + milliseconds;
        while (true) {
            std::erase_if(m_entries, [](const auto& e) { return !e->alive; });
            auto next = std::min_element(
                m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
                    return a->due != b->due ? a->due < b->due : a->order < b->order;
                });
            if (next == m_entries.end() || (*next)->due > target)
                break;
            std::shared_ptr<Entry> entry = *next;
            m_now = entry->due;
            if (entry->period > 0)
                entry->due += entry->period;
            else
                entry->alive = false;
            auto callback = entry->callback; // the owner may drop the timer while it runs
            callback();
        }
        m_now = target;
    }

    std::int64_t now() const { return m_now; }

    int pendingTimers() const
    {
        return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                              [](const auto& e) { return e->alive; }));
    }

private:
    struct Entry
    {
        std::int64_t order = 0;
        std::int64_t due = 0;
        std::int64_t period = 0;
        std::function<void()> callback;
        bool alive = true;
    };

    class Handle final : public gauges::GaugeTimer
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

    std::int64_t m_now = 0;
    std::int64_t m_nextOrder = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};
