/*
 * Runs a shutdown sequence made of small coroutines that write their names to a list, then reads
 * the order and the gaps from that list. Stages decide the order first, and within a stage the
 * steps run as added.
 */
#include "quorvane_m/shell/shut_down.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using shell::ShutDownSequence;
using shell::ShutDownStage;

TEST(ShutDownSequence, StagesRunInOrderOnceAndAFailureStopsNothing)
{
    ShutDownSequence sequence;
    QObject owner;
    auto gone = std::make_unique<QObject>();
    std::vector<std::string> ran;
    const auto step = [&ran](std::string name, bool fails = false) {
        return [&ran, name, fails]() -> QCoro::Task<> {
            // The name is written before the throw, so a refused step still shows in the list.
            ran.push_back(name);
            if (fails)
                throw std::runtime_error("refused");
            co_return;
        };
    };
    // Added out of order, as features are made.
    sequence.add(ShutDownStage::endWorker, &owner, step("end worker"));
    sequence.add(ShutDownStage::flush, &owner, step("flush"));
    sequence.add(ShutDownStage::disconnect, &owner, step("disconnect", true));
    sequence.add(ShutDownStage::stopPolling, &owner, step("stop fetching"));
    sequence.add(ShutDownStage::stopPolling, gone.get(), step("stop a torn-down poller"));
    sequence.add(ShutDownStage::stopPolling, &owner, step("stop the monitor row"));
    // With its owner destroyed, the torn-down poller's step is skipped: five of the six names are
    // left, and the refused disconnect doesn't keep flush from running.
    gone.reset();

    EXPECT_FALSE(sequence.hasRun());
    EXPECT_TRUE(sequence.runBlocking(std::chrono::seconds(5)));
    EXPECT_TRUE(sequence.hasRun());
    EXPECT_EQ(ran, (std::vector<std::string>{"stop fetching", "stop the monitor row", "disconnect",
                                             "flush", "end worker"}));
    EXPECT_TRUE(sequence.runBlocking(std::chrono::seconds(5)));
    EXPECT_EQ(ran.size(), 5u) << "a second quit runs nothing";
}

} // namespace
