#include "coro_test_support.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/state_holder.h"

#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono_literals;
using test_support::runToEnd;

QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value)
{
    co_await QCoro::sleepFor(delay);
    co_return value;
}

QCoro::Task<int> failureAfter(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
    throw std::runtime_error("device gone");
}

QCoro::Task<> nothingAfter(std::chrono::milliseconds delay, bool* done)
{
    co_await QCoro::sleepFor(delay);
    *done = true;
}

struct Counter
{
    int value = 0;
    friend bool operator==(const Counter&, const Counter&) = default;
};

class CounterCubit : public common::StateHolder<Counter>
{
public:
    CounterCubit() : StateHolder(Counter{}) {}

    // An event handler as state holders write them: the result of the await
    // only counts while the holder is open.
    QCoro::Task<> load(std::chrono::milliseconds delay, int value)
    {
        auto result = co_await common::whileAlive(this, valueAfter(delay, value));
        if (!result)
            co_return;
        emitState(Counter{*result});
    }
};

TEST(WithTimeout, GivesTheResultInTimeAndKeepsTheLoopTurning)
{
    test_support::TickCounter ticks;
    bool checked = false;
    auto body = [&]() -> QCoro::Task<> {
        const int value = co_await common::withTimeout(valueAfter(30ms, 7), 2s);
        EXPECT_EQ(value, 7);
        checked = true;
    };
    ASSERT_TRUE(runToEnd(body()));
    EXPECT_TRUE(checked);
    // A blocking wait would let no tick through; how many pass depends on the machine's load.
    EXPECT_GT(ticks.ticks(), 0);
}

TEST(WithTimeout, ThrowsTimeoutErrorWhenTheTaskIsLateAndLetsItRunOn)
{
    std::string message;
    bool lateTaskEnded = false;
    auto late = [&]() -> QCoro::Task<int> {
        co_await QCoro::sleepFor(80ms);
        lateTaskEnded = true;
        co_return 1;
    };
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await common::withTimeout(late(), 20ms, "Worker did not answer");
        } catch (const common::TimeoutError& error) {
            message = error.what();
        }
    };
    ASSERT_TRUE(runToEnd(body(), 1s));
    EXPECT_EQ(message, "Worker did not answer");
    EXPECT_FALSE(lateTaskEnded);

    // The late task is not cancelled; its result goes nowhere.
    ASSERT_TRUE(runToEnd(QCoro::sleepFor(150ms)));
    EXPECT_TRUE(lateTaskEnded);
}

TEST(WithTimeout, PassesTheTaskErrorOnAndWorksForVoidTasks)
{
    std::string message;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await common::withTimeout(failureAfter(10ms), 2s);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        co_await common::withTimeout(nothingAfter(10ms, &done), 2s);
    };
    ASSERT_TRUE(runToEnd(body()));
    EXPECT_EQ(message, "device gone");
    EXPECT_TRUE(done);
}

TEST(WithTimeout, AReadyTaskNeedsNoWait)
{
    auto ready = []() -> QCoro::Task<int> {
        co_return 3;
    };
    int value = 0;
    auto body = [&]() -> QCoro::Task<> {
        value = co_await common::withTimeout(ready(), 0ms);
    };
    ASSERT_TRUE(runToEnd(body()));
    EXPECT_EQ(value, 3);
}

TEST(WhileAlive, DropsTheResultOfADestroyedContext)
{
    auto context = std::make_unique<QObject>();
    std::optional<int> seen = -1;
    auto body = [&]() -> QCoro::Task<> {
        seen = co_await common::whileAlive(context.get(), valueAfter(40ms, 5));
    };
    auto running = body();
    QTimer::singleShot(5ms, [&] { context.reset(); });
    ASSERT_TRUE(runToEnd(std::move(running)));
    EXPECT_EQ(seen, std::nullopt);
}

TEST(WhileAlive, HandsOverResultsAndErrorsWhileTheContextLives)
{
    QObject context;
    std::optional<int> seen;
    std::string error;
    bool voidAlive = false;
    auto body = [&]() -> QCoro::Task<> {
        seen = co_await common::whileAlive(&context, valueAfter(5ms, 9));
        try {
            co_await common::whileAlive(&context, failureAfter(5ms));
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        bool done = false;
        voidAlive = co_await common::whileAlive(&context, nothingAfter(5ms, &done));
    };
    ASSERT_TRUE(runToEnd(body()));
    EXPECT_EQ(seen, 9);
    EXPECT_EQ(error, "device gone");
    EXPECT_TRUE(voidAlive);
}

TEST(WhileAlive, DropsTheErrorOfAContextThatIsGone)
{
    auto context = std::make_unique<QObject>();
    bool threw = false;
    std::optional<int> seen = -1;
    auto body = [&]() -> QCoro::Task<> {
        try {
            seen = co_await common::whileAlive(context.get(), failureAfter(30ms));
        } catch (...) {
            threw = true;
        }
    };
    auto running = body();
    context.reset();
    ASSERT_TRUE(runToEnd(std::move(running)));
    EXPECT_FALSE(threw);
    EXPECT_EQ(seen, std::nullopt);
}

TEST(WhileAlive, ALateResultAfterCloseEmitsNothing)
{
    CounterCubit cubit;
    int changes = 0;
    QObject::connect(&cubit, &common::StateHolderBase::stateChanged, [&] { ++changes; });

    ASSERT_TRUE(runToEnd(cubit.load(5ms, 1)));
    EXPECT_EQ(cubit.state().value, 1);

    auto late = cubit.load(30ms, 2);
    cubit.close();
    ASSERT_TRUE(runToEnd(std::move(late)));
    EXPECT_EQ(cubit.state().value, 1);
    EXPECT_EQ(changes, 1);
}

TEST(WhileAlive, AHolderDestroyedDuringTheAwaitIsNotTouched)
{
    auto cubit = std::make_unique<CounterCubit>();
    auto running = cubit->load(30ms, 2);
    cubit.reset();
    // Under the sanitizers a touch of the destroyed holder would fail here.
    EXPECT_TRUE(runToEnd(std::move(running)));
}

TEST(RunDetached, RoutesTheErrorToTheSink)
{
    QEventLoop loop;
    std::string logged;
    common::runDetached(failureAfter(5ms), [&](const std::exception_ptr& error) {
        logged = common::describeException(error);
        loop.quit();
    });
    QTimer::singleShot(2s, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(logged, "device gone");
}

TEST(RunDetached, ASinkThatThrowsStopsThere)
{
    QEventLoop loop;
    bool called = false;
    common::runDetached(failureAfter(1ms), [&](const std::exception_ptr&) {
        called = true;
        loop.quit();
        throw std::logic_error("sink broke");
    });
    QTimer::singleShot(2s, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(called);
}

TEST(DescribeException, NamesWhatEscaped)
{
    EXPECT_EQ(common::describeException(std::make_exception_ptr(std::runtime_error("x"))), "x");
    EXPECT_EQ(common::describeException(std::make_exception_ptr(42)), "unknown exception");
    EXPECT_EQ(common::describeException(nullptr), "no error");
}

} // namespace
