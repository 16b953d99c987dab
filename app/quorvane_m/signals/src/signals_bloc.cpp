/*
 * Answers catalogue events with states for the view and messages for listeners. An event enters
 * through add, runs as a detached coroutine and is dispatched in handle; only loading and updating
 * wait for the loader, the rest finish from the repository without suspending. The search text and
 * the used filter outlive their event, so search applies whichever are set. The bloc may be
 * destroyed while the loader runs, so code after a wait checks a guarded pointer before it touches
 * members.
 */
#include "quorvane_m/signals/signals_bloc.h"

#include "quorvane_m/shell/error_log.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <exception>

namespace signals_feature {

Q_LOGGING_CATEGORY(lcSignalsTrace, "quorvanem.trace.signals")

namespace {

// Joins several lambdas into one visitor by inheriting their call operators, so std::visit picks
// the handler by the alternative's type.
template <typename... Handlers>
struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

// Compiles only while every state alternative has a signalList. The result refers into the given
// state and must not outlive it.
const SignalInfoList& signalListOf(const SignalsState& state)
{
    return std::visit(
        [](const auto& alternative) -> const SignalInfoList& { return alternative.signalList; },
        state);
}

SignalsBloc::SignalsBloc(CatalogueLoader loader, SignalsRepository& repository, QObject* parent)
    : StateHolder(SignalsInitialState{}, parent), m_loader(std::move(loader)),
      m_repository(repository),
      m_errorSink([](const std::exception_ptr& error) { shell::logError(error); })
{
    qRegisterMetaType<SignalEventMessage>();
}

void SignalsBloc::add(SignalsEvent event)
{
    common::runDetached(handle(std::move(event)), m_errorSink);
}

void SignalsBloc::publish(const SignalEventMessage& message)
{
    Q_EMIT signalEvents(message);
}

QCoro::Task<> SignalsBloc::handle(SignalsEvent event)
{
    if (std::holds_alternative<GetSignalsEvent>(event)) {
        co_await getSignals();
        co_return;
    }
    if (std::holds_alternative<UpdateSignalsEvent>(event)) {
        co_await updateSignals();
        co_return;
    }
    // std::visit needs a handler for every alternative, so the two events dealt with above get
    // empty ones; their work awaits, which these plain lambdas cannot do.
    std::visit(Overloaded{
                   [](const GetSignalsEvent&) {},
                   [](const UpdateSignalsEvent&) {},
                   [this](const GetSystemMonitorSignalsEvent&) {
                       emitState(GetSystemMonitorSignalsLoadingState{});
                       emitState(GetSystemMonitorSignalsSuccessState{
                           *m_repository.getSystemMonitorSignals()});
                   },
                   [this](const CheckSignalExistenceEvent& check) { checkExistence(check.id); },
                   [this](const SearchSignalsByNameEvent& searchEvent) {
                       // Kept for later events: a used filter applied after this search narrows by
                       // both.
                       m_searchText = searchEvent.text;
                       emitState(SearchSignalsByNameLoadingState{});
                       emitState(SearchSignalsByNameSuccessState{search()});
                   },
                   [this](const ClearSearchSignalsByNameEvent&) {
                       m_searchText.reset();
                       emitState(SearchSignalsByNameLoadingState{});
                       emitState(SearchSignalsByNameSuccessState{m_repository.signalList()});
                   },
                   [this](const FilterSignalsByUsedEvent&) {
                       m_usedFilter = true;
                       emitState(FilterSignalsByUsedLoadingState{});
                       emitState(FilterSignalsByUsedSuccessState{search()});
                   },
                   [this](const ClearFilterSignalsByUsedEvent&) {
                       m_usedFilter.reset();
                       emitState(FilterSignalsByUsedLoadingState{});
                       emitState(FilterSignalsByUsedSuccessState{m_repository.signalList()});
                   },
                   [this](const ClearFilterSignalsByDataTypeEvent&) {
                       emitState(FilterSignalsByDataTypeLoadingState{});
                       emitState(FilterSignalsByDataTypeSuccessState{m_repository.signalList()});
                   },
               },
               event);
}

QCoro::Task<> SignalsBloc::getSignals()
{
    if (m_getSignalsInFlight) {
        qDebug().noquote() << "[perf] SignalsBloc.getSignals skipped:inFlight";
        qCDebug(lcSignalsTrace).noquote() << "instant SignalsBloc.getSignals.skip reason=inFlight";
        co_return;
    }
    qCDebug(lcSignalsTrace).noquote() << "begin SignalsBloc.getSignals";
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Set before the wait, so a second load event arriving meanwhile returns at the check above
    // instead of fetching again.
    m_getSignalsInFlight = true;

    QPointer<SignalsBloc> self(this);
    // Holds the error past the catch block so that the flag is reset and the timing logged on
    // failure too; otherwise one failed load would make later ones be skipped.
    std::exception_ptr failure;
    try {
        emitState(SignalsGetLoadingState{});
        const SignalInfoList fetched = co_await m_loader();
        if (!self)
            co_return;
        // Reached only after a successful fetch, so a failed one keeps the old catalogue. Adding
        // appends, so without the clear, reloading 3 signals would leave 6.
        m_repository.clearSignals();
        m_repository.addAllSignals(fetched);
        emitState(SignalsGetSuccessState{m_repository.signalList()});
        Q_EMIT signalEvents(SignalsUpdateMessage{m_repository.signalList()});
    } catch (...) {
        failure = std::current_exception();
    }
    // Also covers a loader that throws after the bloc is gone; its error is then dropped.
    if (!self)
        co_return;

    m_getSignalsInFlight = false;
    const qint64 elapsedMs = stopwatch.elapsed();
    const auto signalCount = static_cast<qint64>(m_repository.signalList().size());
    qDebug().noquote() << QStringLiteral("[perf] SignalsBloc.getSignals took %1ms signals=%2")
                              .arg(elapsedMs)
                              .arg(signalCount);
    qCDebug(lcSignalsTrace).noquote()
        << QStringLiteral("end SignalsBloc.getSignals signalCount=%1 elapsedMs=%2")
               .arg(signalCount)
               .arg(elapsedMs);
    if (failure)
        std::rethrow_exception(failure);
}

// Sends the fetched list to message listeners only; the repository and the current state stay as
// they were.
QCoro::Task<> SignalsBloc::updateSignals()
{
    QPointer<SignalsBloc> self(this);
    const SignalInfoList fetched = co_await m_loader();
    if (!self)
        co_return;
    Q_EMIT signalEvents(SignalsUpdateMessage{fetched});
}

void SignalsBloc::checkExistence(const std::string& id)
{
    emitState(CheckSignalExistenceLoadingState{});
    const SignalInfoList catalogue = m_repository.signalList();
    // An id not in the catalogue keeps these defaults: ok false and used empty. A record found
    // with a status other than ok also gives false, but carries its used value.
    SignalExistenceMessage message{id, false, std::nullopt};
    for (const auto& record : catalogue) {
        if (record.id == id) {
            message.ok = record.status == common::SignalInfoStatus::ok;
            message.used = record.used;
            break;
        }
    }
    emitState(CheckSignalExistenceSuccessState{});
    Q_EMIT signalEvents(message);
}

SignalInfoList SignalsBloc::search() const
{
    const SignalInfoList catalogue = m_repository.signalList();
    const std::optional<QString> needle =
        m_searchText ? std::optional<QString>(QString::fromStdString(*m_searchText).toLower())
                     : std::nullopt;
    SignalInfoList found;
    for (const auto& record : catalogue) {
        if (m_usedFilter && *m_usedFilter != record.used)
            continue;
        // Both sides are lowercased, so the text TEMP finds a record named Temp 1. With no search
        // text set, this condition is skipped.
        if (needle &&
            !QString::fromStdString(record.nameWithDevice()).trimmed().toLower().contains(*needle))
            continue;
        found.push_back(record);
    }
    return found;
}

} // namespace signals_feature
