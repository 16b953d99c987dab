// Live samples end to end: the facade, the worker, the real plug-in and a
// bench device whose samples appear only when the test moves the bench clock.

#include "bench_run.h"
#include "engine/opendaq.h"
#include "outcome.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace bridge;
using namespace bridge_test;

namespace {

using namespace std::chrono_literals;

// The bench's first device connected once for all tests.
struct FetchRun : BenchRun
{
    // Stays empty when the start or the connection fails, so a test that builds signal ids from it
    // should assert on the run first.
    QString device;

    FetchRun()
    {
        // A constructor cannot use the fatal gtest assertions, so a failure is kept in the run's
        // state and each test asserts on started itself.
        if (!started.ok())
            return;
        const auto connected = await(
            facade->connect(QStringLiteral("daq.nd://127.0.0.1:7420"), ClientType::control, false));
        const auto* success =
            connected.ok() ? std::get_if<ConnectionSuccess>(&*connected.value) : nullptr;
        if (success != nullptr && !success->devices.isEmpty())
            device = stripFirstPathSegment(success->devices.back()->id.value_or(QString()));
    }

    QString signal(const char* channel) const
    {
        // Both %1 places take the same channel name, so "AI2" gives the device id followed by
        // "/IO/AI2/Sig/AI2".
        return device + QStringLiteral("/IO/%1/Sig/%1").arg(QLatin1String(channel));
    }
};

FetchRun& run()
{
    return ProcessWide<FetchRun>::get();
}

bool injectFault(const char* fault, const char* argument)
{
    return injectBenchFault("QV-1001", fault, argument);
}

// One fetch through the facade: what it published, or nothing.
std::optional<FetchData> poll(const QStringList& ids, std::string* raised = nullptr)
{
    // The spy has to exist before the fetch starts, since it records only signals emitted after
    // its construction. It dies with this call, and its recorded copy of the fetch goes with it.
    QSignalSpy published(run().facade.get(), &OpenDAQFlutter::fetchDataStream);
    const auto outcome = await(run().facade->fetchData(ids));
    if (raised != nullptr)
        *raised = outcome.ok() ? std::string() : outcome.kind + ": " + outcome.text;
    // Two publications count as a failure just as none does, so every caller that gets a value
    // also knows that the fetch published exactly once.
    if (published.count() != 1)
        return std::nullopt;
    return published.at(0).at(0).value<FetchData>();
}

// The polls since the last one that delivered: drops what the first reads bring.
void settle(const QStringList& ids)
{
    poll(ids);
    poll(ids);
}

bool within(const FetchData& fetch, std::span<const double> view)
{
    const double* block = fetch.buffer.get();
    // An empty view has no position worth checking. The end is compared with <= because it points
    // one past the last value: a view of 200 values from index 40 in a block of 240 ends exactly
    // at block + 240.
    return view.empty() ||
           (view.data() >= block && view.data() + view.size() <= block + fetch.bufferLength);
}

TEST(BenchFetch, EachPollDeliversExactlyTheNewSamplesOnAnAxisThatRunsOn)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    ASSERT_FALSE(run().device.isEmpty());
    const QString ai0 = run().signal("AI0");
    const QString ai2 = run().signal("AI2");
    const QStringList ids{ai0, ai2};
    settle(ids);

    ASSERT_TRUE(advanceBenchClock(100ms));
    const auto first = poll(ids);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->hasError);
    const Data* slow = first->data.find(ai0);
    const Data* fast = first->data.find(ai2);
    ASSERT_NE(slow, nullptr);
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(slow->values().size(), 100u) << "1 kS/s over 100 ms";
    EXPECT_EQ(fast->values().size(), 1000u) << "10 kS/s over 100 ms";
    // The axis runs in microseconds: 1,000,000 / 1,000 gives 1000 between slow samples, and
    // 1,000,000 / 10,000 gives 100 between fast ones.
    EXPECT_EQ(slow->delta(), 1000.0) << "µs between samples";
    EXPECT_EQ(fast->delta(), 100.0);
    // A regular axis is described by start and delta alone, so no position per sample is
    // delivered.
    EXPECT_TRUE(slow->domain().empty());

    // The list interleaves position and value, so 100 samples become 200 numbers: sample 3 has its
    // position at index 6 and its value at index 7.
    const auto pairs = slow->list();
    ASSERT_EQ(pairs.size(), 200u);
    for (std::size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(pairs[2 * i], slow->start() + double(i) * slow->delta()) << i;
        ASSERT_EQ(pairs[2 * i + 1], slow->values()[i]) << i;
    }

    ASSERT_TRUE(advanceBenchClock(50ms));
    const auto second = poll(ids);
    ASSERT_TRUE(second.has_value());
    const Data* next = second->data.find(ai0);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->values().size(), 50u);
    // The second block must begin one step after the last sample of the first: 100 samples of 1000
    // µs put it 100,000 µs later, and for the fast signal 1000 samples of 100 µs come to the same
    // distance. The pointers slow and fast reach into first, which therefore has to stay alive up
    // to here.
    EXPECT_EQ(next->start(), slow->start() + 100 * slow->delta()) << "no sample lost or repeated";
    EXPECT_EQ(second->data.find(ai2)->start(), fast->start() + 1000 * fast->delta());
}

TEST(BenchFetch, TheViewsLieInTheBlockTheWorkerFilledAndOnlyTheyKeepIt)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const QStringList ids{run().signal("AI0"), run().signal("AI1"), run().signal("AI2")};
    settle(ids);
    ASSERT_TRUE(advanceBenchClock(20ms));
    auto fetch = poll(ids);
    ASSERT_TRUE(fetch.has_value());
    ASSERT_NE(fetch->buffer, nullptr);
    ASSERT_EQ(fetch->data.size(), 3);
    for (const auto& [id, data] : fetch->data) {
        EXPECT_TRUE(within(*fetch, data.values())) << id.toStdString();
        EXPECT_EQ(data.values().size(), id == ids[2] ? 200u : 20u) << id.toStdString();
    }
    // The weak pointer observes the block without owning it. Once fetch is reset, any owner left
    // elsewhere, such as one on the worker, would keep it from expiring.
    const std::weak_ptr<const double[]> block = fetch->buffer;
    fetch.reset();
    EXPECT_TRUE(block.expired()) << "the worker keeps no reference to the block";
}

TEST(BenchFetch, WithoutAWorkerAFetchDoesNothing)
{
    // This facade never gets addNativeLibPath, so it has no worker. The shared run is used below
    // merely to form a plausible signal id.
    OpenDAQFlutter idle(OpenDAQFlutter::dispatcherSpawner(openDAQEngineFactory(EngineOptions{})));
    QSignalSpy published(&idle, &OpenDAQFlutter::fetchDataStream);
    const auto outcome = await(idle.fetchData({run().signal("AI0")}));
    EXPECT_TRUE(outcome.ok()) << outcome.text;
    EXPECT_EQ(published.count(), 0);
}

TEST(BenchFetch, AnEmptyRequestFails)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    std::string raised;
    EXPECT_FALSE(poll({}, &raised).has_value());
    EXPECT_NE(raised.find("Fetch data failed!"), std::string::npos) << raised;
}

// The plug-in rebuilds the readers of a group whose rate changed; a poll that meets the change
// may report the group faulty, and then carries no samples at all.
TEST(BenchFetch, ASampleRateChangeCostsAtMostAFewPollsThenSamplesComeAtTheNewRate)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const QString ai0 = run().signal("AI0");
    const QString ai1 = run().signal("AI1");
    const QStringList ids{ai0, ai1};
    settle(ids);
    ASSERT_TRUE(advanceBenchClock(10ms));
    // A missing fetch becomes an empty one here, so the assertion fails on contains instead of
    // reading an empty optional.
    ASSERT_TRUE(poll(ids).value_or(FetchData{}).data.contains(ai0));

    ASSERT_TRUE(injectFault("SampleRateChange", "AI0:100"));
    ASSERT_TRUE(advanceBenchClock(100ms));
    // The descriptor change is a core event: the debounced refresh rebuilds the catalogue and
    // resets the readers.
    const DebugLines lines;
    // The refresh is debounced, so one step of the clock need not bring it. The loop keeps
    // advancing by 250 ms until the log line shows that the refresh has begun.
    ASSERT_TRUE(runUntil([&] {
        run().advance(std::chrono::milliseconds(250));
        return lines.contains(QStringLiteral("Refreshing the signal catalogue after core events"));
    }));
    bool recovered = false;
    double nextStart = 0.0;
    // Polls with an error are tolerated but must come empty. Recovery needs samples that already
    // carry the new spacing, 1,000,000 / 100 = 10,000 µs, since a poll may still deliver none.
    for (int attempt = 0; attempt < 6 && !recovered; ++attempt) {
        ASSERT_TRUE(advanceBenchClock(100ms));
        const auto fetch = poll(ids);
        ASSERT_TRUE(fetch.has_value()) << attempt;
        if (fetch->hasError) {
            EXPECT_TRUE(fetch->data.isEmpty()) << "no samples with the error";
            EXPECT_EQ(fetch->buffer, nullptr);
            continue;
        }
        const Data* data = fetch->data.find(ai0);
        recovered = data != nullptr && data->delta() == 10'000.0 && !data->values().empty();
        // The position where the next block has to begin: ten samples of 10,000 µs move it 100,000
        // µs past the start of this one.
        if (recovered)
            nextStart = data->start() + double(data->values().size()) * data->delta();
    }
    ASSERT_TRUE(recovered);

    ASSERT_TRUE(advanceBenchClock(100ms));
    const auto steady = poll(ids);
    ASSERT_TRUE(steady.has_value());
    const Data* slow = steady->data.find(ai0);
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->values().size(), 10u) << "100 S/s over 100 ms";
    EXPECT_EQ(slow->start(), nextStart);
    ASSERT_NE(steady->data.find(ai1), nullptr);
    EXPECT_EQ(steady->data.find(ai1)->values().size(), 100u) << "its neighbour keeps its rate";
}

// The reader rebuild after a refresh connects readers, which the plug-in reports as core events;
// only the device's own change may reset the readers, so the clock can run on under the polls.
TEST(BenchFetch, OneChangeOfTheDeviceResetsTheReadersOnceWhileTheClockRunsOn)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const QString ai0 = run().signal("AI0");
    const QStringList ids{ai0, run().signal("AI1")};
    settle(ids);
    ASSERT_TRUE(advanceBenchClock(10ms));
    ASSERT_TRUE(poll(ids).has_value());

    const DebugLines lines;
    ASSERT_TRUE(injectFault("SampleRateChange", "AI0:100"));
    std::vector<FetchData> polls;
    for (int step = 0; step < 12; ++step) {
        // Each step moves the run's clock as well as the bench clock, so a second refresh set off
        // by the reader rebuild would have time to fall due within the twelve steps and show up in
        // the count below.
        run().advance(std::chrono::milliseconds(250));
        ASSERT_TRUE(advanceBenchClock(100ms));
        auto fetch = poll(ids);
        ASSERT_TRUE(fetch.has_value()) << step;
        polls.push_back(std::move(*fetch));
    }
    EXPECT_EQ(
        lines.lines().count(QStringLiteral("Refreshing the signal catalogue after core events")), 1)
        << lines.lines().join(QLatin1Char('\n')).toStdString();

    // The last polls follow one another without a gap.
    double nextStart = -1.0;
    // Of twelve polls these are indexes 8 to 11, late enough for the new rate to have settled. The
    // first of them has no predecessor to compare with, which the negative nextStart marks.
    for (std::size_t index = polls.size() - 4; index < polls.size(); ++index) {
        const Data* data = polls[index].data.find(ai0);
        ASSERT_NE(data, nullptr) << index;
        EXPECT_FALSE(polls[index].hasError) << index;
        EXPECT_EQ(data->values().size(), 10u) << index << ": 100 S/s over 100 ms";
        if (nextStart >= 0.0) {
            EXPECT_EQ(data->start(), nextStart) << index;
        }
        nextStart = data->start() + double(data->values().size()) * data->delta();
    }
}

} // namespace
