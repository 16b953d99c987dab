#include "quorvane_m/signals/poll_merger.h"

#include <gtest/gtest.h>

namespace {

using signals_feature::PollMerger;
using Ids = std::vector<std::string>;

struct MergerFixture
{
    common::ManualClock wall;
    signals_feature::ManualMonotonicClock clock{wall};
    std::vector<Ids> asked;
    PollMerger merger{
        [this](const std::vector<common::SignalInfo>&, const Ids& ids) { asked.push_back(ids); },
        clock};
    std::vector<common::SignalInfo> catalogue;
};

TEST(PollMerger, TwoAlternatingPollersKeepOneSet)
{
    MergerFixture f;
    // The live loop every 50 ms, the grid every 100 ms, for a second.
    for (int ms = 0; ms <= 1000; ms += 50) {
        f.merger.request(PollMerger::kLiveDataPoller, f.catalogue, {"a", "b"});
        if (ms % 100 == 0)
            f.merger.request("grid", f.catalogue, {"c", "a"});
        f.wall.advance(std::chrono::milliseconds(50));
    }
    ASSERT_GT(f.asked.size(), 2u);
    // The first request saw only the loop's ids; from the grid's first request on the set holds.
    EXPECT_EQ(f.asked[0], (Ids{"a", "b"}));
    for (std::size_t i = 1; i < f.asked.size(); ++i)
        EXPECT_EQ(f.asked[i], (Ids{"a", "b", "c"})) << i;
}

TEST(PollMerger, APollerCountsUntil250MsAfterItsLastRequest)
{
    MergerFixture f;
    f.merger.request("grid", f.catalogue, {"g"});
    f.wall.advance(std::chrono::milliseconds(250));
    f.merger.request(PollMerger::kLiveDataPoller, f.catalogue, {"l"});
    EXPECT_EQ(f.asked.back(), (Ids{"g", "l"}));
    f.wall.advance(std::chrono::milliseconds(1));
    f.merger.request(PollMerger::kLiveDataPoller, f.catalogue, {"l"});
    EXPECT_EQ(f.asked.back(), (Ids{"l"}));

    f.merger.request("grid", f.catalogue, {"g"});
    f.merger.forget("grid");
    EXPECT_EQ(f.merger.currentUnion(), (Ids{"l"}));

    // A poller whose set emptied drops out; an empty union asks nothing.
    f.asked.clear();
    f.merger.request(PollMerger::kLiveDataPoller, f.catalogue, {});
    EXPECT_TRUE(f.asked.empty());
}

} // namespace
