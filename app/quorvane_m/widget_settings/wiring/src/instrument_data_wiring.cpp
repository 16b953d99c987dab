/*
 * Connects instruments to the live data hub and sets up, rewires or releases the function block
 * behind an FFT instrument. An instrument's ids are looked up in the catalogue and the used ones
 * subscribed: recorders and plain instruments directly, FFT and 2-D recorder through their
 * repository's addSignal callback, which the make functions bind to the routines here. That
 * callback fills the instrument's repository with input, output signal and block id, and the
 * subscribing coroutine then reads the output signal from it. The functionBlockAddedByApp flag
 * records ownership and decides whether a block may be removed. Much of this runs detached, so the
 * repositories passed by reference must outlive the work started on them.
 */
#include "quorvane_m/widget_settings/instrument_data_wiring.h"

#include "quorvane/button/function_repository.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder/recorder_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/property_values/property_value_repository.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/bridge/signal_color_palette.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace widget_settings {

namespace {

using instruments::ControlWidgetType;

QString dataText(const std::string& text)
{
    return QString::fromStdString(text);
}

std::vector<std::string> idsOf(const std::vector<common::SignalInfo>& records)
{
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const auto& record : records)
        ids.push_back(record.id);
    return ids;
}

// Polls the ids for the instrument and subscribes each; the ids it polled
// before and no longer does are unsubscribed.
void subscribeAll(signals_feature::SignalDataRepository& hub, const std::string& instrumentId,
                  const std::vector<std::string>& ids, common::DataType dataType,
                  std::int64_t window)
{
    // Called even when `ids` is empty: nothing is subscribed then, but ids left over from an
    // earlier list can still come back and be unsubscribed.
    const auto dropped = hub.addWidgetSignals(ids, instrumentId);
    for (const auto& id : dropped)
        shell::fireAndForget(hub.unsubscribeFromSignal(id, instrumentId));
    for (const auto& id : ids)
        shell::fireAndForget(hub.subscribeToSignal(id, instrumentId, dataType, window));
}

// The spectrum of a block: polled as an array signal, window 0.
void subscribeSpectrum(signals_feature::SignalDataRepository& hub, const std::string& instrumentId,
                       const std::string& signalId)
{
    const auto dropped = hub.addWidgetSignals({signalId}, instrumentId);
    shell::fireAndForget(hub.subscribeToSignal(signalId, instrumentId, common::DataType::fft, 0));
    for (const auto& id : dropped)
        shell::fireAndForget(hub.unsubscribeFromSignal(id, instrumentId));
}

// Runs detached from the caller, so the instrument's data comes in by value and the shared pointer
// keeps the instrument's repository alive across the await. A refused set-up ends here without a
// subscription.
QCoro::Task<> subscribeFft(std::shared_ptr<instruments::FftWidgetRepository> repository,
                           common::SignalInfo input, std::string instrumentId,
                           std::int64_t numberOfLines,
                           signals_feature::SignalsRepository& signalsRepository,
                           signals_feature::SignalDataRepository& hub)
{
    if (!repository->addSignal)
        co_return;
    const bool added = co_await repository->addSignal(std::move(input), repository);
    if (!added || repository->selectedSignals.empty())
        co_return;
    // The set-up inside addSignal writes the number the repository holds at that time; the
    // instrument's own number is handed over afterwards, when the block is known.
    repository->setNumberOfLines(numberOfLines);
    if (repository->functionBlockSignals.empty())
        co_return;
    const common::SignalInfo spectrum = repository->functionBlockSignals.front();
    // The spectrum of a newly added block may not be in the catalogue yet, and lookups by id would
    // miss it. The check prevents a second record when the chosen signal was itself a spectrum
    // from the catalogue.
    if (!signalsRepository.findSignal(spectrum.id))
        signalsRepository.addAllSignals({spectrum});
    subscribeSpectrum(hub, instrumentId, spectrum.id);
}

// No record is added to the catalogue here, unlike for an FFT: addSignalRecorder2D puts the input
// itself into functionBlockSignals, and that input came from the catalogue.
QCoro::Task<> subscribeRecorder2D(std::shared_ptr<instruments::Recorder2DRepository> repository,
                                  common::SignalInfo input, std::string instrumentId,
                                  signals_feature::SignalDataRepository& hub)
{
    if (!repository->addSignal)
        co_return;
    const bool added = co_await repository->addSignal(std::move(input), repository);
    if (!added || repository->selectedSignals.empty() || repository->functionBlockSignals.empty())
        co_return;
    subscribeSpectrum(hub, instrumentId, repository->functionBlockSignals.front().id);
}

// The first output signal of a block: the first child of its first folder.
const bridge::TreeNode& firstOutputSignal(const bridge::TreeNode& block)
{
    // Later folders are not searched, even if the first is empty. The reference returned below
    // points into `block`, so the caller must keep that node while using it.
    if (block.children.empty() || block.children.front().children.empty())
        throw std::runtime_error("Function block " + block.globalId.toStdString() +
                                 " has no output signal");
    return block.children.front().children.front();
}

// Removes a block the app added and could not wire.
QCoro::Task<> dropUnwiredBlock(instruments::FftWidgetRepository& repository,
                               connection::OpenDAQRepository& daq)
{
    // The id is taken out before the removal starts, so the repository does not go on naming a
    // block that is being removed. The removal itself is detached, and this task ends without
    // waiting for it.
    const std::string blockId = std::exchange(repository.functionBlockId, std::string());
    repository.functionBlockAddedByApp = false;
    if (!blockId.empty())
        removeFunctionBlock(blockId, daq);
    co_return;
}

} // namespace

namespace detail {

// Clears the busy flag when the call that set it ends, however it ends.
class BusyClaim
{
public:
    // Sets the flag without testing it, so the caller has to check isAddingSignal first; two
    // claims at once would let the first to end clear the flag for both.
    explicit BusyClaim(std::shared_ptr<instruments::FftWidgetRepository> repository)
        : m_repository(std::move(repository))
    {
        m_repository->isAddingSignal = true;
    }
    ~BusyClaim() { m_repository->isAddingSignal = false; }
    // A copy would clear the flag in its own destructor while the original call was still running.
    BusyClaim(const BusyClaim&) = delete;
    BusyClaim& operator=(const BusyClaim&) = delete;

private:
    // Shared ownership keeps the repository alive until the destructor has written the flag.
    std::shared_ptr<instruments::FftWidgetRepository> m_repository;
};

std::string withoutRootSegment(const std::string& globalId)
{
    // "/root/Dev/A1" → "Dev/A1"
    std::size_t cut = 0;
    // For "/root/Dev/A1" the first pass sets cut to 1, behind the leading slash, and the second to
    // 6, behind "/root/". An id with fewer than two slashes gives an empty text.
    for (int segment = 0; segment < 2; ++segment) {
        const auto slash = globalId.find('/', cut);
        if (slash == std::string::npos)
            return {};
        cut = slash + 1;
    }
    return globalId.substr(cut);
}

// Device "/root/Dev" and signal "Dev/FB/Sig/Out" give "/root/Dev/FB": the device id contributes
// "root", the signal id its first two of four segments.
std::string spectrumProducerId(const std::string& deviceId, const std::string& signalId)
{
    const QStringList deviceSegments = dataText(deviceId).split(QLatin1Char('/'));
    // The root is read from index 1, behind the empty segment made by the leading slash, so at
    // least two segments are needed.
    if (deviceSegments.size() < 2)
        throw std::runtime_error("The current device has no root segment: " + deviceId);
    QStringList signalSegments = dataText(signalId).split(QLatin1Char('/'));
    // The clamp matters for a one-segment id: 1 - 2 is -1, which mid() takes as "everything up to
    // the end", so the signal's own segment would stay in the producer's path.
    signalSegments = signalSegments.mid(0, std::max<qsizetype>(0, signalSegments.size() - 2));
    return ("/" + deviceSegments[1] + "/" + signalSegments.join(QLatin1Char('/'))).toStdString();
}

common::SignalInfo spectrumSignalInfo(const std::string& id, const std::string& name,
                                      const common::SignalInfo& input, std::mt19937_64& generator)
{
    common::SignalInfo spectrum;
    spectrum.id = id;
    spectrum.name = name;
    spectrum.min = 0;
    // A magnitude has no sign, so the range starts at 0 and ends at the larger absolute limit: an
    // input from -10 to 5 gives 0 to 10.
    spectrum.max = std::max(std::abs(input.max), std::abs(input.min));
    // Both bounds are inclusive, so the palette needs at least 100 entries.
    std::uniform_int_distribution<std::size_t> pick(0, 99);
    spectrum.color = bridge::signalColorPalette[pick(generator)];
    spectrum.active = true;
    spectrum.used = true;
    spectrum.changed = false;
    spectrum.isSystemMonitor = false;
    spectrum.isStored = false;
    // This is the mark by which addSignal recognises a spectrum when such a record is later chosen
    // as input.
    spectrum.dimensionCount = 1;
    spectrum.unit = input.unit;
    // The record keeps the input's data type; subscribeSpectrum names the FFT type itself when it
    // subscribes.
    spectrum.dataType = input.dataType;
    spectrum.measurement = input.measurement;
    spectrum.delta = input.delta;
    spectrum.tags = input.tags;
    spectrum.localId = input.localId;
    spectrum.status = input.status;
    spectrum.statusMessage = input.statusMessage;
    spectrum.deviceLabel = input.deviceLabel;
    return spectrum;
}

} // namespace detail

std::vector<common::SignalInfo>
sendControllerAndSubscribe(common::InstrumentDataController& controller,
                           const instruments::ControlWidget& instrument,
                           signals_feature::SignalsRepository& signalsRepository,
                           signals_feature::SignalDataRepository& hub)
{
    const std::string& instrumentId = instrument.id();
    // Registration precedes the subscriptions, so the hub has the controller before they start,
    // and it takes place even if the catalogue is empty. A bare address is passed, which transfers
    // no ownership.
    hub.sendController(instrumentId, &controller);
    // Works on its own copy, because the FFT subscription started below can add a record to the
    // repository's list.
    const std::vector<common::SignalInfo> catalogue = signalsRepository.signalList();
    if (catalogue.empty())
        return {};

    const auto* fft = dynamic_cast<const instruments::FFTWidget*>(&instrument);
    const auto* recorder2D = dynamic_cast<const instruments::Recorder2DWidget*>(&instrument);
    // FFT and 2-D recorder name their sources in inputSignals(); signalIds() is read for the other
    // kinds.
    const std::vector<std::string>& ids = fft          ? fft->inputSignals()
                                          : recorder2D ? recorder2D->inputSignals()
                                                       : instrument.signalIds();
    std::vector<common::SignalInfo> used;
    std::vector<common::SignalInfo> idle;
    for (const auto& id : ids) {
        // Both lists keep the order of the instrument's ids. With A, B and C where B is not in
        // use, A and C are subscribed and the result is A, C, B.
        const auto entry = std::find_if(catalogue.begin(), catalogue.end(),
                                        [&](const auto& info) { return info.id == id; });
        if (entry == catalogue.end())
            continue;
        (entry->used ? used : idle).push_back(*entry);
    }

    if (fft) {
        // An FFT analyses one signal, so the first used one is taken and further ones are only
        // returned to the caller.
        if (!used.empty() && fft->fftWidgetRepository())
            shell::fireAndForget(subscribeFft(fft->fftWidgetRepository(), used.front(),
                                              instrumentId, fft->fields().numberOfLines,
                                              signalsRepository, hub));
    } else if (const auto* recorder = dynamic_cast<const instruments::Recorder*>(&instrument)) {
        const auto& repository = recorder->recorderRepository();
        // A paused recorder gets no subscription, but its known signals are still refreshed below.
        // A recorder without a repository counts as running.
        if (!repository || !repository->isPaused)
            subscribeAll(hub, instrumentId, idsOf(used), common::DataType::recorder,
                         instrument.displayWindowInMicroseconds());
        if (repository)
            repository->knownSignals = catalogue;
    } else if (recorder2D) {
        if (!used.empty() && recorder2D->recorder2DRepository())
            shell::fireAndForget(subscribeRecorder2D(recorder2D->recorder2DRepository(),
                                                     used.front(), instrumentId, hub));
    } else {
        subscribeAll(hub, instrumentId, idsOf(used), instrument.dataType(),
                     instrument.displayWindowInMicroseconds());
    }

    // The idle records join after the subscriptions have been started from `used`, so they are
    // returned without being subscribed.
    used.insert(used.end(), idle.begin(), idle.end());
    return used;
}

void sendControllerAndSubscribe(std::shared_ptr<instruments::GeneralPropertyEventChannel> channel,
                                const instruments::GeneralPropertyWidget& instrument,
                                property_values::PropertyValueRepository& propertyValues)
{
    shell::fireAndForget(
        propertyValues.register_(instrument.id(), instrument.binding(), std::move(channel)));
}

void sendControllerAndSubscribe(std::shared_ptr<instruments::ButtonStateChannel> channel,
                                const instruments::ButtonWidget& instrument,
                                instruments::FunctionRepository& functions)
{
    functions.sendController(instrument.id(), std::move(channel));
}

// Four outcomes are tried in order: already attached, a spectrum whose producer is taken over, an
// existing block rewired to a new input, and a new block. Exceptions from the device calls pass to
// the caller, except where a new block's port is connected and inside setProperty.
QCoro::Task<bool> addSignal(common::SignalInfo signal,
                            std::shared_ptr<instruments::FftWidgetRepository> repository,
                            connection::OpenDAQRepository& daq,
                            connection::OpenDAQDeviceRepository& devices)
{
    auto& fft = *repository;
    // The same input is done only if an output signal is recorded too; after a set-up that failed
    // before that point, choosing the signal again starts a new attempt.
    if (!fft.selectedSignals.empty() && fft.selectedSignals.front().id == signal.id &&
        !fft.functionBlockSignals.empty())
        co_return true;
    const bool spectrum = signal.dimensionCount == 1;
    // A spectrum needs no further analysis, so it does not rewire the block even if one is
    // recorded.
    const bool rewire = !spectrum && !fft.functionBlockSignals.empty();
    // A call refused as busy leaves the input alone: the running call names
    // and describes its block after it.
    if (!rewire && fft.isAddingSignal)
        co_return false;
    fft.selectedSignals = {signal};

    if (spectrum) {
        detail::BusyClaim busy(repository);
        // Only a block the app added goes; a producer belongs to its device.
        if (fft.functionBlockAddedByApp)
            removeFunctionBlock(fft.functionBlockId, daq);
        // The chosen signal is itself what gets displayed. The old id is cleared before the await,
        // so no stale block is named while the producer is being read, and the ownership flag goes
        // down so that a later release leaves the producer alone.
        fft.functionBlockSignals = {signal};
        fft.functionBlockId.clear();
        fft.functionBlockAddedByApp = false;
        const auto device = devices.device();
        if (!device || !device->id)
            throw std::runtime_error("No current device to read the spectrum's producer from");
        const std::string producerId =
            detail::spectrumProducerId(device->id->toStdString(), signal.id);
        const bridge::TreeNode producer = co_await daq.getComponent(dataText(producerId));
        fft.functionBlockId = producer.globalId.toStdString();
        co_await setProperty(fft.functionBlockId, fft.numberOfLines(), daq);
        co_return true;
    }

    if (rewire) {
        // The block and its spectrum record stay as they are, so the output id does not change;
        // only input port 0 is disconnected and given the new signal. The id is copied because the
        // repository's own may change during the awaits.
        const std::string blockId = fft.functionBlockId;
        co_await daq.removeInputPort(0, dataText(blockId));
        co_await daq.assignInputPort(0, dataText(blockId), dataText(signal.id));
        co_await setProperty(blockId, fft.numberOfLines(), daq);
        co_return true;
    }

    // Held until the coroutine ends, so a second call that needs a new block during these awaits
    // is turned away instead of adding another.
    detail::BusyClaim busy(repository);
    const QString rootParent;
    const QString added = co_await daq.addFunctionBlock(rootParent, kFftFunctionBlockType);
    if (!added.isEmpty()) {
        // Ownership is recorded before the wiring, so a release during the following awaits
        // already knows that this block has to be removed.
        fft.functionBlockId = added.toStdString();
        fft.functionBlockAddedByApp = true;
    }
    bool wired = false;
    // C++ allows no co_await inside a catch handler, so an exception is reduced to `wired` being
    // false and the clean-up is awaited after the handler. A refused connection takes the same way
    // out.
    try {
        wired = co_await daq.assignInputPort(0, dataText(fft.functionBlockId), dataText(signal.id));
    } catch (...) {
        qDebug().noquote() << "Error assigning input port";
        wired = false;
    }
    if (!wired) {
        co_await dropUnwiredBlock(fft, daq);
        co_return false;
    }
    const bridge::TreeNode block = co_await daq.getComponent(dataText(fft.functionBlockId));
    // Refers into `block`, which stays in the coroutine's frame until the end.
    const bridge::TreeNode& output = firstOutputSignal(block);
    const common::SignalInfo& input = fft.selectedSignals.front();
    // The clock is a sufficient seed, since the generator does nothing but choose the curve's
    // colour.
    std::mt19937_64 generator(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count()));
    // The list was empty on entry to this path, so the new record becomes its front, which
    // subscribeFft reads. The root is cut from the id, "/root/Dev/A1" becoming "Dev/A1", the form
    // spectrumProducerId expects of a signal id.
    fft.functionBlockSignals.push_back(
        detail::spectrumSignalInfo(detail::withoutRootSegment(output.globalId.toStdString()),
                                   output.name.toStdString(), input, generator));
    const QStringList allSignals;
    co_await daq.getSignals(allSignals);
    // The block is named after its input: "Voltage" gives "FFT_Voltage".
    co_await daq.setAttribute(dataText(fft.functionBlockId), QStringLiteral("name"),
                              dataText("FFT_" + fft.selectedSignals.front().name));
    // Errors are caught inside setProperty, so a block size that cannot be written does not turn
    // the finished set-up into a failure.
    co_await setProperty(fft.functionBlockId, fft.numberOfLines(), daq);
    co_return true;
}

QCoro::Task<bool> addSignalRecorder2D(common::SignalInfo signal,
                                      std::shared_ptr<instruments::Recorder2DRepository> repository)
{
    auto& recorder = *repository;
    if (!recorder.selectedSignals.empty() && recorder.selectedSignals.front().id == signal.id &&
        !recorder.functionBlockSignals.empty())
        co_return true;
    // No block is involved: the input doubles as the output, where subscribeRecorder2D looks for
    // the id to subscribe. The function is a coroutine without an await merely to fit the
    // repository's callback.
    recorder.selectedSignals = {signal};
    recorder.functionBlockSignals = {signal};
    co_return true;
}

// Takes the id by value because the call may run detached and outlast the caller's string. Since
// its errors end here, callers can await it as a last step.
QCoro::Task<> setProperty(std::string functionBlockId, std::int64_t numberOfLines,
                          connection::OpenDAQRepository& repository)
{
    try {
        co_await repository.setProperty(dataText(functionBlockId), kFftBlockSizeProperty,
                                        QString::number(numberOfLines));
    } catch (...) {
        qDebug().noquote() << "Error setting fft number of lines for FB: " +
                                  dataText(functionBlockId) +
                                  " => number of lines: " + QString::number(numberOfLines) + "\n" +
                                  dataText(common::describeException(std::current_exception()));
    }
}

void removeFunctionBlock(const std::string& functionBlockId,
                         connection::OpenDAQRepository& repository)
{
    if (functionBlockId.empty())
        return;
    // The lambda captures nothing and gets id and repository as parameters, because parameters are
    // kept in the coroutine's frame while captures would die with the temporary lambda at the end
    // of this statement. The error handler holds its own copy of the id.
    common::runDetached(
        [](std::string blockId, connection::OpenDAQRepository& repository) -> QCoro::Task<> {
            const QString rootParent;
            co_await repository.removeFunctionBlock(rootParent, dataText(blockId));
        }(functionBlockId, repository),
        [functionBlockId](const std::exception_ptr& error) {
            qDebug().noquote() << "Error removing function block: " + dataText(functionBlockId) +
                                      "\n" + dataText(common::describeException(error));
        });
}

void releaseFunctionBlock(instruments::FftWidgetRepository& repository)
{
    // Id and flag are reset before the callback is called, so a second release finds an empty id
    // and removes nothing.
    const std::string blockId = std::exchange(repository.functionBlockId, std::string());
    const bool added = std::exchange(repository.functionBlockAddedByApp, false);
    if (added && !blockId.empty() && repository.removeFunctionBlock)
        repository.removeFunctionBlock(blockId);
}

std::shared_ptr<instruments::FftWidgetRepository>
makeFftWidgetRepository(connection::OpenDAQRepository& repository,
                        connection::OpenDAQDeviceRepository& devices)
{
    // Both repositories are captured by reference and must outlive the object returned. The FFT
    // repository comes in as an argument of the callback; capturing its shared pointer instead
    // would make it own itself and keep it from being freed.
    return std::make_shared<instruments::FftWidgetRepository>(
        [&repository, &devices](common::SignalInfo signal,
                                std::shared_ptr<instruments::FftWidgetRepository> fft) {
            return addSignal(std::move(signal), std::move(fft), repository, devices);
        },
        [&repository](const std::string& blockId) { removeFunctionBlock(blockId, repository); },
        [&repository](const std::string& blockId, std::int64_t numberOfLines) {
            shell::fireAndForget(setProperty(blockId, numberOfLines, repository));
        });
}

std::shared_ptr<instruments::Recorder2DRepository>
makeRecorder2DRepository(connection::OpenDAQRepository& repository)
{
    return std::make_shared<instruments::Recorder2DRepository>(
        [](common::SignalInfo signal, std::shared_ptr<instruments::Recorder2DRepository> recorder) {
            return addSignalRecorder2D(std::move(signal), std::move(recorder));
        },
        [&repository](const std::string& blockId) { removeFunctionBlock(blockId, repository); });
}

std::function<void(const std::string& signalId)>
checkExistenceFor(signals_feature::SignalsBloc& bloc)
{
    // The returned function may outlive the bloc; the guard is null then and the request is
    // dropped.
    QPointer<signals_feature::SignalsBloc> guard(&bloc);
    return [guard](const std::string& signalId) {
        if (guard)
            guard->add(signals_feature::CheckSignalExistenceEvent{signalId});
    };
}

} // namespace widget_settings
