#include "coro_test_support.h"
#include "quorvanem/common/task_pool.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A task that waits until the test opens its gate.
struct Gate
{
    std::coroutine_handle<> handle;
    bool open = false;

    struct Awaiter
    {
        Gate* gate;
        bool await_ready() const noexcept { return gate->open; }
        void await_suspend(std::coroutine_handle<> h) { gate->handle = h; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
    void release()
    {
        open = true;
        if (auto h = std::exchange(handle, nullptr))
            h.resume();
    }
};

void drain()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(TaskPool, RunsAtMostItsSlotsAndStartsWaitersInOrder)
{
    common::TaskPool pool(2);
    std::vector<std::unique_ptr<Gate>> gates;
    std::vector<int> started;
    std::vector<int> finished;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 5; ++i) {
        gates.push_back(std::make_unique<Gate>());
        Gate* gate = gates.back().get();
        tasks.push_back([](common::TaskPool& pool, std::vector<int>& started,
                           std::vector<int>& finished, int i, Gate* gate) -> QCoro::Task<int> {
            auto slot = co_await pool.acquire();
            started.push_back(i);
            co_await gate->wait();
            finished.push_back(i);
            co_return i * 10;
        }(pool, started, finished, i, gate));
    }
    EXPECT_EQ(started, (std::vector<int>{0, 1}));
    EXPECT_EQ(pool.waiting(), 3);
    gates[1]->release();
    drain();
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
    gates[0]->release();
    gates[2]->release();
    drain();
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(pool.running(), 2);
    gates[3]->release();
    gates[4]->release();
    drain();
    EXPECT_EQ(pool.running(), 0);
    EXPECT_EQ(finished, (std::vector<int>{1, 0, 2, 3, 4}));
}

TEST(TaskPool, AnErrorFreesItsSlotAndReachesTheCaller)
{
    common::TaskPool pool(1);
    bool caught = false;
    auto failing = [&]() -> QCoro::Task<> {
        try {
            auto slot = co_await pool.acquire();
            throw std::runtime_error("boom");
        } catch (const std::runtime_error&) {
            caught = true;
        }
    }();
    int after = 0;
    auto next = [](common::TaskPool& pool, int& after) -> QCoro::Task<> {
        auto slot = co_await pool.acquire();
        after = 1;
    }(pool, after);
    drain();
    EXPECT_TRUE(caught);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(pool.running(), 0);
}

TEST(TaskPool, ManyTasksThatNeverSuspendDoNotNest)
{
    common::TaskPool pool(1);
    int done = 0;
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < 5000; ++i)
        tasks.push_back([](common::TaskPool& pool, int& done) -> QCoro::Task<> {
            auto slot = co_await pool.acquire();
            ++done;
        }(pool, done));
    while (done < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(pool.running(), 0);
}

TEST(TaskPool, ResetNowStartsTheWaiterWithinTheCallAndResetThroughTheEventLoop)
{
    for (const bool now : {true, false}) {
        common::TaskPool pool(1);
        Gate gate;
        std::vector<std::string> order;
        auto holder = [](common::TaskPool& pool, Gate& gate, std::vector<std::string>& order,
                         bool now) -> QCoro::Task<> {
            auto slot = co_await pool.acquire();
            co_await gate.wait();
            if (now)
                slot.resetNow();
            else
                slot.reset();
            order.push_back("holder goes on");
        }(pool, gate, order, now);
        auto waiter = [](common::TaskPool& pool, std::vector<std::string>& order) -> QCoro::Task<> {
            auto slot = co_await pool.acquire();
            order.push_back("waiter starts");
        }(pool, order);
        gate.release();
        const std::vector<std::string> atOnce =
            now ? std::vector<std::string>{"waiter starts", "holder goes on"}
                : std::vector<std::string>{"holder goes on"};
        EXPECT_EQ(order, atOnce) << "now " << now;
        drain();
        EXPECT_EQ(order.size(), 2u);
        EXPECT_EQ(pool.running(), 0);
    }
}

TEST(TaskPool, RefusesZeroSlots)
{
    EXPECT_THROW(common::TaskPool(0), std::invalid_argument);
}

} // namespace
