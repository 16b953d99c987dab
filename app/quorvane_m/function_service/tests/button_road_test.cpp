// A START/STOP button on QV-1001 through the real bridge, plug-in and
// simulated bench on its manual clock: it starts acquisition, shows STOP,
// stops it again, and a lock on the bench turns it off within a poll.

#include "quorvane/button/button_view.h"
#include "quorvane_m/connection/testing/connected_bench.h"
#include "quorvane_m/function_service/function_service.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace instruments;
using testing_support::runToEnd;

const QString quenby = QStringLiteral("daq.nd://127.0.0.1:7420");

void run(QCoro::Task<> task)
{
    ASSERT_TRUE(runToEnd(std::move(task), std::chrono::seconds(30)));
}

// The task's result within 30 s, else a failure.
template <typename T>
T value(QCoro::Task<T> task)
{
    return connection::testing::ConnectedBench::run(std::move(task));
}

TEST(ButtonRoad, StartsStopsAndFollowsTheBenchLock)
{
    connection::testing::ConnectionBench bench(true);
    ASSERT_TRUE(bench.started);
    connection::ConnectToDeviceEvent connect;
    connect.connectionString = quenby;
    run(bench.connectBloc.add(connect));
    ASSERT_TRUE(bench.connectBloc.isConnected());
    const QString device = *bench.devices.device()->id;

    function_service::ConnectionAcquisitionControl control(bench.repository, bench.devices);
    std::vector<std::string> errors;
    FunctionRepository service(control, [&](const std::exception_ptr& error) {
        errors.push_back(common::describeException(error));
    });
    auto fields = ButtonWidget::newButtonFields();
    ButtonCallbacks wiring;
    wiring.initializeWidgetFunction = [&](auto channel, const ButtonWidget& button) {
        service.sendController(button.id(), channel);
    };
    wiring.onTap = function_service::buttonTapOverDevices(service, bench.devices, fields.id);
    ButtonView view(
        std::make_shared<ButtonWidget>(fields, ControlWidgetCallbacks{}, wiring, false));
    view.resize(240, 160);
    view.show();
    const auto title = [&] {
        return view.toggle()->button()->text();
    };
    const auto shows = [&](const char* text) {
        return QTest::qWaitFor([&] { return title() == text; }, 20000);
    };
    EXPECT_EQ(title(), "LOADING");

    // The first poll after registering: the device is not acquiring.
    bench.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(shows("START"));

    QTest::mouseClick(view.toggle()->button(), Qt::LeftButton);
    ASSERT_TRUE(shows("STOP"));
    EXPECT_EQ(service.lastState(fields.id), (ButtonStateMessage{false, ButtonState::off}));
    EXPECT_TRUE(value(bench.repository.getDevicesLocked())->value(device));
    // The poll agrees: the device runs, so a tap stops.
    bench.clock.advance(std::chrono::seconds(1));
    QTest::qWait(200);
    EXPECT_EQ(title(), "STOP");

    QTest::mouseClick(view.toggle()->button(), Qt::LeftButton);
    ASSERT_TRUE(shows("START"));
    EXPECT_FALSE(value(bench.repository.getDevicesLocked())->value(device, true));

    // A lock on the bench turns every button off within a poll.
    EXPECT_TRUE(value(bench.repository.setDeviceLock(device, true)));
    bench.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(shows("STOP"));
    EXPECT_TRUE(value(bench.repository.setDeviceLock(device, false)));
    bench.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(shows("START"));
    EXPECT_TRUE(errors.empty());

    run(bench.connectBloc.add(connection::DisconnectEvent{}));
}

} // namespace
