#pragma once

// The property picker's search: the worker's component search for one query,
// repeated by itself 400 ms after the last change of the device's values,
// attributes or structure while a query is stored, so the values shown
// beside the hits stay current. Searches are not queued; an answer that a
// later query or a clear has overtaken is dropped.

#include "quorvanem/bridge/component_search.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/common/state_holder.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>
#include <vector>

namespace bridge {
class OpenDAQFlutter;
}
namespace connection {
class OpenDAQRepository;
}

namespace property_picker {

struct ComponentSearchQueryEvent
{
    // As typed.
    QString query;
};
struct ComponentSearchClearEvent
{};

// Without ==: a refresh with the same hits still reaches the page.
struct ComponentSearchInitialState
{};
struct ComponentSearchLoadingState
{};
struct ComponentSearchSuccessState
{
    QString query;
    // Root devices removed, in the order received.
    bridge::ComponentSearchResultList results;
};
struct ComponentSearchFailureState
{
    QString message;
};
using ComponentSearchState = std::variant<ComponentSearchInitialState, ComponentSearchLoadingState,
                                          ComponentSearchSuccessState, ComponentSearchFailureState>;

// A global id of fewer than two non-empty segments is a root device.
bool isRootDevice(const bridge::ComponentSearchResult& result);
bridge::ComponentSearchResultList withoutRoot(const bridge::ComponentSearchResultList& results);

class ComponentSearchBloc final : public common::StateHolder<ComponentSearchState>
{
    Q_OBJECT

public:
    using Search = std::function<QCoro::Task<bridge::ComponentSearchResultList>(QString query)>;

    static constexpr std::chrono::milliseconds kRefreshDelay{400};

    explicit ComponentSearchBloc(connection::OpenDAQRepository& repository,
                                 common::Clock& clock = common::SystemClock::instance(),
                                 QObject* parent = nullptr);
    // `events` carries the four change streams.
    ComponentSearchBloc(Search search, bridge::OpenDAQFlutter& events,
                        common::Clock& clock = common::SystemClock::instance(),
                        QObject* parent = nullptr);
    ~ComponentSearchBloc() override;

    QCoro::Task<> add(ComponentSearchQueryEvent event);
    void add(ComponentSearchClearEvent event);

    const std::optional<QString>& lastQuery() const { return m_lastQuery; }
    bool isRefreshScheduled() const { return m_refreshTimer != nullptr; }

protected:
    void onClose() override;

private:
    void subscribe(bridge::OpenDAQFlutter& events);
    void scheduleRefresh();
    QCoro::Task<> refresh();

    Search m_search;
    common::Clock& m_clock;
    std::optional<QString> m_lastQuery;
    std::unique_ptr<common::ClockTimer> m_refreshTimer;
    // Bumped by every query and clear: an answer is taken only while it is
    // the newest.
    std::uint64_t m_generation = 0;
    // Queries sent and not yet answered; a refresh waits for them.
    int m_queriesInFlight = 0;
    std::vector<QMetaObject::Connection> m_subscriptions;
};

} // namespace property_picker
