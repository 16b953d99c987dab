#pragma once

// The signals layer of the running app, made once after the connection
// layer: the poll merger, the catalogue state holder and the live data hub,
// wired to the bridge and to the main navigation page.

#include "quorvane_m/signals/poll_merger.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvanem/common/signal_event_channel.h"

#include <QPointer>
#include <memory>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace bridge {
class OpenDAQFlutter;
}
namespace connection {
class ConnectionFeature;
class OpenDAQRepository;
} // namespace connection
namespace shell {
class BottomNavigationPage;
class QuorvaneMApp;
} // namespace shell

namespace signals_feature {

// Keeps the ids of catalogue signals whose status is ok, in request order, and
// asks the bridge for one fetch of them without waiting; none left, nothing asked.
// A failed request is only written to the debug console.
void requestFetch(bridge::OpenDAQFlutter& facade, const std::vector<common::SignalInfo>& catalogue,
                  const std::vector<std::string>& ids);

// Reads the device's catalogue in catalogue order; the repository refills its
// signals store with it, and a failure leaves the store as it was.
QCoro::Task<SignalInfoList> loadCatalogue(connection::OpenDAQRepository& repository);

class SignalsFeature
{
public:
    SignalsFeature(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection);
    ~SignalsFeature();
    SignalsFeature(const SignalsFeature&) = delete;
    SignalsFeature& operator=(const SignalsFeature&) = delete;

    static std::unique_ptr<SignalsFeature> install(shell::QuorvaneMApp& app,
                                                   connection::ConnectionFeature& connection);

    PollMerger& pollMerger() { return m_merger; }
    SignalsBloc& signalsBloc() { return m_bloc; }
    SignalDataRepository& signalData() { return m_hub; }
    // The run's one channel of catalogue messages, which every instrument gets.
    const std::shared_ptr<common::SignalEventChannel>& signalEvents() const
    {
        return m_signalEvents;
    }

private:
    void attach(shell::BottomNavigationPage& page);
    // A structure change of the current device: the catalogue is read again
    // (UpdateSignalsEvent), one read at a time and one more for the changes
    // that came while it ran.
    void structureChanged();
    QCoro::Task<> updateCatalogue();

    connection::ConnectionFeature& m_connection;
    PollMerger m_merger;
    SignalsBloc m_bloc;
    SignalDataRepository m_hub;
    std::shared_ptr<common::SignalEventChannel> m_signalEvents;
    QPointer<shell::BottomNavigationPage> m_mainPage;
    bool m_updateRunning = false;
    bool m_updateAgain = false;
};

} // namespace signals_feature
