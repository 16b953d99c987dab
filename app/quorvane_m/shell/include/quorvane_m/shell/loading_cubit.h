#pragma once

// Progress of a job counted in steps.

#include "quorvanem/common/state_holder.h"

#include <variant>

namespace shell {

struct LoadingInitialState
{
    bool operator==(const LoadingInitialState&) const = default;
};
struct LoadingStartState
{
    int total = 0;
    bool operator==(const LoadingStartState&) const = default;
};
struct LoadingStepState
{
    int step = 0;
    int total = 0;
    bool operator==(const LoadingStepState&) const = default;
};
struct LoadingEndState
{
    bool operator==(const LoadingEndState&) const = default;
};

using LoadingState =
    std::variant<LoadingInitialState, LoadingStartState, LoadingStepState, LoadingEndState>;

class LoadingCubit : public common::StateHolder<LoadingState>
{
public:
    explicit LoadingCubit(QObject* parent = nullptr) : StateHolder(LoadingInitialState{}, parent) {}

    void startLoading(int totalSteps)
    {
        m_total = totalSteps;
        emitState(LoadingStartState{totalSteps});
    }
    void stepLoading(int step) { emitState(LoadingStepState{step, m_total}); }
    void stopLoading()
    {
        m_total = 0;
        emitState(LoadingEndState{});
    }

private:
    int m_total = 0;
};

} // namespace shell
