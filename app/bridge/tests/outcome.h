#pragma once

// What a facade call gave: its value, or the kind and text of what it raised.

#include "bridge_test_support.h"
#include "quorvanem/bridge/errors.h"
#include "quorvanem/common/async.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <type_traits>

namespace bridge_test {

struct Done
{};

// One object for the whole test process, made on first use and destroyed when the tests end,
// while the application object still lives.
template <typename T>
class ProcessWide
{
public:
    static T& get()
    {
        (void)s_end;
        if (s_instance == nullptr)
            s_instance = new T();
        return *s_instance;
    }

private:
    struct End : ::testing::Environment
    {
        void TearDown() override
        {
            delete s_instance;
            s_instance = nullptr;
        }
    };
    static inline T* s_instance = nullptr;
    static inline const ::testing::Environment* const s_end =
        ::testing::AddGlobalTestEnvironment(new End);
};

template <typename T>
struct Outcome
{
    std::optional<T> value;
    std::string kind;
    std::string text;
    // The exception a GenericException carried, by class name.
    std::string carried;

    bool ok() const { return value.has_value(); }
};

template <typename T>
QCoro::Task<> captureInto(QCoro::Task<T> task, Outcome<T>& outcome)
{
    try {
        if constexpr (std::is_same_v<T, Done>) {
            co_await std::move(task);
            outcome.value = Done{};
        } else {
            outcome.value = co_await std::move(task);
        }
    } catch (const bridge::GenericException& error) {
        outcome.kind = "generic";
        outcome.text = error.what();
        if (error.exception())
            outcome.carried = std::string(error.exception()->className());
    } catch (const bridge::UnsupportedError& error) {
        outcome.kind = "unsupported";
        outcome.text = error.what();
    } catch (const bridge::StateError& error) {
        outcome.kind = "state";
        outcome.text = error.what();
    } catch (const std::exception& error) {
        outcome.kind = "other";
        outcome.text = error.what();
    }
}

inline QCoro::Task<Done> asDone(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return Done{};
}

// Runs the call to its end on this thread's event loop.
template <typename T>
Outcome<T> await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    Outcome<T> outcome;
    if (!runToEnd(captureInto(std::move(task), outcome), limit))
        outcome.kind = "unfinished";
    return outcome;
}

inline Outcome<Done> await(QCoro::Task<> task,
                           std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    return await(asDone(std::move(task)), limit);
}

} // namespace bridge_test
