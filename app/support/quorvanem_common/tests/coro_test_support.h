#pragma once

// Running coroutines in tests: each one in a local event loop with a hard
// timeout, and checks that end a coroutine (gtest's ASSERT_* return, which a
// coroutine cannot).

#include "quorvane/testing/run_to_end.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <qcoro/qcorotask.h>

#define CO_ASSERT_TRUE(condition)                                                                  \
    if (!(condition)) {                                                                            \
        ADD_FAILURE() << "Expected true: " #condition;                                             \
        co_return;                                                                                 \
    }

#define CO_ASSERT_EQ(actual, expected)                                                             \
    if (!((actual) == (expected))) {                                                               \
        ADD_FAILURE() << "Expected " #actual " == " #expected;                                     \
        co_return;                                                                                 \
    }

namespace test_support {

using testing_support::runToEnd;

// Counts event-loop turns while a test waits, to show the loop kept running.
class TickCounter
{
public:
    TickCounter()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start(1);
    }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    int m_ticks = 0;
};

} // namespace test_support
