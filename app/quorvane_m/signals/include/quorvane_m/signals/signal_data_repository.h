#pragma once

// The live data hub: knows which instrument needs which signals in which
// form, polls their new samples every 50 ms, and hands every fetched block to
// the instruments: recorders get sample batches and a pooled history, FFT
// instruments interleaved pairs, meters one statistic per signal from the
// signal's statistics worker. It also pauses and resumes recorders, serves
// decimated history to paused ones, and drops all recorder history when the
// shown view changes.
//
// Everything runs on the UI thread. A dispatch that waited for statistics
// across a view change (generation) or an instrument's pause or resume (its
// pause epoch) delivers nothing to the instruments concerned.

#include "quorvane_m/signals/poll_merger.h"
#include "quorvane_m/signals/signal_data_helper.h"
#include "quorvane_m/signals/signal_worker.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/common/data_type.h"
#include "quorvanem/common/instrument_data_controller.h"
#include "quorvanem/common/ordered_collections.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

namespace bridge {
class Data;
struct FetchData;
class OpenDAQFlutter;
} // namespace bridge

namespace signals_feature {

struct SignalDataOptions
{
    // Given to every statistics worker spawned (tests hold workers through it).
    SignalWorkerOptions worker;
    std::chrono::milliseconds period{50};
};

class SignalDataRepository : public QObject
{
    Q_OBJECT

public:
    // Whether the connection layer has a current device.
    using HasCurrentDevice = std::function<bool()>;

    // The loop waits on `clock`; fetch requests go through `merger`.
    SignalDataRepository(PollMerger& merger, SignalsRepository& signalsRepository,
                         HasCurrentDevice hasCurrentDevice, SignalsBloc& bloc,
                         common::Clock& clock = common::SystemClock::instance(),
                         SignalDataOptions options = {}, QObject* parent = nullptr);
    ~SignalDataRepository() override;

    // Dispatches every fetch the facade publishes, for the whole run.
    void listenTo(bridge::OpenDAQFlutter& facade);

    // Polling: fetchData starts the loop unless one runs; resume does so only
    // when polling is off; pauseFetching ends the loop after its cycle.
    void fetchData();
    void resume();
    void pauseFetching();
    // Ends polling, closes every worker and forgets every instrument (without
    // closing their controllers).
    void stop();

    // An older, different controller of the instrument is closed first.
    void sendController(const std::string& widgetId, common::InstrumentDataController* controller);
    // The first call stores the set and gives nothing; later ones are updateWidgetSignals.
    std::vector<std::string> addWidgetSignals(const std::vector<std::string>& signalIds,
                                              const std::string& widgetId);
    // The old set's ids missing from the new list (for the caller to
    // unsubscribe); the new list becomes the set.
    std::vector<std::string> updateWidgetSignals(const std::vector<std::string>& signalIds,
                                                 const std::string& widgetId);
    void setWidgetPageIndex(const std::string& widgetId, int index);
    std::optional<int> widgetPageIndex(const std::string& widgetId) const;

    // Callers start these without awaiting them (shell::fireAndForget).
    QCoro::Task<> subscribeToSignal(std::string signalId, std::string widgetId,
                                    common::DataType dataType, std::int64_t window);
    QCoro::Task<> unsubscribeFromSignal(std::string signalId, std::string widgetId);
    QCoro::Task<> pauseRecorder(std::string widgetId, std::vector<std::string> signalIds,
                                bool paused);
    QCoro::Task<> getPausedData(std::string widgetId, std::vector<std::string> signalIds,
                                std::pair<double, double> range, std::int64_t window, double width,
                                common::PausedDataType type);

    // Forgets the instrument everywhere, closes its controller and the workers
    // of signals left without consumers. An unknown id changes nothing.
    void removeWidget(const std::string& widgetId);
    // A new generation, every pool emptied, ["reset"] on the signal event stream.
    void resetRecorderBuffers();

    // The smallest positive step of the block's times, or its delta when it is
    // uniform; 0 when there is none.
    static double samplePeriodMicros(const bridge::Data& data);

    // One fetch, as the stream delivers it; ends after the last delivery.
    QCoro::Task<> dispatch(bridge::FetchData fetch);

    bool isRunning() const { return m_running; }
    bool isLoopActive() const { return m_loopActive; }
    std::int64_t generation() const { return m_generation; }
    const SignalDataHelper* record(const std::string& signalId) const;
    std::size_t recordCount() const { return m_signalRecords.size(); }
    // The union the next cycle polls, in the order met.
    std::vector<std::string> polledSignals() const;

Q_SIGNALS:
    // The ids a fetch reported as faulty.
    void faultySignalIds(const QStringList& ids);

private:
    using Record = std::unique_ptr<SignalDataHelper>;

    QCoro::Task<> loop();
    void disposeRecord(const std::string& signalId);
    void retireWorker(std::unique_ptr<SignalWorker> worker);
    // Sends without awaiting the reply; a failure is only logged.
    void sendDetached(SignalWorker& worker, WorkerCommand command);
    std::int64_t pauseEpoch(const std::string& widgetId) const;
    common::InstrumentDataController* openController(const std::string& widgetId) const;

    PollMerger& m_merger;
    SignalsRepository& m_signals;
    HasCurrentDevice m_hasCurrentDevice;
    SignalsBloc& m_bloc;
    common::Clock& m_clock;
    SignalDataOptions m_options;

    common::OrderedMap<std::string, Record> m_signalRecords;
    common::OrderedMap<std::string, common::OrderedSet<std::string>> m_widgetSignals;
    common::OrderedMap<std::string, int> m_widgetPageIndex;
    common::OrderedMap<std::string, std::int64_t> m_pauseEpochs;
    common::OrderedMap<std::string, QPointer<common::InstrumentDataController>> m_controllers;
    std::int64_t m_generation = 0;
    bool m_running = false;
    bool m_loopActive = false;
};

} // namespace signals_feature
