#pragma once

// The connection bench with one bench device connected, and the waits its
// road tests use.

#include "quorvane_m/connection/testing/connection_bench.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>

namespace connection::testing {

struct ConnectedBench : ConnectionBench
{
    bool connected = false;
    QString deviceId;

    explicit ConnectedBench(
        const QString& connectionString = QStringLiteral("daq.nd://127.0.0.1:7420"))
    {
        if (!started)
            return;
        ConnectToDeviceEvent event;
        event.connectionString = connectionString;
        run(connectBloc.add(event));
        connected = connectBloc.isConnected() && devices.device() && devices.device()->id;
        if (connected)
            deviceId = *devices.device()->id;
    }

    // The task's result; a default one (and a failure) when it does not end in 30 s.
    template <typename T>
    static T run(QCoro::Task<T> task)
    {
        std::optional<T> out;
        EXPECT_TRUE(testing_support::runToEnd(
            [](QCoro::Task<T> task, std::optional<T>& out) -> QCoro::Task<> {
                out.emplace(co_await std::move(task));
            }(std::move(task), out),
            std::chrono::seconds(30)));
        return out.value_or(T{});
    }
    static void run(QCoro::Task<> task)
    {
        EXPECT_TRUE(testing_support::runToEnd(std::move(task), std::chrono::seconds(30)));
    }
    // The global id without its first two segments.
    static QString pathOf(const QString& globalId) { return globalId.section('/', 2); }
};

} // namespace connection::testing
