/*
 * Publishes, per active channel, the names of its signals that are inactive. A refresh queries the
 * channels, collects the names in a map keyed by channel id and emits it as the success state.
 * Requests that come during a read or too soon after the last result are folded into one trailing
 * refresh run by a timer. clear() raises the publish token, so a read begun before it ends without
 * publishing.
 */
#include "quorvane_m/signals/inactive_ai_signals_cubit.h"

#include "quorvanem/common/async.h"

#include <QDebug>
#include <QPointer>
#include <exception>

namespace signals_feature {

std::vector<InactiveSignalsChannel::Signal>
unexpectedInactiveSignals(const InactiveSignalsChannel& channel)
{
    std::vector<InactiveSignalsChannel::Signal> inactive;
    // Inactive signals are unexpected just while their channel is active, so an inactive channel
    // yields an empty list.
    if (!channel.active || !channel.signalNodes)
        return inactive;
    for (const auto& signal : *channel.signalNodes) {
        if (!signal.active)
            inactive.push_back(signal);
    }
    return inactive;
}

InactiveAiSignalsCubit::InactiveAiSignalsCubit(InstanceTagChannelsQuery query,
                                               MonotonicClock& clock, QObject* parent)
    : common::StateHolder<InactiveAiSignalsState>(InactiveAiSignalsInitialState{}, parent),
      m_query(std::move(query)), m_clock(clock)
{}

InactiveAiSignalsCubit::~InactiveAiSignalsCubit() = default;

void InactiveAiSignalsCubit::onClose()
{
    m_trailingTimer.reset();
}

QCoro::Task<> InactiveAiSignalsCubit::refresh()
{
    if (isClosed())
        co_return;
    // A read started before clear() holds an older token, so it does not count as running here and
    // a new read may overlap it.
    if (m_runningToken == m_publishToken) {
        // Asked again while the device is being read: read once more when this one is done.
        m_refreshAsked = true;
        co_return;
    }
    if (m_lastPublished && m_clock.now() - *m_lastPublished < kMinimumInterval) {
        scheduleTrailingRefresh();
        co_return;
    }
    m_trailingTimer.reset();
    const int token = m_publishToken;
    m_runningToken = token;
    // The cubit may be destroyed while the query is awaited, so both the normal and the exception
    // path check the guard before touching a member.
    QPointer<InactiveAiSignalsCubit> guard(this);

    common::OrderedMap<std::string, std::vector<std::string>> map;
    try {
        const auto channels = co_await m_query();
        if (!guard)
            co_return;
        for (const auto& channel : channels) {
            std::vector<std::string> names;
            for (const auto& signal : unexpectedInactiveSignals(channel))
                names.push_back(signal.name);
            if (!names.empty())
                map[channel.globalId] = std::move(names);
        }
    } catch (...) {
        if (!guard)
            co_return;
        qDebug().noquote() << "InactiveAiSignalsCubit.refresh: " +
                                  QString::fromStdString(
                                      common::describeException(std::current_exception()));
        // A failed read drops what it gathered and goes on to publish an empty map, which also
        // starts the interval anew.
        map.clear();
    }
    // After clear() a newer read may have taken over m_runningToken; the older one must leave it
    // alone, or a third could start beside the newer.
    if (m_runningToken == token)
        m_runningToken.reset();
    publish(token, std::move(map));
    if (token == m_publishToken && std::exchange(m_refreshAsked, false))
        scheduleTrailingRefresh();
}

void InactiveAiSignalsCubit::scheduleTrailingRefresh()
{
    if (m_trailingTimer || isClosed())
        return;
    auto delay = std::chrono::milliseconds(0);
    if (m_lastPublished) {
        // Rounded up so the timer does not fire before the interval is over, when refresh() would
        // just set another: 1.2 ms left becomes 2 ms, and a time already past becomes 0.
        const auto due = *m_lastPublished + kMinimumInterval - m_clock.now();
        delay = std::max(delay, std::chrono::ceil<std::chrono::milliseconds>(due));
    }
    m_trailingTimer = m_clock.startTimer(delay, [this] {
        m_trailingTimer.reset();
        common::runDetached(refresh(), [](const std::exception_ptr& error) {
            qWarning().noquote() << "InactiveAiSignalsCubit.refresh: " +
                                        QString::fromStdString(common::describeException(error));
        });
    });
}

void InactiveAiSignalsCubit::publish(int token,
                                     common::OrderedMap<std::string, std::vector<std::string>> map)
{
    if (token != m_publishToken)
        return;
    m_lastPublished = m_clock.now();
    emitState(InactiveAiSignalsSuccessState{std::move(map)});
}

void InactiveAiSignalsCubit::clear()
{
    ++m_publishToken;
    m_lastPublished.reset();
    m_refreshAsked = false;
    m_trailingTimer.reset();
    emitState(InactiveAiSignalsSuccessState{});
}

} // namespace signals_feature
