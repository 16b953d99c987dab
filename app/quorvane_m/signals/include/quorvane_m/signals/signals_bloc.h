#pragma once

// The state holder of the signal catalogue: reloads it from the device,
// answers the signal pickers' searches and filters, lists the system-monitor
// signals, checks single signals for the instruments, and owns the signal
// event stream every instrument listens to.
//
// Each event runs as its own task: a handler that waits for the device does
// not hold back the next event, so the states of two handlers may interleave.
// No state defines ==: records compare by id alone, so a reload that changed
// only a status would otherwise be dropped as "equal".

#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/signal_event_channel.h"
#include "quorvanem/common/signal_info.h"
#include "quorvanem/common/state_holder.h"

#include <QLoggingCategory>
#include <QMetaType>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <variant>
#include <vector>

namespace signals_feature {

// The trace of the catalogue reload ("begin", "end" and "instant" lines).
Q_DECLARE_LOGGING_CATEGORY(lcSignalsTrace)

using SignalInfoList = std::vector<common::SignalInfo>;

// Reads the device's catalogue and refills the store with it (the connection
// layer's getSignals with no ids); the records come back in catalogue order.
using CatalogueLoader = std::function<QCoro::Task<SignalInfoList>()>;

struct GetSignalsEvent
{};
struct UpdateSignalsEvent
{};
struct GetSystemMonitorSignalsEvent
{};
struct CheckSignalExistenceEvent
{
    std::string id;
};
struct SearchSignalsByNameEvent
{
    std::string text;
};
struct ClearSearchSignalsByNameEvent
{};
// Keeps only used signals until ClearFilterSignalsByUsedEvent.
struct FilterSignalsByUsedEvent
{};
struct ClearFilterSignalsByUsedEvent
{};
struct ClearFilterSignalsByDataTypeEvent
{};

using SignalsEvent = std::variant<GetSignalsEvent, UpdateSignalsEvent, GetSystemMonitorSignalsEvent,
                                  CheckSignalExistenceEvent, SearchSignalsByNameEvent,
                                  ClearSearchSignalsByNameEvent, FilterSignalsByUsedEvent,
                                  ClearFilterSignalsByUsedEvent, ClearFilterSignalsByDataTypeEvent>;

// Every state carries one list; loading states carry an empty one.
struct SignalsInitialState
{
    SignalInfoList signalList;
};
struct SignalsGetLoadingState
{
    SignalInfoList signalList;
};
struct SignalsGetSuccessState
{
    SignalInfoList signalList;
};
struct GetSystemMonitorSignalsLoadingState
{
    SignalInfoList signalList;
};
struct GetSystemMonitorSignalsSuccessState
{
    SignalInfoList signalList;
};
struct CheckSignalExistenceLoadingState
{
    SignalInfoList signalList;
};
struct CheckSignalExistenceSuccessState
{
    SignalInfoList signalList;
};
struct SearchSignalsByNameLoadingState
{
    SignalInfoList signalList;
};
struct SearchSignalsByNameSuccessState
{
    SignalInfoList signalList;
};
struct FilterSignalsByUsedLoadingState
{
    SignalInfoList signalList;
};
struct FilterSignalsByUsedSuccessState
{
    SignalInfoList signalList;
};
struct FilterSignalsByDataTypeLoadingState
{
    SignalInfoList signalList;
};
struct FilterSignalsByDataTypeSuccessState
{
    SignalInfoList signalList;
};

using SignalsState =
    std::variant<SignalsInitialState, SignalsGetLoadingState, SignalsGetSuccessState,
                 GetSystemMonitorSignalsLoadingState, GetSystemMonitorSignalsSuccessState,
                 CheckSignalExistenceLoadingState, CheckSignalExistenceSuccessState,
                 SearchSignalsByNameLoadingState, SearchSignalsByNameSuccessState,
                 FilterSignalsByUsedLoadingState, FilterSignalsByUsedSuccessState,
                 FilterSignalsByDataTypeLoadingState, FilterSignalsByDataTypeSuccessState>;

// The list any state carries.
const SignalInfoList& signalListOf(const SignalsState& state);

// The messages of the signal event stream live with the instruments' side.
using common::messageKind;
using common::SignalEventMessage;
using common::SignalExistenceMessage;
using common::SignalsResetMessage;
using common::SignalsUpdateMessage;

class SignalsBloc : public common::StateHolder<SignalsState>
{
    Q_OBJECT

public:
    SignalsBloc(CatalogueLoader loader, SignalsRepository& repository, QObject* parent = nullptr);

    // Starts the event's handler as its own task; its failure goes to the
    // error sink (the app's error log unless replaced).
    void add(SignalsEvent event);
    // The handler itself, for callers that wait for its end; failures are raised.
    QCoro::Task<> handle(SignalsEvent event);

    // Sends a message on the signal event stream (the hub's "reset").
    void publish(const SignalEventMessage& message);

    SignalsRepository& repository() { return m_repository; }
    const std::optional<std::string>& searchText() const { return m_searchText; }
    const std::optional<bool>& usedFilter() const { return m_usedFilter; }
    bool getSignalsInFlight() const { return m_getSignalsInFlight; }

    void setErrorSink(common::ErrorSink sink) { m_errorSink = std::move(sink); }

Q_SIGNALS:
    // The signal event stream: a broadcast to every instrument; never closed.
    void signalEvents(const common::SignalEventMessage& message);

private:
    QCoro::Task<> getSignals();
    QCoro::Task<> updateSignals();
    void checkExistence(const std::string& id);
    // The catalogue filtered by the current search text and used filter.
    SignalInfoList search() const;

    CatalogueLoader m_loader;
    SignalsRepository& m_repository;
    std::optional<std::string> m_searchText;
    std::optional<bool> m_usedFilter;
    bool m_getSignalsInFlight = false;
    common::ErrorSink m_errorSink;
};

} // namespace signals_feature
