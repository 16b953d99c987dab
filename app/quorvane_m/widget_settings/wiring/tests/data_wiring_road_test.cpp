// Instruments wired to their data through the running app's live data hub,
// the real bridge, plug-in and simulated bench on its manual clock: what each
// kind subscribes, the FFT block on the local root device, a spectrum
// signal's producer taken over, and a block whose input port refuses.
// Each test runs in a process of its own.

#include "quorvane/fft/fft_widget.h"
#include "quorvane/meters/meter_records.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder/recorder_repository.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane_m/connection/testing/connected_bench.h"
#include "quorvane_m/signals/testing/app_road.h"
#include "quorvane_m/widget_settings/instrument_data_wiring.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace instruments;
using widget_settings::sendControllerAndSubscribe;

// Connects in its constructor and keeps the outcome in a flag, because a fatal gtest assertion
// cannot be used in a constructor. The fixtures check the flag in SetUp.
struct Road : signals_feature::testing::AppRoad
{
    bool connected = false;

    explicit Road(const QString& connectionString = signals_feature::testing::kQuenby)
    {
        connected = connect(connectionString);
    }

    connection::OpenDAQDeviceRepository& devices() { return connection->devices(); }

    // Lets a test body, which is no coroutine, take the result of a task as a plain value.
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return connection::testing::ConnectedBench::run(std::move(task));
    }
    // Asks the device afresh on each call, so tests can poll it to see a block come or go.
    std::vector<QString> rootBlocks()
    {
        std::vector<QString> ids;
        const auto structure = run(daq().getDeviceChannelsAndFunctionBlocks(
            connection::OpenDAQDeviceRepository::kRootDeviceId));
        for (const auto& [id, name] : structure.functionBlocks)
            ids.push_back(id);
        return ids;
    }
};

// What a controller received per signal id, by kind.
struct Delivered
{
    common::InstrumentDataController controller;
    // Keyed by signal id, with the latest kind replacing an earlier one. An id appears once real
    // data has arrived for it, so the tests wait on the keys.
    std::map<std::string, std::string> kinds;

    Delivered()
    {
        // The lambda captures this with the member controller as its context, so the connection
        // ends together with the object that it writes to.
        QObject::connect(&controller, &common::InstrumentDataController::delivered, &controller,
                         [this](const common::InstrumentData& data) {
                             const auto* live = std::get_if<common::LiveData>(&data);
                             if (!live)
                                 return;
                             for (const auto& [id, value] : *live) {
                                 // Empty batches, pair lists without pairs and absent statistics
                                 // leave no entry. The statistic is tested for presence and not
                                 // for its number, so a reading of 0.0 still counts.
                                 if (std::holds_alternative<common::SignalBatch>(value) &&
                                     std::get<common::SignalBatch>(value).isNotEmpty())
                                     kinds[id] = "batch";
                                 else if (const auto* pairs = std::get_if<common::PairList>(&value);
                                          pairs && pairs->pairCount() > 0)
                                     kinds[id] = "pairs";
                                 else if (const auto* stat =
                                              std::get_if<std::optional<double>>(&value);
                                          stat && *stat)
                                     kinds[id] = "statistic";
                             }
                         });
    }
};

// Keeps order and duplicates, so comparing the result checks the order of the subscriptions too.
std::vector<std::string> idsOf(const std::vector<common::SignalInfo>& records)
{
    std::vector<std::string> ids;
    for (const auto& record : records)
        ids.push_back(record.id);
    return ids;
}

class DataWiringRoad : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can rely on a connected
    // bench.
    void SetUp() override { ASSERT_TRUE(road.connected); }
    Road road;
};

// Sets up a meter, a running and a paused recorder and a 2-D recorder on one hub, waits for their
// entries in the hub's records, then steps the bench until data arrives.
TEST_F(DataWiringRoad, EachKindGivesTheHubItsSubscriptionsAndGetsData)
{
    const auto ai0 = road.signal("/AI0/Sig/AI0");
    const auto ai1 = road.signal("/AI1/Sig/AI1");
    ASSERT_TRUE(ai0.used && ai1.used);
    auto& hub = road.hub();

    // A digital meter: its data type and window; a missing id is left out.
    MeterCommon common;
    common.id = "digital_meter_1";
    // The expected result below lists ai1 before ai0, as here, and lacks the missing id.
    common.signalIds = {"Dev/missing/Sig/x", ai1.id, ai0.id};
    common.dataType = common::DataType::max;
    DigitalMeter::Fields meterFields;
    // 200000 microseconds are 200 ms; the same number is expected in the hub's meter entry further
    // down.
    meterFields.displayWindowInMicroseconds = 200000;
    DigitalMeter meter(common, meterFields, {});
    Delivered meterData;
    EXPECT_EQ(idsOf(sendControllerAndSubscribe(meterData.controller, meter, road.catalogue(), hub)),
              (std::vector<std::string>{ai1.id, ai0.id}));

    // A recorder: recorder consumers; paused, nothing, but the catalogue is copied.
    Recorder::Fields recorderFields;
    recorderFields.id = "recorder_1";
    recorderFields.signalIds = {ai0.id};
    recorderFields.displayWindowInMicroseconds = 5000000;
    auto recorderRepository =
        std::make_shared<RecorderRepository>(5000000, std::vector<common::SignalInfo>{});
    Recorder recorder(recorderFields, recorderRepository, {}, {});
    Delivered recorderData;
    sendControllerAndSubscribe(recorderData.controller, recorder, road.catalogue(), hub);
    // Only the id differs from the running recorder's fields; signal and window stay the same, so
    // the pause accounts for the different outcome.
    recorderFields.id = "recorder_paused";
    auto pausedRepository =
        std::make_shared<RecorderRepository>(5000000, std::vector<common::SignalInfo>{});
    // Must be set before the subscribe call below, which is where the paused state takes effect.
    pausedRepository->isPaused = true;
    Recorder paused(recorderFields, pausedRepository, {}, {});
    Delivered pausedData;
    sendControllerAndSubscribe(pausedData.controller, paused, road.catalogue(), hub);
    EXPECT_EQ(pausedRepository->knownSignals.size(), road.catalogue().signalList().size());

    // A 2-D recorder through its repository: the block signal as an array consumer.
    auto recorder2DRepository = widget_settings::makeRecorder2DRepository(road.daq());
    Recorder2DWidget::Fields fields2D;
    fields2D.id = "recorder2d_1";
    fields2D.inputSignals =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{ai1.id});
    Recorder2DWidget recorder2D(fields2D, recorder2DRepository, {});
    Delivered data2D;
    sendControllerAndSubscribe(data2D.controller, recorder2D, road.catalogue(), hub);

    // The entries are polled because they need not be there when the subscribe calls return. The
    // record pointers are tested first, since the hub gives null for a signal it has no record of.
    // The 2-D recorder is looked for among the FFT widgets, the array consumers.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* record0 = hub.record(ai0.id);
            const auto* record1 = hub.record(ai1.id);
            return record0 && record1 && record0->meterListeners.contains("digital_meter_1") &&
                   record1->meterListeners.contains("digital_meter_1") &&
                   record0->liveRecorders.contains("recorder_1") &&
                   record1->fftWidgets.contains("recorder2d_1");
        },
        20000));
    EXPECT_EQ(hub.record(ai0.id)->meterListeners.at("digital_meter_1"),
              std::make_pair(common::DataType::max, std::int64_t{200000}));
    // Checked after the wait, when the running recorder's entry is known to be there; earlier it
    // could pass merely because nothing had arrived yet.
    EXPECT_FALSE(hub.record(ai0.id)->liveRecorders.contains("recorder_paused"));
    EXPECT_EQ(recorder2DRepository->functionBlockSignals.front().id, ai1.id);

    // The bench runs on a manual clock, so the loop has to step it for samples to flow. It ends
    // when both meter signals and the recorder have data or after 30 seconds, and the expectations
    // below then show what is missing.
    for (QDeadlineTimer deadline(30000);
         (meterData.kinds.size() < 2 || recorderData.kinds.empty()) && !deadline.hasExpired();)
        road.step();
    // Indexing yields an empty text for an id without data, so a missing delivery fails the
    // comparison and does not throw.
    EXPECT_EQ(meterData.kinds[ai0.id], "statistic");
    EXPECT_EQ(meterData.kinds[ai1.id], "statistic");
    EXPECT_EQ(recorderData.kinds[ai0.id], "batch");
    EXPECT_TRUE(pausedData.kinds.empty());
    // The hub belongs to the fixture and outlives the controllers, which are locals of this test,
    // so the widgets are taken out before those go.
    hub.removeWidget("digital_meter_1");
    hub.removeWidget("recorder_1");
    hub.removeWidget("recorder_paused");
    hub.removeWidget("recorder2d_1");
}

TEST_F(DataWiringRoad, AnEmptyCatalogueSubscribesNothing)
{
    // Held by value, so its id stays usable after the catalogue is cleared.
    const auto ai0 = road.signal("/AI0/Sig/AI0");
    road.catalogue().clearSignals();
    MeterCommon common;
    common.id = "digital_meter_2";
    common.signalIds = {ai0.id};
    DigitalMeter meter(common, {}, {});
    Delivered data;
    EXPECT_TRUE(
        sendControllerAndSubscribe(data.controller, meter, road.catalogue(), road.hub()).empty());
    // Runs the event loop for a moment, so that a subscription arriving late would still be seen
    // by the checks below.
    QTest::qWait(100);
    EXPECT_EQ(road.hub().record(ai0.id), nullptr);
    EXPECT_TRUE(road.hub().polledSignals().empty());
    road.hub().removeWidget("digital_meter_2");
}

// Follows one block through its life: created for ai0, guarded against a second setup, delivering
// a spectrum, re-wired to ai1 and removed on release.
TEST_F(DataWiringRoad, TheFftAddsItsBlockOnTheLocalDeviceAndRewiresIt)
{
    const auto ai0 = road.signal("/AI0/Sig/AI0");
    const auto ai1 = road.signal("/AI1/Sig/AI1");
    auto repository = widget_settings::makeFftWidgetRepository(road.daq(), road.devices());
    FFTWidget::Fields fields;
    fields.id = "fft_1";
    // Expected again below as the block's BlockSize property, in text form.
    fields.numberOfLines = 512;
    fields.inputSignals =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{ai0.id});
    FFTWidget fft(fields, repository, {});
    Delivered data;
    // The input's id is returned at once, while the block is still being set up; the checks up to
    // the wait below rely on that state.
    EXPECT_EQ(idsOf(sendControllerAndSubscribe(data.controller, fft, road.catalogue(), road.hub())),
              (std::vector<std::string>{ai0.id}));
    // A second call while the first sets the block up is refused at once.
    auto second = repository->addSignal(ai1, repository);
    // A ready task has run to its end without suspending, so the refusal did not wait for the
    // setup in progress.
    ASSERT_TRUE(second.isReady());
    EXPECT_FALSE(road.run(std::move(second)));
    // The refused call neither cleared the flag nor touched the input.
    EXPECT_TRUE(repository->isAddingSignal);
    EXPECT_EQ(repository->selectedSignals.front().id, ai0.id);
    auto third = repository->addSignal(ai1, repository);
    ASSERT_TRUE(third.isReady());
    EXPECT_FALSE(road.run(std::move(third)));

    // The block's signal list is empty until the setup has produced it, so it is tested before its
    // first element is read.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* record = repository->functionBlockSignals.empty()
                                     ? nullptr
                                     : road.hub().record(repository->functionBlockSignals[0].id);
            return record && record->fftWidgets.contains("fft_1");
        },
        30000));
    const std::string blockId = repository->functionBlockId;
    // The slash belongs to the prefix, so an id that merely starts with the same characters as the
    // root device does not pass.
    EXPECT_TRUE(
        blockId.starts_with(std::string(connection::OpenDAQDeviceRepository::kRootDeviceId) + "/"))
        << blockId;
    EXPECT_TRUE(repository->functionBlockAddedByApp);
    EXPECT_FALSE(repository->isAddingSignal);
    const common::SignalInfo spectrum = repository->functionBlockSignals.front();
    EXPECT_EQ(spectrum.dimensionCount, 1);
    // The spectrum's upper limit is the larger magnitude of the input range: a range of -10 to 5
    // gives 10.
    EXPECT_EQ(spectrum.max, std::max(std::abs(ai0.max), std::abs(ai0.min)));
    // The catalogue lists the block's spectrum after its debounced refresh, which runs on the
    // bench's clock and can come after the hub has the record.
    for (QDeadlineTimer deadline(30000);
         !road.catalogue().findSignal(spectrum.id) && !deadline.hasExpired();)
        road.step();
    EXPECT_NE(road.catalogue().findSignal(spectrum.id), nullptr);

    const auto block = road.run(road.daq().getComponent(QString::fromStdString(blockId)));
    EXPECT_EQ(block.name, "FFT_" + QString::fromStdString(ai0.name));
    const auto blockSize = std::find_if(block.properties.begin(), block.properties.end(),
                                        [](const auto& p) { return p.name == "BlockSize"; });
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(blockSize, block.properties.end());
    EXPECT_EQ(blockSize->value, "512");
    // Returns the first child found on any input port, skipping ports without one. An unwired
    // block gives an empty text, which fails the ends_with checks.
    const auto wiredTo = [&](const bridge::TreeNode& node) {
        for (const auto& port : node.inputPorts)
            for (const auto& child : port.children)
                return child.globalId.toStdString();
        return std::string();
    };
    EXPECT_TRUE(wiredTo(block).ends_with(ai0.id)) << wiredTo(block);

    // Steps the bench until the spectrum reaches the controller; it arrives as pairs, unlike the
    // recorder's batches.
    for (QDeadlineTimer deadline(30000);
         !data.kinds.contains(spectrum.id) && !deadline.hasExpired();)
        road.step();
    EXPECT_EQ(data.kinds[spectrum.id], "pairs");

    // Another scalar signal re-wires the same block.
    EXPECT_TRUE(road.run(repository->addSignal(ai1, repository)));
    // An unchanged id shows that the existing block was kept and no second one took its place.
    EXPECT_EQ(repository->functionBlockId, blockId);
    // The component is fetched again because the node held above is a snapshot from before the
    // re-wiring.
    EXPECT_TRUE(wiredTo(road.run(road.daq().getComponent(QString::fromStdString(blockId))))
                    .ends_with(ai1.id));
    // The same signal again: nothing to do.
    EXPECT_TRUE(road.run(repository->addSignal(ai1, repository)));

    // Its owner's release removes the block the app added.
    road.hub().removeWidget("fft_1");
    widget_settings::releaseFunctionBlock(*repository);
    // The release call hands back nothing to await, so the removal is observed by polling the root
    // device's blocks.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto blocks = road.rootBlocks();
            return std::find(blocks.begin(), blocks.end(), QString::fromStdString(blockId)) ==
                   blocks.end();
        },
        20000));
    EXPECT_TRUE(repository->functionBlockId.empty());
}

// The same fixture on another device, which offers the string signal and the ready-made spectrum
// used below.
class SpectrumDeviceRoad : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(road.connected); }
    Road road{"daq.nd://127.0.0.4:7421"};
};

TEST_F(SpectrumDeviceRoad, AStringSignalsRefusedPortRemovesTheBlockAgain)
{
    const auto message = road.signal("/Message0/Sig/Message0");
    // The state to return to: after the refusal the root device must list the same blocks again.
    const auto before = road.rootBlocks();
    auto repository = widget_settings::makeFftWidgetRepository(road.daq(), road.devices());
    // False tells the caller that the signal was not taken. The repository must then be back in
    // its idle state, with no block id and the adding flag cleared, since a flag left set would
    // refuse later calls.
    EXPECT_FALSE(road.run(repository->addSignal(message, repository)));
    EXPECT_TRUE(repository->functionBlockId.empty());
    EXPECT_FALSE(repository->functionBlockAddedByApp);
    EXPECT_FALSE(repository->isAddingSignal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return road.rootBlocks() == before; }, 20000));
}

TEST_F(SpectrumDeviceRoad, ASpectrumSignalsProducerIsTakenOverAndNeverRemoved)
{
    const auto spectrum = road.signal("/Spectrum0/Sig/Spectrum0");
    // One dimension marks a spectrum here, as with the FFT block's own output in the test above.
    // It is fatal because the rest of the test depends on it.
    ASSERT_EQ(spectrum.dimensionCount, 1);
    auto repository = widget_settings::makeFftWidgetRepository(road.daq(), road.devices());
    EXPECT_TRUE(road.run(repository->addSignal(spectrum, repository)));
    const std::string producer = repository->functionBlockId;
    EXPECT_TRUE(producer.ends_with("/Spectrum0")) << producer;
    // This flag separates a block the app created from one it found. It stays false here, and the
    // release below must leave such a block alone.
    EXPECT_FALSE(repository->functionBlockAddedByApp);
    ASSERT_EQ(repository->functionBlockSignals.size(), 1u);
    EXPECT_EQ(repository->functionBlockSignals.front().id, spectrum.id);

    widget_settings::releaseFunctionBlock(*repository);
    // Gives an unwanted removal time to happen; without the pause the check below could pass too
    // early.
    QTest::qWait(300);
    EXPECT_EQ(road.run(road.daq().getComponent(QString::fromStdString(producer))).globalId,
              QString::fromStdString(producer));
}

} // namespace
