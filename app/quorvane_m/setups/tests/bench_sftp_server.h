#pragma once

// The SFTP server's fixture beside the simulated devices of the whole suite,
// one of them connected.

#include "quorvane/testing/run_to_end.h"
#include "sftp_server_fixture.h"
#include "suite_bench.h"

#include <chrono>

namespace setups::testing {

class BenchSftpServer : public WithSuiteBench<SftpServer>
{
protected:
    void SetUp() override
    {
        SftpServer::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(s_bench->started);
    }

    // Connects the bench to the device of that serial number, unless a device
    // is connected already.
    static void connectBenchTo(const QString& serialNumber)
    {
        if (s_bench->devices.device())
            return;
        ASSERT_TRUE(testing_support::runToEnd(s_bench->connectBloc.add([&] {
            connection::ConnectToDeviceEvent event;
            event.device = s_bench->discovery.findBySerialNumber(serialNumber);
            event.connectionString = event.device->deviceConnectionString.value_or(QString());
            return event;
        }()),
                                              std::chrono::seconds(30)));
    }

    // Locks or unlocks the connected device; true when the device took it.
    static bool setBenchLock(bool locked)
    {
        bool done = false;
        const QString id = s_bench->devices.device()->id.value_or(QString());
        EXPECT_TRUE(testing_support::runToEnd(
            [](QString id, bool locked, bool& done) -> QCoro::Task<> {
                done = co_await s_bench->repository.setDeviceLock(id, locked);
            }(id, locked, done),
            std::chrono::seconds(10)));
        return done;
    }
};

} // namespace setups::testing
