#include "quorvanem/common/state_holder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace {

// A state family as a state holder of the app declares one.
struct LoadingState
{
    friend bool operator==(const LoadingState&, const LoadingState&) = default;
};
struct LoadedState
{
    std::vector<std::string> names;
    friend bool operator==(const LoadedState&, const LoadedState&) = default;
};
struct FailedState
{
    std::string message;
    friend bool operator==(const FailedState&, const FailedState&) = default;
};
using ListState = std::variant<LoadingState, LoadedState, FailedState>;

class ListCubit : public common::StateHolder<ListState>
{
public:
    ListCubit() : StateHolder(LoadingState{}) {}
    bool loaded(std::vector<std::string> names) { return emitState(LoadedState{std::move(names)}); }
    bool failed(std::string message) { return emitState(FailedState{std::move(message)}); }
    bool loading() { return emitState(LoadingState{}); }
    int closeCalls = 0;

protected:
    void onClose() override { ++closeCalls; }
};

// States without equality are always published.
struct Tick
{
    int count = 0;
};

class TickHolder : public common::StateHolder<Tick>
{
public:
    TickHolder() : StateHolder(Tick{}) {}
    void tick() { emitState(Tick{state().count}); }
};

struct Idle
{};
using PlainFamily = std::variant<Idle, Tick>;

class PlainFamilyHolder : public common::StateHolder<PlainFamily>
{
public:
    PlainFamilyHolder() : StateHolder(Idle{}) {}
    void idle() { emitState(Idle{}); }
};

TEST(StateHolder, PublishesNewStatesToListeners)
{
    ListCubit cubit;
    EXPECT_TRUE(cubit.holds<LoadingState>());
    QSignalSpy changes(&cubit, &common::StateHolderBase::stateChanged);

    std::vector<std::string> seen;
    QObject context;
    cubit.listen(&context, [&seen](const ListState& state) {
        seen.push_back(std::holds_alternative<LoadedState>(state) ? "loaded" : "other");
    });

    EXPECT_TRUE(cubit.loaded({"a", "b"}));
    ASSERT_NE(cubit.stateAs<LoadedState>(), nullptr);
    EXPECT_EQ(cubit.stateAs<LoadedState>()->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(cubit.stateAs<FailedState>(), nullptr);
    EXPECT_TRUE(cubit.failed("gone"));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"loaded", "other"}));
}

TEST(StateHolder, SkipsAStateEqualToTheCurrentOneOnlyAfterTheFirstEmit)
{
    ListCubit cubit;
    QSignalSpy changes(&cubit, &common::StateHolderBase::stateChanged);
    EXPECT_TRUE(cubit.loading()); // equal to the initial state, but nothing was published yet
    EXPECT_FALSE(cubit.loading());
    EXPECT_TRUE(cubit.loaded({"a"}));
    EXPECT_FALSE(cubit.loaded({"a"}));
    EXPECT_TRUE(cubit.loaded({"a", "b"}));
    EXPECT_EQ(changes.count(), 3);

    TickHolder ticks;
    QSignalSpy tickChanges(&ticks, &common::StateHolderBase::stateChanged);
    ticks.tick();
    ticks.tick();
    EXPECT_EQ(tickChanges.count(), 2);

    PlainFamilyHolder family;
    QSignalSpy familyChanges(&family, &common::StateHolderBase::stateChanged);
    family.idle();
    family.idle();
    EXPECT_EQ(familyChanges.count(), 2);
}

TEST(StateHolder, EmitsNothingAfterClose)
{
    ListCubit cubit;
    QSignalSpy changes(&cubit, &common::StateHolderBase::stateChanged);
    QSignalSpy closed(&cubit, &common::StateHolderBase::closed);
    cubit.close();
    cubit.close();
    EXPECT_TRUE(cubit.isClosed());
    EXPECT_EQ(cubit.closeCalls, 1);
    EXPECT_EQ(closed.count(), 1);

    EXPECT_FALSE(cubit.loaded({"late"}));
    EXPECT_TRUE(cubit.holds<LoadingState>());
    EXPECT_EQ(changes.count(), 0);
}

TEST(StateHolder, ListenerEndsWithItsContext)
{
    ListCubit cubit;
    int calls = 0;
    {
        QObject context;
        cubit.listen(&context, [&calls](const ListState&) { ++calls; });
        cubit.loaded({"a"});
    }
    cubit.failed("x");
    EXPECT_EQ(calls, 1);
}

} // namespace
