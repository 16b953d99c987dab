/*
 * Tests the system monitor from its pure functions up to its widgets: colour thresholds, matching
 * of answers to selected signals, JSON forms, polling, storage, the row and the selection page.
 * The fixture's cubit gets its values and storing status from two coroutines that read fixture
 * members, so a test sets the answer, advances a manual clock by a second and drains the event
 * loop before it checks. The tests watch the emitted states by name and count the fetches. A
 * second manual clock can hold storing answers back, to test requests that overlap.
 */
#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/connection/system_status_row.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/system_monitor/centered_flow_layout.h"
#include "quorvane_m/system_monitor/monitor_row.h"
#include "quorvane_m/system_monitor/system_monitor_row_cubit.h"
#include "quorvane_m/system_monitor/system_monitor_selection_page.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace system_monitor;
using bridge::LatestSignalValue;
using bridge::StoringStatus;

// An empty unit becomes nullopt, not an empty string, which matters where whole values are
// compared.
LatestSignalValue number(double value, QString unit = {})
{
    return {unit.isEmpty() ? std::nullopt : std::optional<QString>(unit), QVariant(value),
            bridge::LatestSignalValueType::floating};
}

common::SignalInfo monitorSignal(std::string id, std::string name)
{
    common::SignalInfo signal;
    signal.id = std::move(id);
    signal.name = std::move(name);
    signal.isSystemMonitor = true;
    signal.used = true;
    signal.active = true;
    return signal;
}

// An empty total means that none is passed, which is a different case from a total of 0. For red,
// true expects red and false expects white.
struct ThresholdCase
{
    const char* what;
    QString signalId;
    double value;
    std::optional<double> total;
    // Nothing: the item is not shown.
    std::optional<bool> red;
};

// A value may be red, white or without any colour, and the table covers all three. The text value
// after the loop shows that a matching id with a value that is no number gives white, not an empty
// result.
TEST(SystemMonitorThresholds, TheTableDecidesTheColourOfEveryValue)
{
    // With a total, memory is judged by its share: 7.5 / 8 = 0.9375 is red for used, and 0.5 is
    // white for free. The limits differ in kind: used at exactly 0.9 is still white, while free at
    // exactly 0.1 is already red. Dividing by 8 only shifts the exponent, so 7.2 / 8 and 0.8 / 8
    // hit these limits without rounding error. Without a usable total the value itself is
    // compared, so 0.95 is red and 0.5 white.
    const std::vector<ThresholdCase> cases{
        {"memory used 7.5 of 8", "Dev/S/sm/MemUsed", 7.5, 8.0, true},
        {"memory used exactly 90 %", "Dev/S/sm/MemUsed", 7.2, 8.0, false},
        {"memory free 0.8 of 8 (boundary counts)", "Dev/S/sm/MemFree", 0.8, 8.0, true},
        {"memory free 4 of 8", "Dev/S/sm/MemoryFree", 4.0, 8.0, false},
        {"memory used without a total is unscaled", "Dev/S/sm/MemoryUsed", 0.95, std::nullopt,
         true},
        {"memory used with a total of 0 is unscaled", "Dev/S/sm/MemUsed", 0.5, 0.0, false},
        {"memory total is always white", "Dev/S/sm/MemTotal", 1e12, std::nullopt, false},
        {"CPU 90.0", "Dev/S/sm/CPU1", 90.0, std::nullopt, false},
        {"CPU 90.5", "Dev/S/sm/CPU1", 90.5, std::nullopt, true},
        {"CPU_3", "Dev/S/sm/CPU_3", 95.0, std::nullopt, true},
        {"CPU3", "Dev/S/sm/CPU3", 95.0, std::nullopt, true},
        {"CPU_AVE", "Dev/S/sm/CPU_AVE", 91.0, std::nullopt, true},
        {"CPUAve", "Dev/S/sm/CPUAve", 10.0, std::nullopt, false},
        {"temperature matches no pattern", "Dev/S/sm/Temperature", 99.0, std::nullopt,
         std::nullopt},
        {"the patterns are case-sensitive", "Dev/S/sm/cpu1", 99.0, std::nullopt, std::nullopt},
        {"NaN is never red", "Dev/S/sm/CPU1", std::nan(""), std::nullopt, false},
    };
    for (const ThresholdCase& c : cases) {
        std::optional<LatestSignalValue> total;
        if (c.total)
            total = number(*c.total);
        const auto color = monitorValueColor(number(c.value), total, c.signalId);
        // Has to be an ASSERT: once both sides agree on having a value, c.red can be dereferenced
        // below whenever color is set.
        ASSERT_EQ(color.has_value(), c.red.has_value()) << c.what;
        if (color) {
            EXPECT_EQ(*color, *c.red ? ui_kit::colors::red : ui_kit::colors::white) << c.what;
        }
    }
    const LatestSignalValue text{std::nullopt, QVariant(QString("high")),
                                 bridge::LatestSignalValueType::string};
    EXPECT_EQ(monitorValueColor(text, std::nullopt, "Dev/S/sm/CPU1"), ui_kit::colors::white);
}

TEST(SystemMonitorThresholds, StoringColoursFollowTheStatus)
{
    EXPECT_EQ(storingStatusColor(StoringStatus::notStoring), ui_kit::colors::red);
    EXPECT_EQ(storingStatusColor(StoringStatus::continuous), ui_kit::colors::green);
    EXPECT_EQ(storingStatusColor(StoringStatus::writingToFile), ui_kit::colors::green);
    EXPECT_EQ(storingStatusColor(StoringStatus::waitingForTrigger), QColor::fromRgba(0xFFFFEB3B));
    EXPECT_EQ(storingStatusColor(StoringStatus::available), ui_kit::colors::white);
}

// "Dev/S/sm/CPU1" is the beginning of "Dev/S/sm/CPU10", so a loose match could give CPU 1 the
// value 10.0 or the name "CPU 10". The answer's keys carry "/root/" before the id, so plain
// equality of key and id would not find them either.
TEST(SystemMonitorEntries, CpuOneAndCpuTenKeepTheirOwnValuesAndNames)
{
    const std::vector<common::SignalInfo> catalogue{
        monitorSignal("Dev/S/sm/CPU10", "CPU 10"), monitorSignal("Dev/S/sm/CPU1", "CPU 1"),
        monitorSignal("Dev/S/sm/MemTotal", "Total"), monitorSignal("Dev/S/sm/MemUsed", "Used")};
    bridge::LatestSignalValueMap answer;
    // Keys in the answer's order: CPU10 sorts before CPU1's own key would if
    // matched by "contains".
    answer.insert("/root/Dev/S/sm/CPU10", number(10.0, "%"));
    answer.insert("/root/Dev/S/sm/CPU1", number(1.0, "%"));
    answer.insert("/root/Dev/S/sm/MemTotal", number(8.0, "GB"));
    answer.insert("/root/Dev/S/sm/MemUsed", number(2.0, "GB"));
    // The entries follow the order of the selected ids, not that of the answer or the catalogue.
    // Absent has no value in the answer, yet it keeps its place as a monostate, which makes four
    // entries.
    const auto entries = valueEntriesOf(
        answer, {"Dev/S/sm/CPU1", "Dev/S/sm/CPU10", "Dev/S/sm/MemUsed", "Dev/S/sm/Absent"},
        catalogue);
    ASSERT_EQ(entries.size(), 4u);
    const auto& cpu1 = std::get<MonitorValueEntry>(entries[0]);
    EXPECT_EQ(cpu1.name, "CPU 1");
    EXPECT_EQ(cpu1.value, number(1.0, "%"));
    EXPECT_FALSE(cpu1.total);
    const auto& cpu10 = std::get<MonitorValueEntry>(entries[1]);
    EXPECT_EQ(cpu10.name, "CPU 10");
    EXPECT_EQ(cpu10.value, number(10.0, "%"));
    // MemTotal is not selected, but its 8.0 GB is still attached to the used memory; the CPU entry
    // above gets no total.
    const auto& used = std::get<MonitorValueEntry>(entries[2]);
    ASSERT_TRUE(used.total);
    EXPECT_EQ(*used.total, number(8.0, "GB"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(entries[3]));

    // A selected id without a catalogue signal is left out.
    EXPECT_TRUE(valueEntriesOf(answer, {"Dev/S/sm/CPU1"}, {}).empty());
}

// Lists must keep their order, hence "b" before "a". The text is compared as a whole, so a renamed
// or moved key fails the test even if reading it back would still work.
TEST(SystemStatusRowJson, RoundTripsAndReadsBothNameForms)
{
    connection::SystemStatusRow row;
    row.initialized = true;
    row.signalIdList = {"b", "a"};
    row.devicePropertyList = {"p"};
    row.computedPropertyList = {connection::ComputedProperties::storeOn,
                                connection::ComputedProperties::storingStatus};
    row.customSignalNames["a"] = "Alpha";
    row.storingIdList = {"s"};
    const common::Json json = row.toJson();
    EXPECT_EQ(common::writeJson(json),
              R"({"signalIdList":["b","a"],"initialized":true,"customSignalNames":{"a":"Alpha"},)"
              R"("computedPropertyList":["storeOn","storingStatus"],"devicePropertyList":["p"],)"
              R"("storingIdList":["s"]})");
    // Goes through the written text and not just the Json object, so writing and parsing are both
    // part of the round trip.
    EXPECT_EQ(connection::SystemStatusRow::fromJson(common::parseJson(common::writeJson(json))),
              row);

    using connection::ComputedProperties;
    using connection::getComputedPropertiesFromString;
    EXPECT_EQ(getComputedPropertiesFromString("storeOn"), ComputedProperties::storeOn);
    EXPECT_EQ(getComputedPropertiesFromString("ComputedProperties.storeOn"),
              ComputedProperties::storeOn);
    // The match is case-sensitive, and a name that is not known gives unknown instead of an
    // exception.
    EXPECT_EQ(getComputedPropertiesFromString("StoreOn"), ComputedProperties::unknown);

    // A row without the property and storing lists reads as one with empty lists. A key that is
    // present with the wrong type, such as 3 for a list, throws.
    const auto legacy = connection::SystemStatusRow::fromJson(common::parseJson(
        R"({"signalIdList": [], "initialized": false, "customSignalNames": {}})"));
    EXPECT_EQ(legacy, connection::SystemStatusRow{});
    EXPECT_THROW(connection::SystemStatusRow::fromJson(common::parseJson(R"({"signalIdList":3})")),
                 common::JsonError);
}

// The cubit's two fetch coroutines capture this fixture, so assigning m_values or m_storing
// changes the next answer. A cubit must not outlive the fixture; the tests keep theirs in a local
// variable.
class SystemMonitorCubitTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    SystemMonitorCubitTest()
    {
        m_catalogue.addAllSignals(
            {monitorSignal("Dev/S/sm/CPU1", "CPU 1"), monitorSignal("Dev/S/sm/MemTotal", "Total")});
    }

    std::unique_ptr<SystemMonitorRowCubit> makeCubit()
    {
        return std::make_unique<SystemMonitorRowCubit>(
            [this](QStringList selected,
                   QStringList all) -> QCoro::Task<std::optional<bridge::LatestSignalValueMap>> {
                // Counted when the fetch starts, before any wait, so a test can see a request that
                // has not been answered yet.
                ++m_valueFetches;
                m_lastAll = all;
                Q_UNUSED(selected);
                // A copy: g++ 12 moves a member named in co_return.
                std::optional<bridge::LatestSignalValueMap> answer = m_values;
                co_return answer;
            },
            [this]() -> QCoro::Task<bridge::SystemStoringStatus> {
                ++m_storingFetches;
                // Waits on m_gate and not on m_clock, so releasing a held answer does not also set
                // off a polling tick.
                if (m_holdStoring) {
                    const std::chrono::seconds pause(1);
                    co_await m_gate.sleep(pause);
                }
                bridge::SystemStoringStatus answer = m_storing;
                co_return answer;
            },
            m_storage, m_catalogue, m_clock);
    }

    // The names are looked up by the variant's index, so their order must match the order of the
    // state's alternatives.
    static QString stateName(const SystemMonitorRowState& state)
    {
        static const char* names[] = {"initial", "adding", "data", "storing", "add", "remove"};
        return names[state.index()];
    }

    // The order of these members matters: the store takes its path from the directory and the
    // storage refers to the store. Construction runs downwards and destruction upwards, so each
    // one outlives its user.
    QTemporaryDir m_dir;
    platform::PreferencesStore m_store{m_dir.filePath("preferences.json")};
    shell::LocalStorageRepository m_storage{m_store};
    signals_feature::SignalsRepository m_catalogue;
    common::ManualClock m_clock;
    bridge::LatestSignalValueMap m_values{{"Dev/S/sm/CPU1", number(12.5, "%")}};
    bridge::SystemStoringStatus m_storing{
        StoringStatus::available,
        {{"Dev/S/FB/Store1", "Store 1", {}, {}, StoringStatus::continuous, 2, {}}}};
    int m_valueFetches = 0;
    int m_storingFetches = 0;
    QStringList m_lastAll;
    bool m_holdStoring = false;
    // Holds the storing answers back until it is advanced.
    common::ManualClock m_gate;
};

// Three ticks are traced: one with nothing selected, one with CPU1 selected, and one after a stop
// and a new start.
TEST_F(SystemMonitorCubitTest, TicksPollStoringAlwaysAndValuesOnlyWithASelection)
{
    auto cubit = makeCubit();
    QStringList seen;
    cubit->listen(cubit.get(), [&](const SystemMonitorRowState& s) { seen << stateName(s); });
    cubit->start();
    cubit->start();
    // Each start() emits "adding" and "data", but the second call must not add a second timer, or
    // every tick would fetch twice.
    EXPECT_EQ(seen, QStringList({"adding", "data", "adding", "data"}));
    EXPECT_EQ(m_clock.pendingTimers(), 1);
    m_clock.advance(std::chrono::seconds(1));
    testing_support::drainEvents();
    EXPECT_EQ(m_valueFetches, 0);
    EXPECT_EQ(m_storingFetches, 1);
    ASSERT_TRUE(cubit->holds<SystemMonitorRowStoringDataAddedState>());

    // The id is added directly on the repository, and this emits no state: the next one seen comes
    // from the tick.
    cubit->systemMonitorRowRepository().addSignalId("Dev/S/sm/CPU1");
    m_clock.advance(std::chrono::seconds(1));
    testing_support::drainEvents();
    EXPECT_EQ(m_valueFetches, 1);
    // Every system-monitor signal is asked for, for the memory total.
    EXPECT_EQ(m_lastAll, QStringList({"Dev/S/sm/CPU1", "Dev/S/sm/MemTotal"}));
    // The first four states come from the two start() calls. After them, the first tick gives
    // "storing" and the second gives "data" and "storing".
    EXPECT_EQ(seen.mid(4), QStringList({"storing", "data", "storing"}));

    // Stopping removes the timer, and a later start() polls again: one storing fetch for each of
    // the three ticks makes 3.
    cubit->stop();
    EXPECT_EQ(m_clock.pendingTimers(), 0);
    cubit->start();
    m_clock.advance(std::chrono::seconds(1));
    testing_support::drainEvents();
    EXPECT_EQ(m_storingFetches, 3);
}

// Three callers ask while the first answer is held back, and one fetch must serve them all with
// the same content.
TEST_F(SystemMonitorCubitTest, StoringRequestsInFlightAreShared)
{
    auto cubit = makeCubit();
    m_holdStoring = true;
    auto& repository = cubit->systemMonitorRowRepository();
    std::vector<bridge::SystemStoringStatus> answers;
    // The closure is a named local because the coroutine reaches its captures through it; a
    // temporary one would be gone when the coroutine resumes.
    auto ask = [&]() -> QCoro::Task<> {
        auto request = repository.storingStatus();
        bridge::SystemStoringStatus answer = co_await std::move(request);
        answers.push_back(answer);
    };
    auto first = ask();
    auto second = ask();
    auto third = ask();
    // Checked before the gate opens: the tasks run up to their first suspension when called, so
    // all three requests have been made by now.
    EXPECT_EQ(m_storingFetches, 1);
    m_gate.advance(std::chrono::seconds(1));
    ASSERT_TRUE(testing_support::runToEnd(std::move(first)));
    ASSERT_TRUE(testing_support::runToEnd(std::move(second)));
    ASSERT_TRUE(testing_support::runToEnd(std::move(third)));
    ASSERT_EQ(answers.size(), 3u);
    for (const auto& answer : answers)
        EXPECT_EQ(answer, m_storing);
    EXPECT_FALSE(repository.isStoringRequestPending());
}

// hasRequestsOut() must cover callers that still wait for their answer, not just the running
// fetch. Otherwise the repository would look idle between the end of the fetch and the moment the
// second caller resumes.
TEST_F(SystemMonitorCubitTest, ACallerWaitingForASharedStoringAnswerIsARequestOutUntilItHasIt)
{
    auto cubit = makeCubit();
    m_holdStoring = true;
    auto& repository = cubit->systemMonitorRowRepository();
    int answered = 0;
    auto ask = [&]() -> QCoro::Task<> {
        auto request = repository.storingStatus();
        co_await std::move(request);
        ++answered;
    };
    // The ended request no longer counts; the waiter hears of it on a later turn.
    std::optional<bool> outWhenEnded;
    // Records the state at the moment the signal is emitted. The optional tells a signal that
    // never came from one that came with false.
    QObject::connect(&repository, &SystemMonitorRowRepository::storingRequestEnded, &repository,
                     [&] { outWhenEnded = repository.hasRequestsOut(); });
    auto first = ask();
    auto second = ask();
    EXPECT_TRUE(repository.hasRequestsOut());
    m_gate.advance(std::chrono::seconds(1));
    ASSERT_TRUE(testing_support::runToEnd(std::move(first)));
    ASSERT_TRUE(testing_support::runToEnd(std::move(second)));
    ASSERT_TRUE(outWhenEnded.has_value());
    EXPECT_TRUE(*outWhenEnded) << "a waiter was still to be answered";
    EXPECT_EQ(answered, 2);
    EXPECT_FALSE(repository.hasRequestsOut());
}

// Saving clears the old selection id by id and then adds the new one, so listeners see each step
// while the storage ends up with the final lists.
TEST_F(SystemMonitorCubitTest, SavingEmitsOneStatePerIdAndStoresTheFinalSelection)
{
    auto cubit = makeCubit();
    cubit->loadFromStorage("QV-1001");
    auto& repository = cubit->systemMonitorRowRepository();
    repository.addSignalId("old1");
    repository.addStoringId("oldS");
    QStringList seen;
    cubit->listen(cubit.get(), [&](const SystemMonitorRowState& s) { seen << stateName(s); });
    cubit->saveSelection({"Dev/S/sm/CPU1", "Dev/S/sm/MemTotal"}, {"Dev/S/FB/Store1"});
    // Two removes for old1 and oldS, then two adds for the signals and one for the storing block.
    EXPECT_EQ(seen, QStringList({"remove", "remove", "add", "add", "add"}));
    testing_support::drainEvents();
    // The key is a fixed prefix plus the serial number given to loadFromStorage(). The id lists
    // are JSON texts inside the JSON object, which is why their quotes are escaped.
    const QString stored = *m_store.getString("system_monitor_row_QV-1001");
    EXPECT_EQ(stored, R"({"deviceSerialNumber":"QV-1001",)"
                      R"("signalIds":"[\"Dev/S/sm/CPU1\",\"Dev/S/sm/MemTotal\"]",)"
                      R"("storingIds":"[\"Dev/S/FB/Store1\"]"})");

    // A fresh cubit on the same storage shows what was really written. The storing id added
    // beforehand must vanish, since a load replaces the selection and does not merge into it.
    auto reader = makeCubit();
    reader->systemMonitorRowRepository().addStoringId("from another device");
    reader->loadFromStorage("QV-1001");
    // A reference to the live repository, so the checks after the second load see the new state
    // without fetching it again.
    const auto& read = reader->systemMonitorRowRepository();
    EXPECT_EQ(std::vector<QString>(read.signalIds.begin(), read.signalIds.end()),
              std::vector<QString>({"Dev/S/sm/CPU1", "Dev/S/sm/MemTotal"}));
    EXPECT_EQ(std::vector<QString>(read.storingIds.begin(), read.storingIds.end()),
              std::vector<QString>({"Dev/S/FB/Store1"}));

    // Another device's load leaves no storing ids of this one behind.
    reader->loadFromStorage("QV-2002");
    EXPECT_TRUE(read.signalIds.empty());
    EXPECT_TRUE(read.storingIds.empty());
    // The result tells whether there was a row to remove, so the second call gives false.
    EXPECT_TRUE(m_storage.removeSystemMonitorRow("QV-1001"));
    EXPECT_FALSE(m_storage.removeSystemMonitorRow("QV-1001"));
}

// Covers three cases of reading: a missing key gives an empty list, a missing row gives an empty
// record, and a row with unusable content throws instead of passing for empty.
TEST_F(SystemMonitorCubitTest, AStoredRowWithoutStoringIdsReadsAsAnEmptyStoringSelection)
{
    m_store.setString("system_monitor_row_X",
                      R"({"deviceSerialNumber":"X","signalIds":"[\"a\"]"})");
    const auto record = m_storage.readSystemMonitorRow("X");
    EXPECT_EQ(record.deviceSerialNumber, "X");
    EXPECT_EQ(record.signalIds.size(), 1u);
    EXPECT_TRUE(record.storingIds.empty());
    EXPECT_TRUE(m_storage.readSystemMonitorRow("Y").signalIds.empty());
    m_store.setString("system_monitor_row_Z", R"({"signalIds":"[1]"})");
    EXPECT_THROW(m_storage.readSystemMonitorRow("Z"), common::JsonError);
}

// Follows the row from its placeholders to the first tick's values, then narrows it until it
// wraps.
TEST_F(SystemMonitorCubitTest, TheRowShowsPlaceholdersThenValuesAndWraps)
{
    m_catalogue.clearSignals();
    m_catalogue.addAllSignals({monitorSignal("Dev/S/sm/CPU1", "Cpu 1"),
                               monitorSignal("Dev/S/sm/CPU2", "Cpu 2"),
                               monitorSignal("Dev/S/sm/MemTotal", "Mem total"),
                               monitorSignal("Dev/S/sm/MemUsed", "Mem used"),
                               monitorSignal("Dev/S/sm/MemFree", "Mem free")});
    auto cubit = makeCubit();
    cubit->loadFromStorage("QV-1001");
    auto& repository = cubit->systemMonitorRowRepository();
    // This order is the order of the items checked below by index: CPU1, CPU2, used, free and
    // total memory, followed by the three storing blocks.
    for (const char* id : {"Dev/S/sm/CPU1", "Dev/S/sm/CPU2", "Dev/S/sm/MemUsed", "Dev/S/sm/MemFree",
                           "Dev/S/sm/MemTotal"})
        repository.addSignalId(id);
    for (const char* id : {"Dev/S/FB/Store1", "Dev/S/FB/Store2", "Dev/S/FB/Store3"})
        repository.addStoringId(id);
    MonitorRow row(*cubit, {});
    row.setStyleSheet("background: " + ui_kit::colors::background.name());
    // Before any answer the five signals and three blocks all appear as the same kind of item,
    // which gives 8. The name is then the last part of the id, "CPU1".
    auto labels = row.findChildren<StorageRowItem*>();
    ASSERT_EQ(labels.size(), 8);
    EXPECT_EQ(labels[0]->nameText(), "CPU1");
    EXPECT_EQ(labels[0]->statusText(), "Unavailable");
    EXPECT_EQ(labels[0]->color(), ui_kit::colors::white);
    testing_support::grabWidgetToPng(row, "monitor_row_placeholders", 900, 120);

    m_values = {{"Dev/S/sm/CPU1", number(42.0, "%")},
                {"Dev/S/sm/CPU2", number(97.5, "%")},
                {"Dev/S/sm/MemTotal", number(8.0, "GB")},
                {"Dev/S/sm/MemUsed", number(7.5, "GB")},
                {"Dev/S/sm/MemFree", number(0.5, "GB")}};
    // Other is reported but not selected, so it must not appear: three storing items are expected
    // below, not four.
    m_storing = {StoringStatus::available,
                 {{"Dev/S/FB/Store1", "Store 1", {}, {}, StoringStatus::continuous, 2, {}},
                  {"Dev/S/FB/Store2", "Store 2", {}, {}, StoringStatus::notStoring, 2, {}},
                  {"Dev/S/FB/Store3", "Store 3", {}, {}, StoringStatus::waitingForTrigger, 2, {}},
                  {"Dev/S/FB/Other", "Other", {}, {}, StoringStatus::continuous, 2, {}}}};
    m_clock.advance(std::chrono::seconds(1));
    testing_support::drainEvents();
    // The items are looked up again because the tick replaces the placeholders; pointers in labels
    // must not be used from here on.
    const auto values = row.findChildren<MonitorRowItem*>();
    ASSERT_EQ(values.size(), 5);
    // The catalogue says "Cpu 1" but the item shows "CPU 1", so the name is adapted for display.
    EXPECT_EQ(values[0]->nameText(), "CPU 1");
    EXPECT_EQ(values[0]->valueText(), "42.0 %");
    EXPECT_EQ(values[0]->color(), ui_kit::colors::white);
    EXPECT_EQ(values[1]->color(), ui_kit::colors::red);
    // Used memory is 7.5 / 8 = 0.9375 and free memory 0.5 / 8 = 0.0625, both red. The total at
    // index 4 stays white.
    EXPECT_EQ(values[2]->color(), ui_kit::colors::red);
    EXPECT_EQ(values[3]->color(), ui_kit::colors::red);
    EXPECT_EQ(values[4]->color(), ui_kit::colors::white);
    const auto storing = row.findChildren<StorageRowItem*>();
    ASSERT_EQ(storing.size(), 3);
    EXPECT_EQ(storing[0]->statusText(), "Continuous");
    EXPECT_EQ(storing[1]->statusText(), "Not Storing");
    EXPECT_EQ(storing[2]->statusText(), "Waiting for Trigger");
    EXPECT_TRUE(row.showsBottomLine());
    testing_support::grabWidgetToPng(row, "monitor_row_values", 1400, 80);
    // 600 pixels are too narrow for the eight items on one line. The picture takes its height from
    // heightForWidth(), so it has room for all the lines.
    EXPECT_GE(row.flow()->lineCount(600), 2);
    testing_support::grabWidgetToPng(row, "monitor_row_wrapped", 600, row.heightForWidth(600));
}

// Drives the page as a user would, inside a real navigation stack: open, receive signals, toggle,
// go back. Leaving must save both lists in the order in which they were ticked.
TEST_F(SystemMonitorCubitTest, TheSelectionPageAppendsInOrderAndSavesWhenLeft)
{
    auto cubit = makeCubit();
    cubit->loadFromStorage("QV-1001");
    // Store1 is reported twice, to show that the later name wins while the block keeps its first
    // place. "Dev/S/FB/Gone", selected below, is not reported at all.
    m_storing = {StoringStatus::available,
                 {{"Dev/S/FB/Store1", "Old name", {}, {}, StoringStatus::continuous, 2, {}},
                  {"Dev/S/FB/Store2", "Store 2", {}, {}, StoringStatus::notStoring, 2, {}},
                  {"Dev/S/FB/Store1", "Store 1", {}, {}, StoringStatus::continuous, 2, {}}}};
    ui_kit::NavigationStack stack(new QWidget);
    stack.resize(700, 500);
    int asked = 0;
    auto* page = new SystemMonitorSelectionPage({"Dev/S/sm/MemTotal"}, {"Dev/S/FB/Gone"}, *cubit,
                                                [&] { ++asked; });
    auto pushed = stack.push(page);
    testing_support::drainEvents();
    // The request for signals is queued by the page's constructor, so it arrives during the drain
    // and exactly once.
    EXPECT_EQ(asked, 1);
    page->setSystemMonitorSignals(
        {monitorSignal("Dev/S/sm/CPU1", "CPU 1"), monitorSignal("Dev/S/sm/MemTotal", "Total")});
    testing_support::drainEvents();
    ASSERT_TRUE(page->storingAnswer());
    EXPECT_EQ(storingBlocksOf(*page->storingAnswer()).at("Dev/S/FB/Store1"), "Store 1");
    EXPECT_EQ(storingBlocksOf(*page->storingAnswer()).begin()->first, "Dev/S/FB/Store1");
    // The signals go from {MemTotal} to {MemTotal, CPU1}, {CPU1} and {CPU1, MemTotal}. Opening
    // plus these three toggles and the storing one makes five fetches; the answers are not held
    // back here, so no request joins an earlier one.
    page->toggleSignal("Dev/S/sm/CPU1");
    page->toggleSignal("Dev/S/sm/MemTotal");
    page->toggleSignal("Dev/S/sm/MemTotal");
    page->toggleStoring("Dev/S/FB/Store2");
    testing_support::drainEvents();
    // The page opens and each change asks once; painting asks nothing.
    EXPECT_EQ(m_storingFetches, 5);
    EXPECT_EQ(page->selectedSignalIds(), QStringList({"Dev/S/sm/CPU1", "Dev/S/sm/MemTotal"}));
    testing_support::grabWidgetToPng(stack, "system_monitor_selection_page");
    EXPECT_EQ(m_storingFetches, 5);

    QStringList seen;
    cubit->listen(cubit.get(), [&](const SystemMonitorRowState& s) { seen << stateName(s); });
    stack.back();
    testing_support::drainEvents();
    EXPECT_EQ(stack.depth(), 1);
    // Nothing was stored for this device, so there is nothing to remove: two signals and two
    // storing blocks give four adds.
    EXPECT_EQ(seen, QStringList({"add", "add", "add", "add"}));
    const auto& repository = cubit->systemMonitorRowRepository();
    EXPECT_EQ(std::vector<QString>(repository.signalIds.begin(), repository.signalIds.end()),
              std::vector<QString>({"Dev/S/sm/CPU1", "Dev/S/sm/MemTotal"}));
    // The block the device no longer reports stays selected.
    EXPECT_EQ(std::vector<QString>(repository.storingIds.begin(), repository.storingIds.end()),
              std::vector<QString>({"Dev/S/FB/Gone", "Dev/S/FB/Store2"}));
}

} // namespace
