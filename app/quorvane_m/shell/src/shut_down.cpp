/*
 * Runs the registered shut-down steps once, in stage order, awaiting each before the next. A step
 * that throws is logged and the others still run; runBlocking drives the same sequence under a
 * time limit.
 */
#include "quorvane_m/shell/shut_down.h"

#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/run_to_end.h"

#include <algorithm>

namespace shell {

void ShutDownSequence::add(ShutDownStage stage, QObject* owner, Step step)
{
    m_steps.push_back({stage, owner, std::move(step)});
}

QCoro::Task<> ShutDownSequence::run()
{
    if (m_started)
        co_return;
    m_started = true;
    // Steps added while earlier ones wait are not run: the copy is the plan.
    std::vector<Entry> steps = m_steps;
    // The stable sort keeps steps of the same stage in the order they were added.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Entry& a, const Entry& b) { return a.stage < b.stage; });
    for (const auto& entry : steps) {
        if (!entry.owner)
            continue;
        try {
            co_await entry.step();
        } catch (...) {
            logError(std::current_exception());
        }
    }
}

bool ShutDownSequence::runBlocking(std::chrono::milliseconds limit)
{
    return common::runToEnd(run(), limit);
}

} // namespace shell
