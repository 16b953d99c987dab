#include "quorvanem/bridge/message_types.h"

#include "quorvanem/bridge/connection_info.h"
#include "quorvanem/bridge/device_events.h"
#include "quorvanem/bridge/log_file_info.h"
#include "quorvanem/bridge/opendaq_result.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <string_view>
#include <utility>

namespace bridge {

namespace {

struct TypeName
{
    QMetaType type;
    std::string_view name;
};

// Models add their row here when they become message values.
const std::array<TypeName, 17>& typeNames()
{
    static const std::array<TypeName, 17> table = {{
        {QMetaType::fromType<bool>(), "bool"},
        {QMetaType::fromType<qint64>(), "int"},
        {QMetaType::fromType<int>(), "int"},
        {QMetaType::fromType<double>(), "double"},
        {QMetaType::fromType<QString>(), "String"},
        {QMetaType::fromType<QStringList>(), "List<String>"},
        {QMetaType::fromType<QVariantList>(), "List"},
        {QMetaType::fromType<QVariantMap>(), "Map"},
        {QMetaType::fromType<QByteArray>(), "Bytes"},
        {QMetaType::fromType<OpenDAQResult>(), "OpenDAQResult"},
        {QMetaType::fromType<QMap<QString, bool>>(), "Map<String, bool>"},
        {QMetaType::fromType<ConnectionInfoList>(), "List<ConnectionInfo>"},
        {QMetaType::fromType<ClientType>(), "ClientType"},
        {QMetaType::fromType<GroupDeviceInfo>(), "GroupDeviceInfo"},
        {QMetaType::fromType<DeviceStructure>(), "DeviceStructure"},
        {QMetaType::fromType<DeviceStatusEvent>(), "DeviceStatusEvent"},
        {QMetaType::fromType<LogFileInfoList>(), "List<LogFileInfo>"},
    }};
    return table;
}

} // namespace

std::string readableTypeName(QMetaType type)
{
    if (!type.isValid())
        return "Null";
    for (const auto& row : typeNames()) {
        if (row.type == type)
            return std::string(row.name);
    }
    return "Object";
}

std::string readableTypeName(const QVariant& value)
{
    return readableTypeName(value.metaType());
}

} // namespace bridge
