/*
 * Polls the tracked signals for their newest values and publishes these as states at a separate
 * pace. After start(), one timer requests data, the replies come back through fetchDataStream into
 * onFetchData, and a second timer publishes what has changed. The two paths share the value maps
 * and m_hasChanges, so several replies between two publishes collapse into one state with the
 * latest values.
 */
#include "quorvane_m/component_grid/component_grid_value_bloc.h"

#include <quorvane_m/shell/error_log.h>

namespace component_grid {

ComponentGridValueBloc::ComponentGridValueBloc(GridDeviceCalls& calls, Catalogue catalogue,
                                               common::Clock& clock, QObject* parent)
    : StateHolder(ComponentGridValueInitialState{}, parent), m_calls(calls),
      m_catalogue(std::move(catalogue)), m_clock(clock)
{}

ComponentGridValueBloc::~ComponentGridValueBloc()
{
    QObject::disconnect(m_subscription);
}

void ComponentGridValueBloc::onClose()
{
    QObject::disconnect(m_subscription);
    m_fetchTimer.reset();
    m_publishTimer.reset();
}

void ComponentGridValueBloc::start()
{
    if (isClosed())
        return;
    // Each part is created only if absent, so a repeated start() neither doubles the subscription
    // nor restarts a running timer.
    if (!m_subscription)
        m_subscription = connect(&m_calls, &GridDeviceCalls::fetchDataStream, this,
                                 &ComponentGridValueBloc::onFetchData);
    if (!m_fetchTimer)
        m_fetchTimer = m_clock.startTimer(fetchInterval, [this] { fetchTick(); });
    if (!m_publishTimer)
        m_publishTimer = m_clock.startTimer(publishInterval, [this] { publishTick(); });
}

// The timers and the subscription keep running, so addSignal() works afterwards without another
// start(). A late reply finds nothing tracked and leaves the maps empty.
void ComponentGridValueBloc::stop()
{
    m_tracked.clear();
    m_values.clear();
    m_stringValues.clear();
    m_hasChanges = false;
}

void ComponentGridValueBloc::addSignal(const QString& signalGlobalId)
{
    emitState(ComponentGridValueAddingSignalState{});
    // The key is the shortened id used in requests and replies; the mapped value is the full id
    // under which the results are published.
    m_tracked[bridge::stripFirstPathSegment(signalGlobalId)] = signalGlobalId;
    emitState(ComponentGridValueAddedSignalState{});
}

void ComponentGridValueBloc::removeSignal(const QString& signalGlobalId)
{
    emitState(ComponentGridValueRemovingSignalState{});
    m_tracked.erase(bridge::stripFirstPathSegment(signalGlobalId));
    m_values.remove(signalGlobalId);
    m_stringValues.remove(signalGlobalId);
    emitState(ComponentGridValueRemovedSignalState{});
}

void ComponentGridValueBloc::fetchTick()
{
    // The one-shot timer is re-armed first, so a failing request keeps the cadence.
    m_fetchTimer = m_clock.startTimer(fetchInterval, [this] { fetchTick(); });
    if (m_tracked.empty())
        return;
    QStringList ids;
    for (const auto& [fetchId, globalId] : m_tracked)
        ids.append(fetchId);
    try {
        static const std::vector<common::SignalInfo> none;
        m_calls.getData(m_catalogue ? m_catalogue() : none, ids);
    } catch (...) {
        shell::logError(std::current_exception());
    }
}

void ComponentGridValueBloc::publishTick()
{
    m_publishTimer = m_clock.startTimer(publishInterval, [this] { publishTick(); });
    if (isClosed() || !m_hasChanges)
        return;
    // Clearing the flag before emitting matters: data that arrives while listeners handle the
    // states sets it again and is published on the next tick.
    m_hasChanges = false;
    // Copies: a published state never changes afterwards.
    GridValues values = m_values;
    GridStringValues strings = m_stringValues;
    emitState(ComponentGridValueFetchLoadingState{});
    emitState(ComponentGridValueFetchLoadedState{std::move(values), std::move(strings)});
}

void ComponentGridValueBloc::onFetchData(const bridge::FetchData& data)
{
    // A reply with an error is dropped whole, so the earlier values stay in place.
    if (data.hasError)
        return;
    for (const auto& [fetchId, globalId] : m_tracked) {
        const bridge::Data* samples = data.data.find(fetchId);
        if (!samples)
            continue;
        // Strings take precedence over numbers, and only the last sample is kept: values 1.0, 2.5,
        // 3.0 store 3.0. A signal with neither is skipped without marking a change.
        if (const auto& strings = samples->strings(); strings && !strings->isEmpty())
            m_stringValues.insert(globalId, strings->last());
        else if (!samples->values().empty())
            m_values.insert(globalId, samples->values().back());
        else
            continue;
        m_hasChanges = true;
    }
}

} // namespace component_grid
