/*
 * Checks how FunctionRepository turns start and stop requests and device lock maps into messages
 * for registered buttons. A request goes through execute to the fake control, and its answer
 * decides whether the button's channel hears anything. A published lock map goes the other way, to
 * the open channels of all registered buttons. The fake answers without suspending, so results can
 * be checked right after the call, with no event loop.
 */
#include "quorvane/button/function_repository.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace instruments;

class FakeControl final : public AcquisitionControl
{
public:
    enum class Answer
    {
        yes,
        no,
        raise,
    };
    Answer answer = Answer::yes;
    std::vector<std::pair<QString, bool>> calls;

    QCoro::Task<bool> startAcquisition(QString id) override { return reply(id, true); }
    QCoro::Task<bool> stopAcquisition(QString id) override { return reply(id, false); }
    void publish(QMap<QString, bool> locked) { Q_EMIT devicesLockedChanged(locked); }

private:
    // The co_return makes this a coroutine, so the exception is stored in the task and surfaces
    // where the task is awaited, not inside startAcquisition. The call is recorded first, so
    // refused and failing requests are counted too.
    QCoro::Task<bool> reply(QString id, bool start)
    {
        calls.emplace_back(id, start);
        if (answer == Answer::raise)
            throw std::runtime_error("worker failed");
        co_return answer == Answer::yes;
    }
};

struct Recorded
{
    std::shared_ptr<ButtonStateChannel> channel = std::make_shared<ButtonStateChannel>();
    std::vector<ButtonStateMessage> messages;

    Recorded()
    {
        // The lambda writes through this, so a Recorded must not be moved once built.
        QObject::connect(channel.get(), &ButtonStateChannel::delivered,
                         [this](const ButtonStateMessage& m) { messages.push_back(m); });
    }
};

// The repository comes last because it is constructed with control and its error handler writes to
// errors; both have to exist before it and outlive it.
struct Service
{
    FakeControl control;
    std::vector<std::string> errors;
    FunctionRepository repository{control, [this](const std::exception_ptr& error) {
                                      errors.push_back(common::describeException(error));
                                  }};
};

TEST(FunctionRepository, LockMapsRepublishEveryButton)
{
    struct Case
    {
        QMap<QString, bool> map;
        std::optional<ButtonState> shown;
    };
    // In these maps the result is on as soon as an entry other than "/quorvanem" is false, else
    // off. With "/QV-1001" true and "/QV-1002" false it is on; "/quorvanem" false alone gives off.
    // An empty map sends nothing.
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{{"/quorvanem", false}}, ButtonState::off},
        {{{"/quorvanem", true}}, ButtonState::off},
        {{{"/quorvanem", true}, {"/QV-1001", false}}, ButtonState::on},
        {{{"/QV-1001", true}, {"/QV-1002", true}}, ButtonState::off},
        {{{"/QV-1001", true}, {"/QV-1002", false}}, ButtonState::on},
    };
    for (const auto& c : cases) {
        Service service;
        Recorded first, second;
        service.repository.sendController("button_1", first.channel);
        service.repository.sendController("button_2", second.channel);
        service.control.publish(c.map);
        for (const auto* recorded : {&first, &second}) {
            if (!c.shown) {
                EXPECT_TRUE(recorded->messages.empty());
                continue;
            }
            ASSERT_EQ(recorded->messages.size(), 1u);
            EXPECT_EQ(recorded->messages[0], (ButtonStateMessage{false, *c.shown}));
        }
    }
}

TEST(FunctionRepository, ExecuteSendsBusyThenTheNewState)
{
    struct Case
    {
        bool start;
        FakeControl::Answer answer;
        std::vector<ButtonStateMessage> sent;
        std::optional<ButtonStateMessage> stored;
        bool error;
    };
    using A = FakeControl::Answer;
    // A successful start sends busy with on, then off without busy; a stop mirrors this. A refusal
    // or an exception sends and stores nothing, not even the busy message, and only the exception
    // reaches the error handler.
    const std::vector<Case> cases{
        {true,
         A::yes,
         {{true, ButtonState::on}, {false, ButtonState::off}},
         ButtonStateMessage{false, ButtonState::off},
         false},
        {false,
         A::yes,
         {{true, ButtonState::off}, {false, ButtonState::on}},
         ButtonStateMessage{false, ButtonState::on},
         false},
        {true, A::no, {}, std::nullopt, false},
        {false, A::raise, {}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        Service service;
        service.control.answer = c.answer;
        Recorded button;
        service.repository.sendController("button_1", button.channel);
        service.repository.execute({"/QV-1001", c.start, "button_1"});
        ASSERT_EQ(service.control.calls.size(), 1u);
        EXPECT_EQ(service.control.calls[0], std::make_pair(QString("/QV-1001"), c.start));
        EXPECT_EQ(button.messages, c.sent) << c.start;
        EXPECT_EQ(service.repository.lastState("button_1"), c.stored);
        EXPECT_EQ(service.errors.size(), c.error ? 1u : 0u);
    }
}

TEST(FunctionRepository, ClosedAndReplacedChannelsGetNothing)
{
    Service service;
    Recorded first, second;
    service.repository.sendController("button_1", first.channel);
    // Registering a second channel under the same id closes the first and takes its place.
    service.repository.sendController("button_1", second.channel);
    EXPECT_TRUE(first.channel->isClosed());
    service.control.publish({{"/QV-1001", false}});
    EXPECT_TRUE(first.messages.empty());
    EXPECT_EQ(second.messages.size(), 1u);
    // A closed channel gets no further message, yet the lock map still updates the stored state:
    // the sole device is now true, so it becomes off.
    second.channel->close();
    service.control.publish({{"/QV-1001", true}});
    EXPECT_EQ(second.messages.size(), 1u);
    EXPECT_EQ(service.repository.lastState("button_1"),
              (ButtonStateMessage{false, ButtonState::off}));

    // Nothing registered: the request's state is only stored.
    service.repository.execute({"/QV-1001", true, "button_9"});
    EXPECT_EQ(service.repository.lastState("button_9"),
              (ButtonStateMessage{false, ButtonState::off}));
    EXPECT_FALSE(service.repository.isRegistered("button_9"));
}

TEST(FunctionRepository, TapSendsTheShownStateOrLogsWithoutDevice)
{
    Service service;
    std::optional<QString> device;
    // The device is asked for at each tap, not when the handler is made, so the later assignment
    // takes effect without building a new one.
    const auto tap = makeButtonTap(
        service.repository, [&] { return device; }, "button_1");
    tap(ButtonState::on);
    EXPECT_TRUE(service.control.calls.empty());
    device = "/QV-1001";
    tap(ButtonState::idle);
    tap(ButtonState::on);
    ASSERT_EQ(service.control.calls.size(), 2u);
    // An idle button stops.
    EXPECT_FALSE(service.control.calls[0].second);
    EXPECT_TRUE(service.control.calls[1].second);
}

} // namespace
