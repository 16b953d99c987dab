/*
 * Runs component searches through an injected function and publishes each outcome as a state. A
 * query goes from add() to Loading and then to Success or Failure, while a change signal restarts
 * a timer whose refresh() repeats the stored query without a Loading state. Both coroutines
 * remember the generation before they wait and compare it afterwards, so an overtaken answer
 * changes no state. Only a successful query is stored for refreshing; a blank query, a failed one
 * or a clear removes it.
 */
#include "quorvane_m/property_picker/component_search_bloc.h"

#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/async.h"

#include <QDebug>

namespace property_picker {

bool isRootDevice(const bridge::ComponentSearchResult& result)
{
    // Empty parts are skipped: "/dev" and "/dev/" both count one segment and are roots, "/dev/ai0"
    // counts two and is not. An empty id counts none and is a root too.
    return result.component.globalId.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() < 2;
}

bridge::ComponentSearchResultList withoutRoot(const bridge::ComponentSearchResultList& results)
{
    bridge::ComponentSearchResultList kept;
    for (const auto& result : results)
        if (!isRootDevice(result))
            kept.append(result);
    return kept;
}

namespace {

QString errorText(const std::exception_ptr& error)
{
    return QString::fromStdString(common::describeException(error));
}

} // namespace

ComponentSearchBloc::ComponentSearchBloc(connection::OpenDAQRepository& repository,
                                         common::Clock& clock, QObject* parent)
    : ComponentSearchBloc(
          [&repository](QString query) { return repository.searchComponents(std::move(query)); },
          repository.facade(), clock, parent)
{}

ComponentSearchBloc::ComponentSearchBloc(Search search, bridge::OpenDAQFlutter& events,
                                         common::Clock& clock, QObject* parent)
    : StateHolder(ComponentSearchInitialState{}, parent), m_search(std::move(search)),
      m_clock(clock)
{
    subscribe(events);
}

ComponentSearchBloc::~ComponentSearchBloc()
{
    // Closed here while onClose() is still reachable; in the base destructor the virtual call
    // would miss it.
    close();
}

void ComponentSearchBloc::subscribe(bridge::OpenDAQFlutter& events)
{
    m_subscriptions.push_back(connect(&events, &bridge::OpenDAQFlutter::onCorePropertyValueChanged,
                                      this, [this] { scheduleRefresh(); }));
    m_subscriptions.push_back(connect(&events, &bridge::OpenDAQFlutter::onCoreAttributeChanged,
                                      this, [this] { scheduleRefresh(); }));
    m_subscriptions.push_back(connect(&events, &bridge::OpenDAQFlutter::onCoreComponentRemoved,
                                      this, [this] { scheduleRefresh(); }));
    m_subscriptions.push_back(connect(&events,
                                      &bridge::OpenDAQFlutter::onCoreComponentStructureChanged,
                                      this, [this] { scheduleRefresh(); }));
}

void ComponentSearchBloc::onClose()
{
    m_refreshTimer.reset();
    for (const auto& subscription : m_subscriptions)
        disconnect(subscription);
    m_subscriptions.clear();
}

QCoro::Task<> ComponentSearchBloc::add(ComponentSearchQueryEvent event)
{
    const QString query = event.query.trimmed();
    // Raised before the blank check, so an empty query also overtakes a search still on its way.
    const std::uint64_t generation = ++m_generation;
    if (query.isEmpty()) {
        m_lastQuery.reset();
        emitState(ComponentSearchInitialState{});
        co_return;
    }
    emitState(ComponentSearchLoadingState{});
    // The holder may be destroyed during the wait, so members are touched afterwards only if this
    // pointer is alive.
    const QPointer<QObject> self(this);
    ++m_queriesInFlight;
    std::optional<bridge::ComponentSearchResultList> results;
    std::exception_ptr failure;
    try {
        results = co_await m_search(query);
    } catch (...) {
        // Kept for later, so that a failure passes the same alive and generation checks as an
        // answer.
        failure = std::current_exception();
    }
    if (!common::isAlive(self))
        co_return;
    // Counted down before the generation check: an overtaken query is answered too, and a count
    // stuck above zero would make refresh() reschedule itself forever.
    --m_queriesInFlight;
    if (generation != m_generation)
        co_return;
    if (failure) {
        m_lastQuery.reset();
        emitState(ComponentSearchFailureState{errorText(failure)});
        co_return;
    }
    m_lastQuery = query;
    emitState(ComponentSearchSuccessState{query, withoutRoot(*results)});
}

void ComponentSearchBloc::add(ComponentSearchClearEvent)
{
    ++m_generation;
    m_refreshTimer.reset();
    m_lastQuery.reset();
    emitState(ComponentSearchInitialState{});
}

void ComponentSearchBloc::scheduleRefresh()
{
    if (!m_lastQuery || isClosed())
        return;
    // Replacing the timer restarts the wait: changes at 0, 100 and 300 ms give one refresh at 700
    // ms.
    m_refreshTimer = m_clock.startTimer(kRefreshDelay, [this] {
        m_refreshTimer.reset();
        common::runDetached(refresh(),
                            [](const std::exception_ptr& error) { shell::logError(error); });
    });
}

QCoro::Task<> ComponentSearchBloc::refresh()
{
    if (!m_lastQuery || isClosed())
        co_return;
    // A query on its way answers with fresh hits; look again after it.
    if (m_queriesInFlight > 0) {
        scheduleRefresh();
        co_return;
    }
    const QString query = *m_lastQuery;
    // Read, not raised: a refresh never overtakes a query, but a query or clear during the wait
    // outdates it.
    const std::uint64_t generation = m_generation;
    const QPointer<QObject> self(this);
    bridge::ComponentSearchResultList results;
    try {
        results = co_await m_search(query);
    } catch (...) {
        qDebug() << "Component search refresh failed:" << errorText(std::current_exception());
        // The shown hits and the stored query stay, so the next change tries again.
        co_return;
    }
    if (!common::isAlive(self) || generation != m_generation)
        co_return;
    emitState(ComponentSearchSuccessState{query, withoutRoot(results)});
}

} // namespace property_picker
