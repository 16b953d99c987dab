/*
 * Carries live samples from the device to the instruments. A polling loop requests the signals the
 * widgets show; the fetches come back through the facade's stream into dispatch(), which fills the
 * recorder pools, asks the signal workers for meter values and hands one bundle per widget to its
 * controller. The per-signal records hold the consumers, pool and worker, and a record goes when
 * its last consumer leaves. Since handlers may wait while others run, code after a wait checks
 * that the repository still exists, and deliveries are matched against a reset generation and a
 * pause epoch per widget.
 */
#include "quorvane_m/signals/signal_data_repository.h"

#include "quorvane_m/shell/error_log.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace signals_feature {

namespace {

// 90 seconds of samples at the block's rate (times in µs).
constexpr double kPoolMicros = 6e7 * 1.5;

common::SignalBatch recorderBatch(const bridge::Data& data,
                                  const std::shared_ptr<const void>& owner)
{
    const auto values = data.values();
    const auto domain = data.domain();
    // The times are cut to the number of values, but fewer times than values are passed on as they
    // are: 100 values with 80 times keep 80 times. meterBlock() treats that case differently.
    if (!domain.empty())
        return common::SignalBatch::withTimes(
            values, domain.first(std::min(domain.size(), values.size())), owner);
    return common::SignalBatch::linear(values, data.start(), data.delta(), owner);
}

// The worker's block: the values with their times when every value has one.
std::optional<common::SignalBatch> meterBlock(const bridge::Data* data,
                                              const std::shared_ptr<const void>& owner)
{
    if (!data || data->values().empty())
        return std::nullopt;
    const auto values = data->values();
    const auto domain = data->domain();
    // With 100 values and 80 times the times are ignored and the block is described by start and
    // delta instead.
    if (!domain.empty() && domain.size() >= values.size())
        return common::SignalBatch::withTimes(values, domain.first(values.size()), owner);
    return common::SignalBatch::linear(values, data->start(), data->delta(), owner);
}

void logFailure(const std::exception_ptr& error)
{
    shell::logError(error);
}

} // namespace

SignalDataRepository::SignalDataRepository(PollMerger& merger, SignalsRepository& signalsRepository,
                                           HasCurrentDevice hasCurrentDevice, SignalsBloc& bloc,
                                           common::Clock& clock, SignalDataOptions options,
                                           QObject* parent)
    : QObject(parent), m_merger(merger), m_signals(signalsRepository),
      m_hasCurrentDevice(std::move(hasCurrentDevice)), m_bloc(bloc), m_clock(clock),
      m_options(std::move(options))
{}

SignalDataRepository::~SignalDataRepository()
{
    // Closed directly rather than through retireWorker(), whose queued call needs this object to
    // live on.
    m_running = false;
    for (auto& entry : m_signalRecords) {
        if (entry.second->worker)
            entry.second->worker->close();
    }
}

void SignalDataRepository::listenTo(bridge::OpenDAQFlutter& facade)
{
    QObject::connect(&facade, &bridge::OpenDAQFlutter::fetchDataStream, this,
                     [this](const bridge::FetchData& fetch) {
                         // dispatch() takes the fetch by value, so its copy outlasts the signal's
                         // argument while the task waits.
                         common::runDetached(dispatch(fetch), logFailure);
                     });
}

// ---- polling

void SignalDataRepository::fetchData()
{
    m_running = true;
    // A loop paused during its sleep is still active and goes on when it wakes to m_running set
    // again; starting another here would double the requests.
    if (m_loopActive)
        return;
    common::runDetached(loop(), logFailure);
}

void SignalDataRepository::resume()
{
    if (!m_running)
        fetchData();
}

void SignalDataRepository::pauseFetching()
{
    m_running = false;
}

std::vector<std::string> SignalDataRepository::polledSignals() const
{
    // Widgets showing {a, b} and {b, c} give a, b, c. A paused recorder has no entry in
    // m_widgetSignals, so it adds nothing here.
    std::vector<std::string> ids;
    common::OrderedSet<std::string> seen;
    for (const auto& [widget, set] : m_widgetSignals) {
        for (const auto& id : set) {
            if (seen.insert(id).second)
                ids.push_back(id);
        }
    }
    return ids;
}

QCoro::Task<> SignalDataRepository::loop()
{
    // The repository may be destroyed during the sleep; after it, no member may be touched before
    // this pointer is checked.
    QPointer<SignalDataRepository> self(this);
    m_loopActive = true;
    try {
        while (m_running) {
            // Only the flag is cleared: the current pass still makes its request and sleeps, and
            // the loop then ends unless fetchData() has set the flag again.
            if (m_hasCurrentDevice && !m_hasCurrentDevice())
                m_running = false;
            auto ids = polledSignals();
            // Forgetting the poller at once keeps its last ids out of the merged reads; otherwise
            // they would stay there until the hold time runs out.
            if (ids.empty())
                m_merger.forget(PollMerger::kLiveDataPoller);
            else
                m_merger.request(PollMerger::kLiveDataPoller, m_signals.signalList(),
                                 std::move(ids));
            co_await m_clock.sleep(m_options.period);
            if (!self)
                co_return;
        }
    } catch (...) {
        if (!self)
            co_return;
        // Cleared so that a later fetchData() can start a new loop.
        m_loopActive = false;
        qDebug().noquote() << " fetchData error: "
                           << QString::fromStdString(
                                  common::describeException(std::current_exception()));
        co_return;
    }
    m_loopActive = false;
}

void SignalDataRepository::stop()
{
    m_running = false;
    // The workers are taken out before the records are cleared, so that clearing the map does not
    // run their destructors, which join threads.
    for (auto& entry : m_signalRecords) {
        if (entry.second->worker)
            retireWorker(std::move(entry.second->worker));
    }
    m_signalRecords.clear();
    m_controllers.clear();
    m_widgetSignals.clear();
    m_widgetPageIndex.clear();
    m_pauseEpochs.clear();
}

// ---- instruments

void SignalDataRepository::sendController(const std::string& widgetId,
                                          common::InstrumentDataController* controller)
{
    auto found = m_controllers.find(widgetId);
    // Sending the same controller again must not close it, so only a different predecessor is
    // closed.
    if (found != m_controllers.end() && found->second && found->second != controller)
        found->second->close();
    m_controllers[widgetId] = controller;
}

std::vector<std::string>
SignalDataRepository::addWidgetSignals(const std::vector<std::string>& signalIds,
                                       const std::string& widgetId)
{
    // The first list of a widget drops nothing, hence the empty result. Later calls act as an
    // update and return the ids no longer shown. Neither path subscribes or unsubscribes; that
    // stays with the caller.
    if (!m_widgetSignals.contains(widgetId)) {
        m_widgetSignals[widgetId] =
            common::OrderedSet<std::string>(signalIds.begin(), signalIds.end());
        return {};
    }
    return updateWidgetSignals(signalIds, widgetId);
}

std::vector<std::string>
SignalDataRepository::updateWidgetSignals(const std::vector<std::string>& signalIds,
                                          const std::string& widgetId)
{
    // With a, b, c held and b, d given, a and c are returned and the widget then holds b, d. A
    // widget not yet known is simply registered.
    common::OrderedSet<std::string> next(signalIds.begin(), signalIds.end());
    std::vector<std::string> dropped;
    if (auto found = m_widgetSignals.find(widgetId); found != m_widgetSignals.end()) {
        for (const auto& id : found->second) {
            if (!next.contains(id))
                dropped.push_back(id);
        }
    }
    m_widgetSignals[widgetId] = std::move(next);
    return dropped;
}

void SignalDataRepository::setWidgetPageIndex(const std::string& widgetId, int index)
{
    m_widgetPageIndex[widgetId] = index;
}

std::optional<int> SignalDataRepository::widgetPageIndex(const std::string& widgetId) const
{
    const auto found = m_widgetPageIndex.find(widgetId);
    if (found == m_widgetPageIndex.end())
        return std::nullopt;
    return found->second;
}

const SignalDataHelper* SignalDataRepository::record(const std::string& signalId) const
{
    // The pointer stays valid only until the record is removed, so it must not be kept across a
    // wait.
    auto found = m_signalRecords.find(signalId);
    return found == m_signalRecords.end() ? nullptr : found->second.get();
}

std::int64_t SignalDataRepository::pauseEpoch(const std::string& widgetId) const
{
    auto found = m_pauseEpochs.find(widgetId);
    // A missing entry reads as 0, the same as a widget that was never paused; callers that must
    // tell the difference look into m_pauseEpochs themselves.
    return found == m_pauseEpochs.end() ? 0 : found->second;
}

common::InstrumentDataController*
SignalDataRepository::openController(const std::string& widgetId) const
{
    auto found = m_controllers.find(widgetId);
    if (found == m_controllers.end() || !found->second || found->second->isClosed())
        return nullptr;
    return found->second.data();
}

void SignalDataRepository::sendDetached(SignalWorker& worker, WorkerCommand command)
{
    // Nobody waits for the reply; a failure only reaches the error log.
    common::runDetached(worker.sendData(std::move(command)), logFailure);
}

void SignalDataRepository::retireWorker(std::unique_ptr<SignalWorker> worker)
{
    if (!worker)
        return;
    worker->close();
    // Its destructor joins the thread and answers what is pending, which may
    // resume a waiting dispatch: not in the middle of changing the maps.
    std::shared_ptr<SignalWorker> retired(std::move(worker));
    // The lambda does nothing itself: it holds the last reference, so the worker is destroyed once
    // the event loop has run the call. A shared pointer is used because it keeps the lambda
    // copyable.
    QMetaObject::invokeMethod(
        this, [retired]() {}, Qt::QueuedConnection);
}

void SignalDataRepository::disposeRecord(const std::string& signalId)
{
    auto found = m_signalRecords.find(signalId);
    if (found == m_signalRecords.end())
        return;
    // Moved out before the erase, so the map no longer knows the signal by the time its worker is
    // retired.
    Record record = std::move(found.value());
    m_signalRecords.erase(signalId);
    retireWorker(std::move(record->worker));
}

QCoro::Task<> SignalDataRepository::subscribeToSignal(std::string signalId, std::string widgetId,
                                                      common::DataType dataType,
                                                      std::int64_t window)
{
    QPointer<SignalDataRepository> self(this);
    auto found = m_signalRecords.find(signalId);
    if (found == m_signalRecords.end()) {
        auto created = std::make_unique<SignalDataHelper>(SignalWorker::spawn(m_options.worker));
        // Kept to recognise this very record after the wait, when the map may hold another one
        // under the same id.
        SignalDataHelper* pending = created.get();
        // Inserted before the wait, so a second subscription to the signal finds this record and,
        // while it has no worker, waits on it too instead of spawning another.
        m_signalRecords.emplace(signalId, std::move(created));
        std::exception_ptr failure;
        try {
            co_await pending->addSignalWorker();
        } catch (...) {
            // Only stored here, because the repository may be gone and must be checked before the
            // map is touched.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            // Forgotten, so that the next subscription tries again.
            auto again = m_signalRecords.find(signalId);
            // The identity test comes first, since pending may point to a removed record. A record
            // that has gained a consumer meanwhile is kept.
            if (again != m_signalRecords.end() && again->second.get() == pending &&
                pending->hasNoConsumers())
                m_signalRecords.erase(signalId);
            std::rethrow_exception(failure);
        }
    } else if (!found->second->worker) {
        co_await found->second->addSignalWorker();
        if (!self)
            co_return;
    }
    // stop() or a removal may have dropped the record meanwhile.
    auto entry = m_signalRecords.find(signalId);
    if (entry == m_signalRecords.end())
        co_return;
    SignalDataHelper& record = *entry->second;

    switch (dataType) {
    case common::DataType::recorder: {
        // Without a live recorder dispatch() adds nothing to the pool, so it still holds what
        // paused recorders show. They are frozen before the new one lets samples in again.
        if (record.liveRecorders.empty())
            record.freezeForPaused();
        record.liveRecorders.insert(widgetId);
        const auto* info = m_signals.findSignal(signalId);
        // An evenly spaced scalar signal starts with the smallest pool, and poolSized stays false
        // so that dispatch() can fit it to the measured rate. Otherwise, also when the catalogue
        // lacks the signal, the pool gets the largest size at once and is not fitted later.
        if (info && info->delta > 0 && info->dimensionCount == 0) {
            record.ensurePoolCapacity(SignalDataHelper::kMinPoolSamples);
        } else {
            record.ensurePoolCapacity(SignalDataHelper::kMaxPoolSamples);
            record.poolSized = true;
        }
        break;
    }
    case common::DataType::fft:
        record.fftWidgets.insert(widgetId);
        break;
    default: {
        const std::pair<common::DataType, std::int64_t> listener{dataType, window};
        auto current = record.meterListeners.find(widgetId);
        // Subscribing again with the same type and window sends no second command; a change of
        // either replaces the widget's entry and tells the worker.
        if (current != record.meterListeners.end() && current->second == listener)
            break;
        record.meterListeners[widgetId] = listener;
        if (record.worker)
            sendDetached(*record.worker, AddNewListenerCommand{widgetId, dataType, window});
        break;
    }
    }
}

QCoro::Task<> SignalDataRepository::unsubscribeFromSignal(std::string signalId,
                                                          std::string widgetId)
{
    auto found = m_signalRecords.find(signalId);
    if (found == m_signalRecords.end())
        co_return;
    SignalDataHelper& record = *found->second;
    // The worker is told before the record is possibly disposed of; afterwards there would be no
    // worker to send to.
    if (record.worker)
        sendDetached(*record.worker, RemoveListenerCommand{widgetId});
    record.removeWidget(widgetId);
    if (record.hasNoConsumers())
        disposeRecord(signalId);
}

void SignalDataRepository::removeWidget(const std::string& widgetId)
{
    if (auto found = m_widgetSignals.find(widgetId); found != m_widgetSignals.end()) {
        const std::vector<std::string> ids(found->second.begin(), found->second.end());
        for (const auto& id : ids)
            common::runDetached(unsubscribeFromSignal(id, widgetId), logFailure);
    }
    m_widgetSignals.erase(widgetId);
    m_widgetPageIndex.erase(widgetId);
    m_pauseEpochs.erase(widgetId);
    if (auto found = m_controllers.find(widgetId); found != m_controllers.end()) {
        // Taken out of the map before close(), so code that runs on closing already finds the
        // widget without a controller.
        QPointer<common::InstrumentDataController> controller = found->second;
        m_controllers.erase(widgetId);
        if (controller)
            controller->close();
    }
    // A paused recorder has no entry in m_widgetSignals, so the unsubscriptions above miss its
    // records; this pass over the remaining ones finds them. The ids are collected first because
    // disposeRecord() erases from the map being walked.
    std::vector<std::string> empty;
    for (auto& [signalId, record] : m_signalRecords) {
        record->removeWidget(widgetId);
        if (record->hasNoConsumers())
            empty.push_back(signalId);
    }
    for (const auto& signalId : empty)
        disposeRecord(signalId);
}

// ---- recorders

QCoro::Task<> SignalDataRepository::pauseRecorder(std::string widgetId,
                                                  std::vector<std::string> signalIds, bool paused)
{
    // Raised on pausing and on resuming alike, so a dispatch() that started before the switch and
    // is still waiting for workers delivers nothing to this widget.
    m_pauseEpochs[widgetId] = pauseEpoch(widgetId) + 1;
    // Without an entry the widget's signals are no longer polled on its behalf; other widgets
    // showing them keep them in the poll.
    if (paused)
        m_widgetSignals.erase(widgetId);
    else if (!m_widgetSignals.contains(widgetId))
        m_widgetSignals[widgetId] =
            common::OrderedSet<std::string>(signalIds.begin(), signalIds.end());

    for (const auto& signalId : signalIds) {
        auto found = m_signalRecords.find(signalId);
        if (found == m_signalRecords.end())
            continue;
        SignalDataHelper& record = *found->second;
        if (paused) {
            record.liveRecorders.erase(widgetId);
            record.pausedRecorders.insert(widgetId);
            // Other live recorders keep changing the pool, so the paused view is frozen now. If
            // none is left, the pool stands still and freezing waits until someone goes live
            // again.
            if (!record.liveRecorders.empty())
                record.freezeForPaused();
        } else {
            record.pausedRecorders.erase(widgetId);
            record.pausedSnapshots.erase(widgetId);
            // The first recorder to go live starts with a reset pool, so samples from before the
            // pause do not run on into new ones. Recorders still paused are frozen first, as they
            // would lose their data by the reset; this widget has already left their set.
            if (record.liveRecorders.empty()) {
                record.freezeForPaused();
                if (record.pool)
                    record.pool->reset();
            }
            record.liveRecorders.insert(widgetId);
        }
    }
    co_return;
}

QCoro::Task<> SignalDataRepository::getPausedData(std::string widgetId,
                                                  std::vector<std::string> signalIds,
                                                  std::pair<double, double> range,
                                                  std::int64_t window, double width,
                                                  common::PausedDataType type)
{
    const bool hadEpoch = m_pauseEpochs.contains(widgetId);
    const std::int64_t epoch = pauseEpoch(widgetId);
    common::PausedData paused;
    paused.type = type;
    for (const auto& signalId : signalIds) {
        auto found = m_signalRecords.find(signalId);
        if (found == m_signalRecords.end())
            continue;
        auto pairs = found->second->getPausedData(widgetId, range, window, width);
        // A signal without data in the range gets no batch, but the answer is still sent, possibly
        // with no batches at all.
        if (!pairs.empty())
            paused.batches.insert_or_assign(
                signalId, common::SignalBatch::interleavedPairs(std::move(pairs)));
    }
    // A widget that has no pause epoch, because pauseRecorder() never handled it or it was
    // removed, gets no answer.
    if (!hadEpoch || !m_pauseEpochs.contains(widgetId) || pauseEpoch(widgetId) != epoch)
        co_return;
    if (auto* controller = openController(widgetId))
        controller->add(common::InstrumentData(std::move(paused)));
}

void SignalDataRepository::resetRecorderBuffers()
{
    // Makes every dispatch() still waiting for workers drop its results, which stem from before
    // the reset.
    ++m_generation;
    for (auto& entry : m_signalRecords) {
        if (entry.second->pool)
            entry.second->pool->reset();
    }
    m_bloc.publish(SignalsResetMessage{});
}

double SignalDataRepository::samplePeriodMicros(const bridge::Data& data)
{
    const auto domain = data.domain();
    // Returns 0 when no period can be told. Evenly spaced data uses its delta if that is positive.
    if (domain.empty())
        return data.delta() > 0 ? data.delta() : 0.0;
    const std::size_t count = std::min(domain.size(), data.values().size());
    // The smallest positive step counts, so gaps and repeated times do not stretch the period:
    // times 0, 10, 10, 20, 50 give 10. A single time gives no step and so 0.
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < count; ++i) {
        const double step = domain[i] - domain[i - 1];
        if (step > 0 && step < smallest)
            smallest = step;
    }
    return std::isfinite(smallest) ? smallest : 0.0;
}

// ---- dispatch

QCoro::Task<> SignalDataRepository::dispatch(bridge::FetchData fetched)
{
    // Taken before the first wait, to be compared again before delivery.
    const std::int64_t generation = m_generation;
    // A failed fetch brings no samples; it only reports the faulty ids, if there are some.
    if (fetched.hasError) {
        if (!fetched.faulty.isEmpty())
            Q_EMIT faultySignalIds(fetched.faulty);
        co_return;
    }
    if (fetched.data.isEmpty())
        co_return;

    // Every payload views this one copy of the fetch, which keeps the block alive.
    const auto fetch = std::make_shared<const bridge::FetchData>(std::move(fetched));
    const std::shared_ptr<const void> owner = fetch;

    common::OrderedMap<std::string, common::LiveData> deliveries;
    struct PendingReply
    {
        std::string signalId;
        QCoro::Task<WorkerReply> reply;
    };
    std::vector<PendingReply> pending;
    common::OrderedSet<std::string> meterWidgets;

    // Records absent from the fetch are visited too: their live recorders get an empty batch,
    // their FFT widgets an empty list and their workers a command without a block.
    for (auto& [signalId, record] : m_signalRecords) {
        const bridge::Data* data = fetch->data.find(QString::fromStdString(signalId));
        const bool hasValues = data && !data->values().empty();

        if (!record->liveRecorders.empty() && hasValues) {
            if (!record->poolSized) {
                const double period = samplePeriodMicros(*data);
                if (period > 0) {
                    // A period of 1000 µs asks for 9e7 / 1000 = 90000 samples before the limits
                    // apply. With an unknown period poolSized stays false and the next fetch with
                    // values tries again.
                    const auto wanted = std::clamp<double>(std::ceil(kPoolMicros / period),
                                                           SignalDataHelper::kMinPoolSamples,
                                                           SignalDataHelper::kMaxPoolSamples);
                    record->ensurePoolCapacity(static_cast<std::size_t>(wanted));
                    record->poolSized = true;
                }
            }
            if (!record->pool)
                record->pool.emplace(2 * SignalDataHelper::kMaxPoolSamples);
            const auto domain = data->domain();
            record->pool->addSamples(
                data->values(),
                domain.empty() ? std::nullopt : std::optional<std::span<const double>>(domain),
                data->delta(), data->start());
        }

        if (!record->meterListeners.empty() && record->worker) {
            AddCommand command{meterBlock(data, owner)};
            // The reply is only stored: waiting inside this loop would let other code change
            // m_signalRecords while it is walked. It also lets the workers compute side by side.
            pending.push_back({signalId, record->worker->sendData(std::move(command))});
            // Remembered because meter values enter deliveries only with the replies, while the
            // epochs must be taken before.
            for (const auto& listener : record->meterListeners)
                meterWidgets.insert(listener.first);
        }

        if (!record->liveRecorders.empty()) {
            const common::SignalBatch batch =
                hasValues ? recorderBatch(*data, owner) : common::SignalBatch::empty();
            for (const auto& widgetId : record->liveRecorders)
                deliveries[widgetId].insert_or_assign(signalId, common::LiveValue(batch));
        }

        if (!record->fftWidgets.empty()) {
            const common::PairList pairs =
                hasValues ? common::PairList{data->list(), owner} : common::PairList{};
            for (const auto& widgetId : record->fftWidgets)
                deliveries[widgetId].insert_or_assign(signalId, common::LiveValue(pairs));
        }
    }

    // All epochs are read before the first wait. A widget at epoch 3 that is paused during the
    // wait stands at 4 and is skipped below.
    common::OrderedMap<std::string, std::int64_t> epochs;
    for (const auto& entry : deliveries)
        epochs[entry.first] = pauseEpoch(entry.first);
    for (const auto& widgetId : meterWidgets)
        epochs[widgetId] = pauseEpoch(widgetId);

    // Every reply is awaited, also after a failure, so that no request is left behind.
    QPointer<SignalDataRepository> self(this);
    std::exception_ptr failure;
    for (auto& request : pending) {
        try {
            const WorkerReply reply = co_await std::move(request.reply);
            for (const auto& [widgetId, value] : reply)
                deliveries[widgetId].insert_or_assign(request.signalId, common::LiveValue(value));
        } catch (...) {
            // The first failure is kept for the log; later ones are dropped.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    // One failed worker discards the whole fetch, recorder and FFT data included; the samples
    // already added to the pools stay.
    if (failure)
        std::rethrow_exception(failure);
    if (m_generation != generation)
        co_return;

    // Delivering runs the instruments' code, which may change the maps.
    std::vector<std::pair<QPointer<common::InstrumentDataController>, common::LiveData>> ready;
    for (auto it = deliveries.begin(); it != deliveries.end(); ++it) {
        // A widget that appears only in a reply has no epoch and is skipped as well.
        auto epoch = epochs.find(it->first);
        if (epoch == epochs.end() || epoch->second != pauseEpoch(it->first))
            continue;
        if (auto* controller = openController(it->first))
            ready.emplace_back(controller, std::move(it.value()));
    }
    // Works on local data alone, and the guarded pointer skips a controller that an earlier
    // delivery has destroyed.
    for (auto& [controller, values] : ready) {
        if (controller)
            controller->add(common::InstrumentData(std::move(values)));
    }
}

} // namespace signals_feature
