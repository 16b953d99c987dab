#pragma once

// Setup archives that carry only their identity records, for the tests that
// find the device an archive belongs to.

#include "quorvane_m/setups/qms_archive.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace setups::testing {

inline QmsOrigin origin(OptionalText serial, OptionalText connectionString = {},
                        OptionalText name = {}, OptionalText model = {})
{
    QmsOrigin result;
    result.serialNumber = std::move(serial);
    result.connectionString = std::move(connectionString);
    result.deviceName = std::move(name);
    result.model = std::move(model);
    return result;
}

// An empty configuration and no views, with meta.json and one configuration
// per member.
inline QByteArray archiveOf(const std::optional<QmsOrigin>& deviceOrigin,
                            const std::optional<QmsGroup>& group = {},
                            const QStringList& memberSerials = {})
{
    std::vector<QmsSetupMember> members;
    for (const auto& serial : memberSerials)
        members.push_back({origin(serial), QStringLiteral("{}")});
    QmsArchive archive;
    archive.addFile(QStringLiteral("config.json"), "{}");
    archive.addFile(QStringLiteral("views.json"), "[]");
    if (const auto meta = qmsMetaJson(deviceOrigin, group, members))
        archive.addFile(QStringLiteral("meta.json"),
                        QByteArray::fromStdString(common::writeJson(*meta)));
    for (const auto& serial : memberSerials)
        archive.addFile(QStringLiteral("configs/%1.json").arg(serial), "{}");
    return encodeZip(archive);
}

} // namespace setups::testing
