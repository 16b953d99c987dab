#include "quorvanem/common/state_holder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <utility>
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

// Move-only, so nothing in delivery may copy a state; a null token marks one
// that was moved from.
struct Mark
{
    std::string name;
    std::unique_ptr<int> token = std::make_unique<int>();
    friend bool operator==(const Mark& a, const Mark& b) { return a.name == b.name; }
};

class MarkHolder : public common::StateHolder<Mark>
{
public:
    MarkHolder() : StateHolder(Mark{"start"}) {}
    bool publish(const std::string& name) { return emitState(Mark{name}); }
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

struct NestedCase
{
    const char* what;
    // What the middle listener publishes when it is handed each state (once).
    std::map<std::string, std::vector<std::string>> publishes;
    std::vector<std::string> delivered;
};

TEST(StateHolder, ListenersSeeEveryStateInOrderWhenAListenerPublishes)
{
    const std::vector<NestedCase> cases = {
        {"one nested", {{"A", {"B"}}}, {"A", "B"}},
        {"a chain", {{"A", {"B", "C"}}, {"B", {"D"}}}, {"A", "B", "C", "D"}},
        {"equal to the newest is dropped", {{"A", {"B", "B"}}}, {"A", "B"}},
        {"equal to the delivered but not the newest", {{"A", {"B", "A"}}}, {"A", "B", "A"}},
        {"the delivered one again", {{"A", {"A"}}}, {"A"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        MarkHolder holder;
        QSignalSpy changes(&holder, &common::StateHolderBase::stateChanged);
        QObject context;
        auto plan = test.publishes;
        std::vector<std::string> before, middle, after;
        const auto record = [&holder](std::vector<std::string>& seen, const Mark& mark) {
            EXPECT_NE(mark.token, nullptr) << mark.name;
            EXPECT_NE(holder.state().token, nullptr) << mark.name;
            seen.push_back(mark.name);
        };
        holder.listen(&context, [&](const Mark& mark) { record(before, mark); });
        holder.listen(&context, [&](const Mark& mark) {
            record(middle, mark);
            auto next = plan.extract(mark.name);
            if (next.empty())
                return;
            for (const auto& name : next.mapped()) {
                if (holder.publish(name)) {
                    EXPECT_EQ(holder.state().name, name); // at once, not after delivery
                }
            }
            EXPECT_NE(mark.token, nullptr) << "the state being handed out stays put";
        });
        holder.listen(&context, [&](const Mark& mark) { record(after, mark); });

        EXPECT_TRUE(holder.publish("A"));
        EXPECT_EQ(before, test.delivered);
        EXPECT_EQ(middle, test.delivered);
        EXPECT_EQ(after, test.delivered);
        EXPECT_EQ(changes.count(), static_cast<int>(test.delivered.size()));
        EXPECT_EQ(holder.state().name, test.delivered.back());
        EXPECT_FALSE(holder.publish(test.delivered.back()));
    }
}

TEST(StateHolder, CloseInsideADeliveryLetsItFinishAndDropsWhatWaits)
{
    MarkHolder holder;
    QSignalSpy closed(&holder, &common::StateHolderBase::closed);
    QObject context;
    std::vector<std::string> first, last;
    holder.listen(&context, [&](const Mark& mark) {
        first.push_back(mark.name);
        if (mark.name == "A") {
            EXPECT_TRUE(holder.publish("B"));
        }
    });
    holder.listen(&context, [&](const Mark&) { holder.close(); });
    holder.listen(&context, [&](const Mark& mark) { last.push_back(mark.name); });

    EXPECT_TRUE(holder.publish("A"));
    EXPECT_EQ(first, (std::vector<std::string>{"A"}));
    EXPECT_EQ(last, (std::vector<std::string>{"A"}));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(holder.state().name, "B");
    EXPECT_NE(holder.state().token, nullptr);
    EXPECT_FALSE(holder.publish("C"));
    EXPECT_EQ(first.size(), 1u);
}

TEST(StateHolder, AListenerMayDestroyTheHolderWhileStatesWait)
{
    auto* holder = new MarkHolder;
    QObject context;
    std::vector<std::string> seen;
    holder->listen(&context, [&](const Mark& mark) {
        seen.push_back(mark.name);
        holder->publish("B");
        delete std::exchange(holder, nullptr);
    });
    EXPECT_TRUE(holder->publish("A"));
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"A"}));
}

} // namespace
