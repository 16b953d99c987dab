#pragma once

// The latest sample of each signal whose value cell is fully visible: asks
// for new samples every 100 ms, takes the last sample of every fetch result
// the app receives, and publishes at most every 200 ms when something came.

#include "quorvane_m/component_grid/grid_services.h"

#include <QHash>
#include <chrono>
#include <functional>
#include <memory>
#include <quorvanem/common/clock.h>
#include <quorvanem/common/ordered_collections.h>
#include <quorvanem/common/state_holder.h>
#include <variant>

namespace component_grid {

using GridValues = QHash<QString, double>;
using GridStringValues = QHash<QString, QString>;

struct ComponentGridValueInitialState
{};
struct ComponentGridValueFetchLoadingState
{};
struct ComponentGridValueFetchLoadedState
{
    GridValues values;
    GridStringValues stringValues;
};
struct ComponentGridValueAddingSignalState
{};
struct ComponentGridValueAddedSignalState
{};
struct ComponentGridValueRemovingSignalState
{};
struct ComponentGridValueRemovedSignalState
{};

using ComponentGridValueState =
    std::variant<ComponentGridValueInitialState, ComponentGridValueFetchLoadingState,
                 ComponentGridValueFetchLoadedState, ComponentGridValueAddingSignalState,
                 ComponentGridValueAddedSignalState, ComponentGridValueRemovingSignalState,
                 ComponentGridValueRemovedSignalState>;

class ComponentGridValueBloc final : public common::StateHolder<ComponentGridValueState>
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds fetchInterval{100};
    static constexpr std::chrono::milliseconds publishInterval{200};
    // The app's signal list, by reference: it is read on every fetch.
    using Catalogue = std::function<const std::vector<common::SignalInfo>&()>;

    ComponentGridValueBloc(GridDeviceCalls& calls, Catalogue catalogue,
                           common::Clock& clock = common::SystemClock::instance(),
                           QObject* parent = nullptr);
    ~ComponentGridValueBloc() override;

    // ComponentGridValueStartEvent: the subscription and both timers, once.
    void start();
    // ComponentGridValueStopEvent: forgets the signals and values; the timers run on.
    void stop();
    void addSignal(const QString& signalGlobalId);
    void removeSignal(const QString& signalGlobalId);

    const common::OrderedMap<QString, QString>& trackedSignals() const { return m_tracked; }
    bool hasChanges() const { return m_hasChanges; }

protected:
    void onClose() override;

private:
    void onFetchData(const bridge::FetchData& data);
    void fetchTick();
    void publishTick();

    GridDeviceCalls& m_calls;
    Catalogue m_catalogue;
    common::Clock& m_clock;
    // Fetch id -> global id.
    common::OrderedMap<QString, QString> m_tracked;
    GridValues m_values;
    GridStringValues m_stringValues;
    bool m_hasChanges = false;
    QMetaObject::Connection m_subscription;
    std::unique_ptr<common::ClockTimer> m_fetchTimer;
    std::unique_ptr<common::ClockTimer> m_publishTimer;
};

} // namespace component_grid
