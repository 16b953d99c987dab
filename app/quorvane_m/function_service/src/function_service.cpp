/*
 * Links the button instruments to the connected device. Starts and stops pass straight to the
 * connection repository, lock changes come back as a forwarded signal, and a tap looks up the
 * current device when it happens. FunctionService owns the control and the function repository
 * built on it, while the connection feature is only referenced and must outlive it.
 */
#include "quorvane_m/function_service/function_service.h"

#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/shell/error_log.h"

#include <QPointer>

namespace function_service {

ConnectionAcquisitionControl::ConnectionAcquisitionControl(
    connection::OpenDAQRepository& repository, connection::OpenDAQDeviceRepository& devices)
    : m_repository(repository)
{
    // Signal to signal: the lock map is passed on unchanged.
    connect(&devices, &connection::OpenDAQDeviceRepository::devicesLockedChanged, this,
            &AcquisitionControl::devicesLockedChanged);
}

QCoro::Task<bool> ConnectionAcquisitionControl::startAcquisition(QString componentId)
{
    return m_repository.startAcquisition(std::move(componentId));
}

QCoro::Task<bool> ConnectionAcquisitionControl::stopAcquisition(QString componentId)
{
    return m_repository.stopAcquisition(std::move(componentId));
}

std::function<void(instruments::ButtonState)>
buttonTapOverDevices(instruments::FunctionRepository& repository,
                     connection::OpenDAQDeviceRepository& devices, std::string instrumentId)
{
    // Turns null when the device repository is destroyed, so a later tap finds no device instead
    // of a dangling pointer.
    QPointer<connection::OpenDAQDeviceRepository> current(&devices);
    return instruments::makeButtonTap(
        repository,
        [current]() -> std::optional<QString> {
            if (!current)
                return std::nullopt;
            const auto device = current->device();
            if (!device)
                return std::nullopt;
            return device->id;
        },
        std::move(instrumentId));
}

// Members are built in declaration order, so the control exists before the repository that takes
// it, and is destroyed after it.
FunctionService::FunctionService(connection::ConnectionFeature& connection)
    : m_connection(connection), m_control(std::make_unique<ConnectionAcquisitionControl>(
                                    connection.repository(), connection.devices())),
      m_repository(std::make_unique<instruments::FunctionRepository>(
          *m_control, [](const std::exception_ptr& error) { shell::logError(error); }))
{}

FunctionService::~FunctionService() = default;

std::unique_ptr<FunctionService> FunctionService::install(connection::ConnectionFeature& connection)
{
    return std::make_unique<FunctionService>(connection);
}

std::function<void(instruments::ButtonState)> FunctionService::tapFor(std::string instrumentId)
{
    return buttonTapOverDevices(*m_repository, m_connection.devices(), std::move(instrumentId));
}

} // namespace function_service
