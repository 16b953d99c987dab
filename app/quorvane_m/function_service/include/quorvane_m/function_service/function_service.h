#pragma once

// The button instruments' start/stop service of the running app, one for the
// run, over the connection layer's repositories. The views take it from here.

#include "quorvane/button/function_repository.h"

#include <memory>

namespace connection {
class ConnectionFeature;
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection

namespace function_service {

// Start and stop through the worker; the lock map from the device
// repository's poll.
class ConnectionAcquisitionControl final : public instruments::AcquisitionControl
{
    Q_OBJECT

public:
    ConnectionAcquisitionControl(connection::OpenDAQRepository& repository,
                                 connection::OpenDAQDeviceRepository& devices);

    QCoro::Task<bool> startAcquisition(QString componentId) override;
    QCoro::Task<bool> stopAcquisition(QString componentId) override;

private:
    connection::OpenDAQRepository& m_repository;
};

// The tap handler of a shown button over the current device.
std::function<void(instruments::ButtonState)>
buttonTapOverDevices(instruments::FunctionRepository& repository,
                     connection::OpenDAQDeviceRepository& devices, std::string instrumentId);

class FunctionService
{
public:
    explicit FunctionService(connection::ConnectionFeature& connection);
    ~FunctionService();
    FunctionService(const FunctionService&) = delete;
    FunctionService& operator=(const FunctionService&) = delete;

    static std::unique_ptr<FunctionService> install(connection::ConnectionFeature& connection);

    instruments::FunctionRepository& repository() { return *m_repository; }
    // The tap handler of a shown button: the current device's id goes with it.
    std::function<void(instruments::ButtonState)> tapFor(std::string instrumentId);

private:
    connection::ConnectionFeature& m_connection;
    std::unique_ptr<instruments::AcquisitionControl> m_control;
    std::unique_ptr<instruments::FunctionRepository> m_repository;
};

} // namespace function_service
