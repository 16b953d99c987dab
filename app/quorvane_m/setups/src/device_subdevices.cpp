/*
 * Reads which modules a device holds and who they are. The structure is fetched first and then the
 * information of one module after another, with a time limit on each request. An unreadable
 * structure gives no list at all, while an unreadable module stays in the list with less detail,
 * so callers can tell an unknown list from an empty one.
 */
#include "quorvane_m/setups/device_subdevices.h"

#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvanem/common/async.h"

#include <QDebug>

namespace setups {

namespace {

OptionalText infoText(const bridge::NodePropertyList& info, const QString& name)
{
    // The first property with the name decides; later ones with the same name are not looked at.
    for (const auto& property : info) {
        if (property.name == name)
            return cleanedText(OptionalText(property.value));
    }
    return std::nullopt;
}

QString describe(const std::exception_ptr& error)
{
    return QString::fromStdString(common::describeException(error));
}

} // namespace

QCoro::Task<std::optional<std::vector<QmsSubdevice>>>
readDeviceSubdevices(connection::OpenDAQRepository& repository, QString deviceId,
                     std::chrono::milliseconds limit)
{
    // subdeviceListing() passes an empty id for a device that has none, and that ends here without
    // a request.
    if (deviceId.trimmed().isEmpty())
        co_return std::nullopt;
    bridge::DeviceStructure structure;
    try {
        auto reading = repository.facade().getDeviceChannelsAndFunctionBlocks(deviceId);
        auto limited = common::withTimeout(std::move(reading), limit);
        structure = co_await std::move(limited);
    } catch (...) {
        qDebug().noquote() << "readDeviceSubdevices: the structure of" << deviceId
                           << "could not be read:" << describe(std::current_exception());
        co_return std::nullopt;
    }

    std::vector<QmsSubdevice> subdevices;
    subdevices.reserve(structure.subDevices.size());
    for (const auto& [id, name] : structure.subDevices) {
        QmsSubdevice subdevice;
        // The slot is the part after the last slash: "/a/b/c" gives "c", and an id without a slash
        // is taken whole.
        subdevice.slot = id.section(QLatin1Char('/'), -1);
        bridge::NodePropertyList info;
        // The limit applies to each request on its own, so a device with four modules can take up
        // to five limits in all.
        try {
            auto reading = repository.getDeviceInfo(id);
            auto limited = common::withTimeout(std::move(reading), limit);
            info = co_await std::move(limited);
        } catch (...) {
            // Its identity stays absent; the slot and name still tell it apart.
            qDebug().noquote() << "readDeviceSubdevices: no device information for" << id << ":"
                               << describe(std::current_exception());
        }
        // After a failed read the property list is empty, so these lookups find nothing and the
        // name falls back to the one in the structure.
        subdevice.model = infoText(info, QStringLiteral("model"));
        subdevice.deviceName = infoText(info, QStringLiteral("name"));
        if (!subdevice.deviceName)
            subdevice.deviceName = cleanedText(OptionalText(name));
        subdevice.manufacturer = infoText(info, QStringLiteral("manufacturer"));
        subdevice.serialNumber = infoText(info, QStringLiteral("serialNumber"));
        subdevices.push_back(std::move(subdevice));
    }
    co_return subdevices;
}

SubdeviceLister subdeviceListing(connection::OpenDAQRepository& repository)
{
    // The repository is captured by reference and must outlive the lister and the tasks it starts.
    return [&repository](const connection::OpenDAQDevice& device)
               -> QCoro::Task<std::optional<std::vector<QmsSubdevice>>> {
        auto listing = readDeviceSubdevices(repository, device.id.value_or(QString()));
        co_return co_await std::move(listing);
    };
}

} // namespace setups
