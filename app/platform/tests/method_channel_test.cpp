#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <optional>
#include <stdexcept>

#include "quorvane/platform/method_channel.h"

using namespace platform;

namespace {

class MethodChannelTest : public ::testing::Test
{
protected:
    // Calls `method` on `channel` and waits for the answer on the event loop.
    std::optional<MethodResponse> call(const std::string& channel, const std::string& method,
                                       const EncodableValue& arguments = {})
    {
        std::optional<MethodResponse> response;
        MethodChannel(&messenger, channel)
            .invokeMethod(method, arguments,
                          [&response](const MethodResponse& r) { response = r; });
        (void)QTest::qWaitFor([&] { return response.has_value(); }, 20000);
        return response;
    }

    BinaryMessenger messenger;
};

TEST_F(MethodChannelTest, RoutesACallToTheHandlerOfItsChannel)
{
    std::string seenOther;
    MethodChannel(&messenger, "other").setMethodCallHandler([&](const MethodCall& c, auto r) {
        seenOther = c.method;
        r->success();
    });
    MethodChannel(&messenger, "calc").setMethodCallHandler([](const MethodCall& c, auto r) {
        const auto& args = std::get<EncodableList>(c.arguments.variant());
        r->success(args[0].longValue() + args[1].longValue());
    });

    const auto response =
        call("calc", "add", EncodableList{std::int32_t{2}, std::int64_t{40}});
    ASSERT_TRUE(response);
    ASSERT_TRUE(std::holds_alternative<MethodSuccess>(*response));
    EXPECT_EQ(std::get<MethodSuccess>(*response).value, EncodableValue(std::int64_t{42}));
    EXPECT_TRUE(seenOther.empty());
}

TEST_F(MethodChannelTest, DeliversErrorResults)
{
    MethodChannel(&messenger, "alert").setMethodCallHandler([](const MethodCall&, auto r) {
        r->error("SOUND_PLAY_ERROR", "Could not play the embedded alert.wav");
    });
    const auto response = call("alert", "playShortBeep");
    ASSERT_TRUE(response);
    const auto* error = std::get_if<MethodError>(&*response);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, "SOUND_PLAY_ERROR");
    EXPECT_EQ(error->message, "Could not play the embedded alert.wav");
    EXPECT_TRUE(error->details.isNull());
}

TEST_F(MethodChannelTest, AnswersNotImplemented)
{
    MethodChannel(&messenger, "explicit").setMethodCallHandler([](const MethodCall&, auto r) {
        r->notImplemented();
    });
    MethodChannel(&messenger, "silent").setMethodCallHandler([](const MethodCall&, auto) {});

    for (const char* channel : {"explicit", "silent", "nobody_listens"}) {
        const auto response = call(channel, "anything");
        ASSERT_TRUE(response) << channel;
        EXPECT_TRUE(std::holds_alternative<MethodNotImplemented>(*response)) << channel;
    }
}

TEST_F(MethodChannelTest, AThrowingHandlerAnswersWithAnError)
{
    MethodChannel(&messenger, "broken").setMethodCallHandler([](const MethodCall&, auto) {
        throw std::runtime_error("device gone");
    });
    const auto response = call("broken", "x");
    ASSERT_TRUE(response);
    const auto* error = std::get_if<MethodError>(&*response);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, "UNHANDLED_EXCEPTION");
    EXPECT_EQ(error->message, "device gone");
}

TEST_F(MethodChannelTest, OnlyTheFirstAnswerCounts)
{
    MethodChannel(&messenger, "twice").setMethodCallHandler([](const MethodCall&, auto r) {
        r->success(std::int32_t{1});
        r->success(std::int32_t{2});
    });
    int answers = 0;
    MethodChannel(&messenger, "twice").invokeMethod("x", {}, [&](const MethodResponse& r) {
        ++answers;
        EXPECT_EQ(std::get<MethodSuccess>(r).value, EncodableValue(std::int32_t{1}));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 20000)) << "no answer arrived";
    // A second answer would follow at once; a moment for it to show.
    QTest::qWait(50);
    EXPECT_EQ(answers, 1);
}

TEST_F(MethodChannelTest, HandlersAndRepliesRunOnTheMessengerThread)
{
    QThread* handlerThread = nullptr;
    std::shared_ptr<MethodResult> pending;
    MethodChannel(&messenger, "threads").setMethodCallHandler([&](const MethodCall&, auto r) {
        handlerThread = QThread::currentThread();
        pending = std::move(r);
    });

    QThread* replyThread = nullptr;
    bool answered = false;
    std::unique_ptr<QThread> caller(QThread::create([&] {
        MethodChannel(&messenger, "threads").invokeMethod("x", {}, [&](const MethodResponse&) {
            replyThread = QThread::currentThread();
            answered = true;
        });
    }));
    caller->start();
    caller->wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending != nullptr; }, 20000));

    // Answered from a worker thread, the reply still arrives on the messenger's.
    std::unique_ptr<QThread> worker(QThread::create([&] { pending->success(); }));
    worker->start();
    worker->wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    EXPECT_EQ(handlerThread, messenger.thread());
    EXPECT_EQ(replyThread, messenger.thread());
}

TEST_F(MethodChannelTest, RemovingTheHandlerStopsDelivery)
{
    MethodChannel channel(&messenger, "gone");
    channel.setMethodCallHandler([](const MethodCall&, auto r) { r->success(); });
    channel.setMethodCallHandler({});
    EXPECT_FALSE(messenger.hasMessageHandler("gone"));
    const auto response = call("gone", "x");
    ASSERT_TRUE(response);
    EXPECT_TRUE(std::holds_alternative<MethodNotImplemented>(*response));
}

} // namespace
