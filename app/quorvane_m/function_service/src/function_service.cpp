#include "quorvane_m/function_service/function_service.h"

#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/shell/error_log.h"

#include <QPointer>

namespace function_service {

namespace {

class ConnectionAcquisitionControl final : public instruments::AcquisitionControl
{
public:
    explicit ConnectionAcquisitionControl(connection::ConnectionFeature& connection)
        : m_repository(connection.repository())
    {
        connect(&connection.devices(), &connection::OpenDAQDeviceRepository::devicesLockedChanged,
                this, &AcquisitionControl::devicesLockedChanged);
    }

    QCoro::Task<bool> startAcquisition(QString componentId) override
    {
        return m_repository.startAcquisition(std::move(componentId));
    }
    QCoro::Task<bool> stopAcquisition(QString componentId) override
    {
        return m_repository.stopAcquisition(std::move(componentId));
    }

private:
    connection::OpenDAQRepository& m_repository;
};

} // namespace

FunctionService::FunctionService(connection::ConnectionFeature& connection)
    : m_connection(connection),
      m_control(std::make_unique<ConnectionAcquisitionControl>(connection)),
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
    QPointer<connection::OpenDAQDeviceRepository> devices(&m_connection.devices());
    return instruments::makeButtonTap(
        *m_repository,
        [devices]() -> std::optional<QString> {
            if (!devices)
                return std::nullopt;
            const auto device = devices->device();
            if (!device)
                return std::nullopt;
            return device->id;
        },
        std::move(instrumentId));
}

} // namespace function_service
