/*
 * Each coroutine here writes one line to a log, waits on the injected clock if a delay is set, and
 * then answers from the public tables. A test fills the tables, starts the grid code, advances the
 * clock when an answer is held, and compares the log with the expected order. Data fetches take
 * another path: the request only leaves its ids in a list of its own, and samples reach listeners
 * when the test publishes them.
 */
#pragma once

// A scriptable stand-in for the grid's device calls: answers from tables,
// records every request in order, and can hold answers on a manual clock.

#include "answer_copy.h"

#include <QMap>
#include <QStringList>
#include <quorvane_m/component_grid/grid_services.h>
#include <quorvanem/common/clock.h>
#include <stdexcept>
#include <vector>

namespace component_grid::testing {

class FakeGridCalls final : public GridDeviceCalls
{
public:
    explicit FakeGridCalls(common::Clock& clock) : m_clock(clock) {}

    QCoro::Task<QStringList> getInstanceChannelsTags() override
    {
        log(QStringLiteral("tags"));
        co_return copyOf(tags);
    }
    QCoro::Task<std::vector<bridge::TreeNode>> getInstanceTagChannels(QString tag) override
    {
        log(QStringLiteral("channels ") + tag);
        // A tag with no entry gives a zero delay and is answered without suspending. The log line
        // is already written, so a test can see a request whose answer is still held.
        if (const auto delay = channelDelays.value(tag); delay.count() > 0)
            co_await m_clock.sleep(delay);
        // The table is read after the wait, so the answer is what it holds when the delay ends. An
        // unknown tag gives an empty list.
        co_return channels.value(tag);
    }
    QCoro::Task<QStringList> getChannelSignals(QString channelGlobalId) override
    {
        log(QStringLiteral("signals ") + channelGlobalId);
        co_return channelSignals.value(channelGlobalId);
    }
    QCoro::Task<connection::PropertyWriteResult> setProperty(QString relativeId, QString property,
                                                             QString value) override
    {
        // Gives lines such as "set Dev/IO/AI0 Invert=true". Tests compare them as exact text, so
        // spacing and order matter.
        log(QStringLiteral("set ") + relativeId + QLatin1Char(' ') + property + QLatin1Char('=') +
            value);
        if (writeDelay.count() > 0)
            co_await m_clock.sleep(writeDelay);
        // Answers are keyed by component id alone, so one entry covers every property of that
        // component. Without an entry the write succeeds.
        if (const auto it = writeAnswers.find(relativeId); it != writeAnswers.end())
            co_return *it;
        co_return connection::PropertyWriteOk{true};
    }
    QCoro::Task<bool> setAttribute(QString relativeId, QString attribute, QString value) override
    {
        log(QStringLiteral("attr ") + relativeId + QLatin1Char(' ') + attribute + QLatin1Char('=') +
            value);
        if (writeDelay.count() > 0)
            co_await m_clock.sleep(writeDelay);
        co_return true;
    }
    QCoro::Task<connection::PropertyWriteResult> runFunction(QString relativeId, QString property,
                                                             QString) override
    {
        log(QStringLiteral("func ") + relativeId + QLatin1Char(' ') + property);
        co_return connection::PropertyWriteOk{QStringLiteral("42")};
    }
    QCoro::Task<connection::PropertyWriteResult> runProcedure(QString relativeId, QString property,
                                                              QString) override
    {
        log(QStringLiteral("proc ") + relativeId + QLatin1Char(' ') + property);
        co_return connection::PropertyWriteOk{true};
    }
    QCoro::Task<bool> componentBeginUpdate(QString componentId) override
    {
        log(QStringLiteral("begin ") + componentId);
        // The "begin" line is logged before the throw, so a failed begin still shows in the log.
        // The exception is stored in the task and reaches the caller when it awaits the task.
        if (failBegin)
            throw std::runtime_error(
                "Worker is not initialized or failed to begin update for componentId: " +
                componentId.toStdString());
        co_return true;
    }
    QCoro::Task<bool> componentEndUpdate(QString componentId) override
    {
        log(QStringLiteral("end ") + componentId);
        co_return true;
    }
    QCoro::Task<bool> assignInputPort(qint64 portIndex, QString componentId,
                                      QString signalGlobalId) override
    {
        log(QStringLiteral("assign %1 ").arg(portIndex) + componentId + QLatin1Char(' ') +
            signalGlobalId);
        co_return true;
    }
    QCoro::Task<bool> removeInputPort(qint64 portIndex, QString componentId) override
    {
        log(QStringLiteral("remove %1 ").arg(portIndex) + componentId);
        co_return true;
    }
    void getData(const std::vector<common::SignalInfo>&, const QStringList& fetchIds) override
    {
        fetches.append(fetchIds.join(QLatin1Char(',')));
    }

    void publish(const bridge::FetchData& data) { Q_EMIT fetchDataStream(data); }

    QStringList tags;
    QMap<QString, std::vector<bridge::TreeNode>> channels;
    QMap<QString, std::chrono::milliseconds> channelDelays;
    QMap<QString, QStringList> channelSignals;
    QMap<QString, connection::PropertyWriteResult> writeAnswers;
    // Holds setProperty and setAttribute only; functions, procedures, ports and begin/end answer
    // without waiting.
    std::chrono::milliseconds writeDelay{0};
    bool failBegin = false;
    QStringList calls;
    QStringList fetches;

private:
    void log(const QString& line) { calls.append(line); }

    // Held by reference, so the clock must outlive this object and any call still sleeping on it.
    common::Clock& m_clock;
};

} // namespace component_grid::testing
