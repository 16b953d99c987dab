#include "quorvane_m/signals/signals_feature.h"

#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/shell/bottom_navigation_page.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/async.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <qcoro/qcorotimer.h>
#include <unordered_set>

namespace signals_feature {

namespace {

// The fetch loop sleeps 50 ms between cycles.
constexpr std::chrono::seconds kLoopEndLimit{1};

} // namespace

void requestFetch(bridge::OpenDAQFlutter& facade, const std::vector<common::SignalInfo>& catalogue,
                  const std::vector<std::string>& ids)
{
    std::unordered_set<std::string_view> usable;
    for (const auto& record : catalogue) {
        if (record.status == common::SignalInfoStatus::ok)
            usable.insert(record.id);
    }
    QStringList kept;
    for (const auto& id : ids) {
        if (usable.contains(id))
            kept.push_back(QString::fromStdString(id));
    }
    if (kept.isEmpty())
        return;
    common::runDetached(facade.fetchData(std::move(kept)), [](const std::exception_ptr& error) {
        qDebug().noquote() << "getData:"
                           << QString::fromStdString(common::describeException(error));
    });
}

// The repository refills the signals store once the bridge answers.
QCoro::Task<SignalInfoList> loadCatalogue(connection::OpenDAQRepository& repository)
{
    auto catalogue = repository.getSignals(QStringList{});
    co_return co_await std::move(catalogue);
}

SignalsFeature::SignalsFeature(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection)
    : m_connection(connection),
      m_merger([&facade = connection.repository().facade()](
                   const std::vector<common::SignalInfo>& catalogue,
                   const std::vector<std::string>& ids) { requestFetch(facade, catalogue, ids); }),
      m_bloc(
          [&connection]() -> QCoro::Task<SignalInfoList> {
              return loadCatalogue(connection.repository());
          },
          connection.signalsRepository()),
      m_hub(
          m_merger, connection.signalsRepository(),
          [&connection] { return connection.devices().device().has_value(); }, m_bloc),
      m_signalEvents(std::make_shared<common::SignalEventChannel>())
{
    QObject::connect(&m_bloc, &SignalsBloc::signalEvents, m_signalEvents.get(),
                     &common::SignalEventChannel::publish);
    m_hub.listenTo(connection.repository().facade());

    // A connect reads the catalogue once, through this holder's reload, before it
    // succeeds; a disconnect forgets every instrument.
    auto& connect = connection.connectBloc();
    connect.setCatalogueLoader(
        [this]() -> QCoro::Task<> { return m_bloc.handle(GetSignalsEvent{}); });
    QObject::connect(&connect, &connection::ConnectBloc::disconnected, &m_bloc,
                     [this] { m_hub.stop(); });

    // Every loaded catalogue: the system-monitor list, and polling when the live page shows.
    m_bloc.listen(&m_bloc, [this](const SignalsState& state) {
        if (!std::holds_alternative<SignalsGetSuccessState>(state))
            return;
        m_bloc.add(GetSystemMonitorSignalsEvent{});
        if (m_mainPage && m_mainPage->currentPage() == shell::QvmNavigationPage::live)
            m_hub.resume();
    });

    QObject::connect(&connection.repository().facade(), &bridge::OpenDAQFlutter::onTreeChanged,
                     &m_bloc, [this] { structureChanged(); });

    app.addMainPageHook([this](shell::BottomNavigationPage& page) { attach(page); });
    // Quitting: no more fetches, the statistics workers end, and the loop's
    // last cycle is waited for, so nothing of it is left asleep.
    app.shutDown().add(shell::ShutDownStage::stopPolling, &m_bloc, [this]() -> QCoro::Task<> {
        m_hub.stop();
        QPointer<SignalsBloc> alive(&m_bloc);
        const QDeadlineTimer deadline(kLoopEndLimit);
        const std::chrono::milliseconds pause(10);
        while (alive && m_hub.isLoopActive() && !deadline.hasExpired())
            co_await QCoro::sleepFor(pause);
    });
}

SignalsFeature::~SignalsFeature()
{
    m_connection.connectBloc().setCatalogueLoader({});
    m_hub.stop();
}

std::unique_ptr<SignalsFeature> SignalsFeature::install(shell::QuorvaneMApp& app,
                                                        connection::ConnectionFeature& connection)
{
    return std::make_unique<SignalsFeature>(app, connection);
}

void SignalsFeature::structureChanged()
{
    // A connect reads the catalogue itself; without a device there is none to read.
    if (!m_connection.devices().device() ||
        m_connection.connectBloc().holds<connection::ConnectToDeviceLoadingState>())
        return;
    if (m_updateRunning) {
        m_updateAgain = true;
        return;
    }
    m_updateRunning = true;
    common::runDetached(updateCatalogue(),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

QCoro::Task<> SignalsFeature::updateCatalogue()
{
    QPointer<SignalsBloc> alive(&m_bloc);
    do {
        m_updateAgain = false;
        try {
            auto update = m_bloc.handle(UpdateSignalsEvent{});
            co_await std::move(update);
        } catch (...) {
            if (!alive)
                co_return;
            shell::logError(std::current_exception());
        }
        if (!alive)
            co_return;
    } while (m_updateAgain && m_connection.devices().device());
    m_updateRunning = false;
}

void SignalsFeature::attach(shell::BottomNavigationPage& page)
{
    m_mainPage = &page;
    QObject::connect(&page, &shell::BottomNavigationPage::pageShown, &m_bloc,
                     [this](shell::QvmNavigationPage shown) {
                         if (shown == shell::QvmNavigationPage::live) {
                             // A view shown anew starts from an empty history.
                             m_hub.resetRecorderBuffers();
                             m_hub.fetchData();
                         } else {
                             m_hub.pauseFetching();
                         }
                     });
}

} // namespace signals_feature
