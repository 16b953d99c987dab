/*
 * Drives a live state widget with a fake record and a fixture that stands in for the app: its
 * callbacks count resolves, closed streams and changed records, and its channel carries the
 * catalogue's messages. Showing the state resolves its signals through the injected callback, and
 * later messages either trim that list or resolve it anew. Existence answers are handled on a
 * later turn of the event loop, so a test has to let the loop run before it checks their effect.
 * The last test follows a settings page from its opening to the record handed back.
 */
#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace instruments;

// A record of the smallest kind: only the common members.
class FakeRecord final : public ControlWidget
{
public:
    FakeRecord(std::vector<std::string> ids, ControlWidgetCallbacks callbacks,
               ControlWidgetState state = ControlWidgetState::editing)
        : m_ids(std::move(ids)), m_callbacks(std::move(callbacks)), m_state(state)
    {}
    ControlWidgetType type() const override { return ControlWidgetType::led; }
    const std::vector<std::string>& signalIds() const override { return m_ids; }
    ControlWidgetState state() const override { return m_state; }
    const std::string& id() const override { return m_id; }
    const std::string& name() const override { return m_id; }
    bool showLegend() const override { return true; }
    bool showTitle() const override { return false; }
    DataType dataType() const override { return DataType::act; }
    std::int64_t displayWindowInMicroseconds() const override { return 500000; }
    bool needUpdate() const override { return false; }
    const ControlWidgetCallbacks& callbacks() const override { return m_callbacks; }
    common::Json toJson() const override { return common::Json::object(); }
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy&) const override
    {
        // The requested changes are ignored: the result is a plain duplicate, but still a new
        // object with its own identity.
        return std::make_shared<FakeRecord>(*this);
    }

private:
    std::vector<std::string> m_ids;
    ControlWidgetCallbacks m_callbacks;
    ControlWidgetState m_state;
    std::string m_id = "led_1";
};

// Makes the protected hooks observable by counting their calls instead of painting or clearing
// anything.
class RecordingState final : public ControlWidgetLiveState
{
public:
    using ControlWidgetLiveState::ControlWidgetLiveState;
    int redraws = 0;
    int resets = 0;

protected:
    void redraw() override { ++redraws; }
    void onReset() override { ++resets; }
};

common::SignalInfo info(const std::string& id)
{
    common::SignalInfo result;
    result.id = id;
    result.used = true;
    return result;
}

// The callbacks capture this fixture by pointer, so each test declares it before its states and it
// is destroyed after them.
struct Fixture
{
    Fixture()
    {
        callbacks.signalsBlocListener = channel;
        callbacks.initializeWidgetFunction = [this](common::InstrumentDataController& controller,
                                                    const ControlWidget&) {
            ++initializations;
            // A controller comes back on each resolve, so the signal is connected only at its
            // first appearance. A second connection would count one closing twice. The search must
            // run before the push below, or the controller would always be found.
            if (std::find(controllers.begin(), controllers.end(), &controller) == controllers.end())
                QObject::connect(&controller, &common::InstrumentDataController::closed,
                                 [this] { ++closed; });
            controllers.push_back(&controller);
            // The answer is the whole catalogue whatever the record asks for, so a resolve after
            // "b" was dropped brings the list back to two entries.
            return catalogue;
        };
        callbacks.changeWidget = [this](ControlWidgetRecord record) {
            changed.push_back(record);
        };
    }
    std::shared_ptr<FakeRecord> record(ControlWidgetState state = ControlWidgetState::editing)
    {
        // The record gets its own copy of the callbacks, so a callback set on the fixture later
        // does not reach records made before.
        return std::make_shared<FakeRecord>(std::vector<std::string>{"a", "b"}, callbacks, state);
    }
    void publish(const common::SignalEventMessage& message)
    {
        channel->publish(message);
        // Runs the event loop once, so that handling queued by the message is done when this
        // returns.
        QTest::qWait(0);
    }

    // Initialised before the constructor body runs, so the callbacks there receive a real channel
    // and not a null pointer.
    std::shared_ptr<common::SignalEventChannel> channel =
        std::make_shared<common::SignalEventChannel>();
    ControlWidgetCallbacks callbacks;
    std::vector<common::SignalInfo> catalogue{info("a"), info("b")};
    int initializations = 0;
    int closed = 0;
    std::vector<common::InstrumentDataController*> controllers;
    std::vector<ControlWidgetRecord> changed;
};

TEST(ControlWidgetLiveState, FollowsTheCataloguesAnswersForItsOwnIds)
{
    Fixture f;
    RecordingState state(f.record());
    state.show();
    ASSERT_EQ(f.initializations, 1);
    ASSERT_EQ(state.resolvedSignals().size(), 2u);

    // Another instrument's signal: nothing.
    f.publish(common::SignalExistenceMessage{"c", false, std::nullopt});
    EXPECT_EQ(state.resolvedSignals().size(), 2u);
    EXPECT_EQ(f.initializations, 1);
    // Gone: its entry leaves the resolved list without a new resolve.
    f.publish(common::SignalExistenceMessage{"b", false, std::nullopt});
    ASSERT_EQ(state.resolvedSignals().size(), 1u);
    EXPECT_EQ(state.resolvedSignals()[0].id, "a");
    EXPECT_EQ(f.initializations, 1);
    // Known again: resolved anew.
    f.publish(common::SignalExistenceMessage{"b", true, true});
    EXPECT_EQ(f.initializations, 2);
    EXPECT_EQ(state.resolvedSignals().size(), 2u);
    // Known and resolved already: nothing.
    f.publish(common::SignalExistenceMessage{"a", true, true});
    EXPECT_EQ(f.initializations, 2);
    // Unlike an existence answer this names no signal, and it resolves again even though both are
    // already resolved: the count goes from 2 to 3.
    f.publish(common::SignalsUpdateMessage{});
    EXPECT_EQ(f.initializations, 3);
    f.publish(common::SignalsResetMessage{});
    EXPECT_EQ(state.resets, 1);
    // Every resolve used the state's one controller.
    for (auto* controller : f.controllers)
        EXPECT_EQ(controller, &state.dataChannel());
}

TEST(ControlWidgetLiveState, ExistenceAnswersWaitForTheCurrentDelivery)
{
    Fixture f;
    RecordingState state(f.record());
    state.show();
    // Starts at 0, a value the list never has here, so reading 2 below also proves that the slot
    // ran.
    std::size_t seenDuringDelivery = 0;
    QObject::connect(f.channel.get(), &common::SignalEventChannel::message,
                     [&] { seenDuringDelivery = state.resolvedSignals().size(); });
    // Published on the channel directly, because the fixture's own publish would run the event
    // loop and hide the moment between delivery and handling.
    f.channel->publish(common::SignalExistenceMessage{"b", false, std::nullopt});
    EXPECT_EQ(seenDuringDelivery, 2u);
    EXPECT_EQ(state.resolvedSignals().size(), 2u);
    QTest::qWait(0);
    EXPECT_EQ(state.resolvedSignals().size(), 1u);
}

TEST(ControlWidgetLiveState, AdoptsOnlyANewRecordAndClosesItsStreamWhenRemoved)
{
    Fixture f;
    auto record = f.record();
    {
        // The inner scope destroys the state before the fixture, so the closing of its stream can
        // be counted after it.
        RecordingState state(record);
        state.show();
        state.setRecord(record);
        EXPECT_EQ(f.initializations, 1);
        // Equal in content to the first record but a different object: adoption goes by identity,
        // so this one is resolved and the same pointer above is not.
        auto other = f.record();
        state.setRecord(other);
        EXPECT_EQ(f.initializations, 2);
        EXPECT_EQ(state.record(), other);
        EXPECT_EQ(f.closed, 0);
    }
    EXPECT_EQ(f.closed, 1);
}

TEST(ControlWidgetLiveState, TheSettingsPageHandsItsRecordToTheView)
{
    Fixture f;
    QWidget* page = nullptr;
    // Set before any record is made, since each record copies the callbacks when it is created.
    f.callbacks.settingsWidget = [&](const ControlWidget&) {
        page = new QWidget;
        return page;
    };
    auto edited = f.record();
    auto* state = new RecordingState(f.record());
    ui_kit::NavigationStack stack(state);
    stack.show();
    common::runDetached(state->openSettings(), {});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(stack.top(), page);
    // The variant has to hold exactly the ControlWidgetRecord type. Without the explicit type it
    // would hold a pointer to FakeRecord, which is a different type to QVariant.
    stack.pop(QVariant::fromValue<ControlWidgetRecord>(edited));
    QTest::qWait(0);
    ASSERT_EQ(f.changed.size(), 1u);
    EXPECT_EQ(f.changed[0], edited);

    // Closed without a record: nothing changes. Viewing: no page at all.
    common::runDetached(state->openSettings(), {});
    stack.pop();
    QTest::qWait(0);
    EXPECT_EQ(f.changed.size(), 1u);
    auto* viewing = new RecordingState(f.record(ControlWidgetState::viewing));
    ui_kit::NavigationStack viewingStack(viewing);
    // Still points to the page of the second opening, so it is cleared to make a new page
    // detectable.
    page = nullptr;
    common::runDetached(viewing->openSettings(), {});
    EXPECT_EQ(page, nullptr);
}

} // namespace
