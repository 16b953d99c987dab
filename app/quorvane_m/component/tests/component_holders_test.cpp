// The component state holders on a manual clock, with device reads that the
// test answers when it wants, in the order it wants.

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <quorvane_m/component/component_cubit.h>
#include <quorvane_m/component/device_components_bloc.h>
#include <quorvanem/bridge/detail/completion.h>
#include <quorvanem/bridge/opendaq_flutter.h>
#include <stdexcept>
#include <vector>

namespace component {
namespace {

using namespace std::chrono_literals;
using bridge::detail::Completion;

// Collects the debug console's lines while it lives.
class ConsoleLines
{
public:
    // The list belongs to the class, not to one collector, so it is emptied here: lines of an
    // earlier collector would otherwise count again. For the same reason two collectors must not
    // live at once.
    ConsoleLines() : m_previous(qInstallMessageHandler(&ConsoleLines::handler)) { s_lines = {}; }
    ~ConsoleLines() { qInstallMessageHandler(m_previous); }
    static int count(const QString& line) { return static_cast<int>(s_lines.count(line)); }
    static QStringList starting(const QString& prefix)
    {
        QStringList found;
        for (const QString& line : s_lines)
            if (line.startsWith(prefix))
                found << line;
        return found;
    }

private:
    // Qt takes a plain function pointer here, which is why the lines are kept in a static list.
    // Nothing is passed on to the previous handler, so messages do not reach the usual output
    // while a collector lives.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        s_lines << text;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// A free coroutine that takes its pointer by value: the copy sits in the coroutine frame and keeps
// the completion alive for as long as the read waits, even when the vector of calls grows and
// moves its entries.
template <typename T>
QCoro::Task<T> answerOf(std::shared_ptr<Completion<T>> answer)
{
    co_return co_await answer->wait();
}

// Reads that wait until the test answers them.
template <typename T>
struct HeldReads
{
    struct Call
    {
        QString id;
        std::shared_ptr<Completion<T>> answer;
    };
    // In the order the reads were started. Cases answer by this index, so answering 1 before 0
    // makes the older read finish last.
    std::vector<Call> calls;

    // The returned function points back at this object, so the object must stay in place and
    // outlive the holder under test. The vector and the returned task share one completion.
    std::function<QCoro::Task<T>(QString)> read()
    {
        return [this](QString id) {
            auto answer = std::make_shared<Completion<T>>();
            calls.push_back({std::move(id), answer});
            return answerOf(answer);
        };
    }
    QStringList ids() const
    {
        QStringList list;
        for (const Call& call : calls)
            list << call.id;
        return list;
    }
};

// One channel, one device and one function block, three entries in all: the nodes=3 and
// nodeCount=3 in the expected console lines come from here. The channel is the part that tells one
// answer from another.
bridge::DeviceStructure structureOf(const QString& channel)
{
    bridge::DeviceStructure structure;
    structure.channels.insert_or_assign(channel, QStringLiteral("Channel"));
    structure.device.insert_or_assign(QStringLiteral("/dev"), QStringLiteral("Dev"));
    structure.functionBlocks.insert_or_assign(QStringLiteral("/dev/FB/a"), QStringLiteral("A"));
    return structure;
}

// The bloc is built from reads, events and clock, so these are declared before it; members are
// destroyed in reverse order, which keeps them alive until the bloc is gone.
struct BlocFixture
{
    common::ManualClock clock;
    bridge::OpenDAQFlutter events{{}};
    HeldReads<bridge::DeviceStructure> reads;
    DeviceComponentsBloc bloc{reads.read(), events, clock};
    // "L", "S:<first channel>", "F", "I" per emission.
    QStringList states;

    // Records emissions from here on. The expected lists start with "L", so the initial state that
    // the bloc holds before its first event is not among them.
    BlocFixture()
    {
        bloc.listen(&bloc, [this](const DeviceComponentsState& state) {
            std::visit(
                [this](const auto& s) {
                    using S = std::decay_t<decltype(s)>;
                    if constexpr (std::is_same_v<S, DeviceComponentsLoadingState>)
                        states << "L";
                    else if constexpr (std::is_same_v<S, DeviceComponentsSuccessState>)
                        states << "S:" + s.structure.channels.begin()->first;
                    else if constexpr (std::is_same_v<S, DeviceComponentsFailureState>)
                        states << "F";
                    else
                        states << "I";
                },
                state);
        });
    }
    // Reads the case left waiting end as failures, after the bloc is closed.
    ~BlocFixture()
    {
        // The order matters: answering a read can start a re-run, which would push onto the vector
        // that the loop below walks over. A closed bloc starts none.
        bloc.close();
        for (auto& call : reads.calls)
            if (!call.answer->isCompleted())
                call.answer->fail(std::make_exception_ptr(std::runtime_error("ended")));
    }
    void get(const QString& id) { bloc.add(DeviceComponentsGetEvent{id}); }
    void treeChanged() { Q_EMIT events.onTreeChanged(bridge::DeviceStructure{}); }
    // The waiting read resumes within complete(): cases check the states on the next line without
    // running an event loop. An index with no read behind it throws from at().
    void answer(std::size_t call, const QString& channel)
    {
        reads.calls.at(call).answer->complete(structureOf(channel));
    }
};

struct BlocCase
{
    const char* name;
    std::function<void(BlocFixture&)> run;
};

TEST(DeviceComponentsBloc, EdgeCases)
{
    const std::vector<BlocCase> cases{
        {"three requests for A while A runs coalesce into one more read",
         [](BlocFixture& f) {
             ConsoleLines console;
             f.get("A");
             f.get("A");
             f.get("A");
             f.get("A");
             // Four requests: the first starts the read and the other three find it in flight.
             EXPECT_EQ(console.count("[perf] DeviceComponentsBloc.get device=A coalesced:inFlight"),
                       3);
             ASSERT_EQ(f.reads.ids(), QStringList({"A"}));
             // Ending the read starts the single re-run at once, inside this call, however many
             // requests were waiting.
             f.answer(0, "a1");
             ASSERT_EQ(f.reads.ids(), QStringList({"A", "A"}));
             f.answer(1, "a2");
             EXPECT_EQ(f.reads.calls.size(), 2u);
             EXPECT_EQ(f.states, QStringList({"L", "S:a1", "L", "S:a2"}));
             const QStringList took =
                 console.starting("[perf] DeviceComponentsBloc.get device=A took ");
             ASSERT_EQ(took.size(), 2);
             EXPECT_TRUE(took[0].endsWith("ms nodes=3")) << took[0].toStdString();
         }},
        {"A then B: only B's result, and A's re-run is dropped",
         [](BlocFixture& f) {
             f.get("A");
             f.get("A");
             EXPECT_EQ(f.bloc.pendingRerun(), QString("A"));
             // Another device does not wait: B's read starts as read 1 while A's still runs, and
             // the re-run noted for A is forgotten. Both devices get a loading state, hence the
             // two "L".
             f.get("B");
             EXPECT_FALSE(f.bloc.pendingRerun());
             f.answer(1, "b");
             // A's answer comes last but is for a device that is no longer current, so it emits
             // nothing and starts no re-run.
             f.answer(0, "a");
             EXPECT_EQ(f.reads.ids(), QStringList({"A", "B"}));
             EXPECT_EQ(f.states, QStringList({"L", "L", "S:b"}));
             EXPECT_EQ(f.bloc.currentDeviceId(), "B");
         }},
        {"a clear while a read runs stays initial",
         [](BlocFixture& f) {
             f.get("A");
             f.bloc.add(DeviceComponentsClearEvent{});
             f.answer(0, "a");
             EXPECT_EQ(f.states, QStringList({"L", "I"}));
             EXPECT_TRUE(f.bloc.holds<DeviceComponentsInitialState>());
             EXPECT_EQ(f.bloc.currentDeviceId(), "");
         }},
        {"a failed read replaces the structure with the failure state",
         [](BlocFixture& f) {
             f.get("A");
             f.answer(0, "a");
             f.get("A");
             f.reads.calls.at(1).answer->fail(
                 std::make_exception_ptr(std::runtime_error("Get device channels failed!")));
             EXPECT_EQ(f.states, QStringList({"L", "S:a", "L", "F"}));
         }},
        {"a tree change before any request reads the current connection's device",
         [](BlocFixture& f) {
             f.treeChanged();
             // A re-read needs a wake-up at which the last change is more than 500 ms old. The
             // change is made at 0: at 500 ms it is just on the limit, at 1 s it is past it.
             f.clock.advance(500ms);
             EXPECT_TRUE(f.reads.calls.empty()) << "500 ms are not more than 500 ms";
             f.clock.advance(500ms);
             EXPECT_EQ(f.reads.ids(), QStringList({""}));
         }},
        {"tree changes every 300 ms hold the re-read until they stop",
         [](BlocFixture& f) {
             f.get("A");
             f.answer(0, "a");
             // Changes fall at 300, 600 and so on up to 3000 ms. A wake-up in between finds the
             // last change at most 300 ms old, so the quiet time is not reached until the loop
             // ends.
             for (int i = 0; i < 10; ++i) {
                 f.clock.advance(300ms);
                 f.treeChanged();
             }
             EXPECT_EQ(f.reads.calls.size(), 1u);
             f.clock.advance(1500ms);
             EXPECT_EQ(f.reads.ids(), QStringList({"A", "A"}));
         }},
        {"a tree change 400 ms before a wake-up is read at the next one",
         [](BlocFixture& f) {
             f.get("A");
             f.answer(0, "a");
             // The change is made at 600 ms. The wake-up at 1 s finds it 400 ms old and leaves it;
             // by 2 s it is 1400 ms old and has been read.
             f.clock.advance(600ms);
             f.treeChanged();
             f.clock.advance(400ms);
             EXPECT_EQ(f.reads.calls.size(), 1u);
             f.clock.advance(1000ms);
             EXPECT_EQ(f.reads.ids(), QStringList({"A", "A"}));
         }},
        {"a tree change during a read is read after it ends",
         [](BlocFixture& f) {
             f.get("A");
             // The change at 100 ms has long been quiet by 2 s, but A's read still runs. The
             // change mark is kept meanwhile, so the re-read follows within a second of the
             // answer.
             f.clock.advance(100ms);
             f.treeChanged();
             f.clock.advance(1900ms);
             EXPECT_EQ(f.reads.calls.size(), 1u) << "the device is in flight";
             EXPECT_TRUE(f.bloc.isChanged());
             f.answer(0, "a");
             f.clock.advance(1000ms);
             EXPECT_EQ(f.reads.ids(), QStringList({"A", "A"}));
         }},
        {"a closed bloc emits and re-runs nothing",
         [](BlocFixture& f) {
             // The second request leaves a re-run pending, so closing has to stop three things:
             // that re-run, requests added later, and re-reads after tree changes.
             f.get("A");
             f.get("A");
             f.bloc.close();
             f.answer(0, "a");
             f.bloc.add(DeviceComponentsGetEvent{"B"});
             f.treeChanged();
             f.clock.advance(3000ms);
             EXPECT_EQ(f.reads.ids(), QStringList({"A"}));
             EXPECT_EQ(f.states, QStringList({"L"}));
         }},
    };
    for (const BlocCase& c : cases) {
        SCOPED_TRACE(c.name);
        BlocFixture fixture;
        c.run(fixture);
    }
}

TEST(DeviceComponentsBloc, TracesEachAcceptedReadAsATaskAndACoalescedOneAsAnInstant)
{
    // The rules hold for the whole process, so they are reset after the block; the category would
    // otherwise stay on for later tests.
    QLoggingCategory::setFilterRules(QStringLiteral("perf.debug=true"));
    ConsoleLines console;
    {
        // The fixture ends with this block, before the counts. The first request and the re-run
        // that answer(0) starts make two begin and end pairs; the second request makes the one
        // instant line.
        BlocFixture f;
        f.get("A");
        f.get("A");
        f.answer(0, "a");
        f.answer(1, "a");
    }
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(console.count("instant DeviceComponentsBloc.get.coalesce deviceId=A reason=inFlight"),
              1);
    EXPECT_EQ(console.count("begin DeviceComponentsBloc.get deviceId=A"), 2);
    EXPECT_EQ(console.starting("end DeviceComponentsBloc.get nodeCount=3 elapsedMs=").size(), 2);
}

struct CubitFixture
{
    common::ManualClock clock;
    bridge::OpenDAQFlutter events{{}};
    HeldReads<bridge::TreeNode> reads;
    ComponentCubit cubit{reads.read(), events, "/dev/IO/AI0", clock};
    QStringList states;

    CubitFixture()
    {
        cubit.listen(&cubit, [this](const ComponentState& state) {
            // Indexed by the variant's alternative number, so the names must follow the order of
            // ComponentState's alternatives and cover each of them; a reordered or added state
            // needs a change here.
            static const char* const names[] = {"Initial",      "GetLoading",    "GetSuccess",
                                                "GetFailure",   "UpdateLoading", "UpdateSuccess",
                                                "UpdateFailure"};
            states << names[state.index()];
        });
    }
    ~CubitFixture()
    {
        cubit.close();
        for (auto& call : reads.calls)
            if (!call.answer->isCompleted())
                call.answer->fail(std::make_exception_ptr(std::runtime_error("ended")));
    }
    void answer(std::size_t call, const QString& name)
    {
        bridge::TreeNode node;
        node.name = name;
        reads.calls.at(call).answer->complete(node);
    }
    void fail(std::size_t call)
    {
        reads.calls.at(call).answer->fail(std::make_exception_ptr(std::runtime_error("gone")));
    }
};

struct CubitCase
{
    const char* name;
    std::function<void(CubitFixture&)> run;
};

TEST(ComponentCubit, EdgeCases)
{
    const std::vector<CubitCase> cases{
        {"a burst of changes gives one re-read at the first quiet wake-up",
         [](CubitFixture& f) {
             // Changes at 100, 200, 300 and 400 ms. At 900 ms nothing has been read; the wake-up
             // at 1 s finds the last change 600 ms old, past the 500 ms limit.
             for (int i = 0; i < 4; ++i) {
                 f.clock.advance(100ms);
                 f.cubit.update();
             }
             f.clock.advance(500ms);
             EXPECT_TRUE(f.reads.calls.empty()) << "no wake-up yet";
             EXPECT_TRUE(f.cubit.isPending());
             f.clock.advance(100ms);
             ASSERT_EQ(f.reads.calls.size(), 1u) << "the wake-up at 1 s comes 600 ms after";
             f.clock.advance(3000ms);
             EXPECT_EQ(f.reads.calls.size(), 1u);
             // The pending mark goes when the re-read starts, not when it is answered: the read is
             // still open here.
             EXPECT_FALSE(f.cubit.isPending());
             f.answer(0, "AI0");
             EXPECT_EQ(f.states, QStringList({"UpdateLoading", "UpdateSuccess"}));
         }},
        {"tree events mark the component changed",
         [](CubitFixture& f) {
             f.clock.advance(100ms);
             Q_EMIT f.events.onTreeChanged(bridge::DeviceStructure{});
             f.clock.advance(900ms);
             EXPECT_EQ(f.reads.calls.size(), 1u);
         }},
        {"update followed by close starts no re-read",
         [](CubitFixture& f) {
             f.cubit.update();
             f.cubit.close();
             f.clock.advance(3000ms);
             EXPECT_TRUE(f.reads.calls.empty());
             EXPECT_EQ(f.clock.pendingTimers(), 0);
         }},
        {"a failed first read, then a tree change: the re-read sets the component",
         [](CubitFixture& f) {
             // get() reports with the Get states, the re-read with the Update states, even though
             // no component was loaded before it.
             auto first = f.cubit.get();
             f.fail(0);
             EXPECT_FALSE(f.cubit.component());
             f.clock.advance(100ms);
             Q_EMIT f.events.onTreeChanged(bridge::DeviceStructure{});
             f.clock.advance(900ms);
             f.answer(1, "AI0");
             EXPECT_EQ(f.states,
                       QStringList({"GetLoading", "GetFailure", "UpdateLoading", "UpdateSuccess"}));
             ASSERT_TRUE(f.cubit.component());
             EXPECT_EQ(f.cubit.component()->name, "AI0");
         }},
        {"overlapping reads ending oldest-last keep the newest component",
         [](CubitFixture& f) {
             auto first = f.cubit.get();
             auto second = f.cubit.getComponent();
             // The newest request wins, not the last answer. Once read 1 has set the component,
             // read 0 is stale and no GetSuccess follows for it.
             f.answer(1, "new");
             f.answer(0, "old");
             EXPECT_EQ(f.cubit.component()->name, "new");
             EXPECT_EQ(f.states, QStringList({"GetLoading", "UpdateLoading", "UpdateSuccess"}));
         }},
        {"an overtaken read that fails leaves the newer component",
         [](CubitFixture& f) {
             auto first = f.cubit.getComponent();
             auto second = f.cubit.getComponent();
             f.answer(1, "new");
             f.fail(0);
             EXPECT_EQ(f.cubit.component()->name, "new");
             EXPECT_EQ(f.states, QStringList({"UpdateLoading", "UpdateLoading", "UpdateSuccess"}));
         }},
        {"two successes in a row both reach the listeners",
         [](CubitFixture& f) {
             auto first = f.cubit.getComponent();
             f.answer(0, "a");
             auto second = f.cubit.getComponent();
             f.answer(1, "b");
             EXPECT_EQ(f.states, QStringList({"UpdateLoading", "UpdateSuccess", "UpdateLoading",
                                              "UpdateSuccess"}));
         }},
        {"a replaced property lands in the component by its dotted name, silently",
         [](CubitFixture& f) {
             auto first = f.cubit.get();
             bridge::NodeProperty inner("Color", "#000000", "string", false, {}, {});
             bridge::NodeProperty settings("Settings", "", "object", false, {}, {}, {inner});
             bridge::TreeNode node;
             node.properties = {settings};
             f.reads.calls.at(0).answer->complete(node);
             f.states.clear();
             f.cubit.replaceProperty("Settings.Color", inner.copyWith("#80FF0000"));
             // No property has this path, so nothing may change. The value differs from the first
             // one, so a replacement landing on Color by mistake would fail the check below.
             f.cubit.replaceProperty("Settings.Missing", inner.copyWith("#FFFFFF"));
             EXPECT_EQ(f.cubit.component()->properties.at(0).children.at(0).value, "#80FF0000");
             EXPECT_TRUE(f.states.isEmpty());
         }},
        {"a read that ends after close emits nothing",
         [](CubitFixture& f) {
             auto first = f.cubit.get();
             f.cubit.close();
             f.answer(0, "late");
             EXPECT_EQ(f.states, QStringList({"GetLoading"}));
             EXPECT_FALSE(f.cubit.component());
         }},
    };
    for (const CubitCase& c : cases) {
        SCOPED_TRACE(c.name);
        CubitFixture fixture;
        c.run(fixture);
    }
}

} // namespace
} // namespace component
