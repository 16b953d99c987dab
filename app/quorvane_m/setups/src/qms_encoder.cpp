#include "quorvane_m/setups/qms_encoder.h"

#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_image_utils.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"
#include "quorvanem/common/utf8.h"

namespace setups {

QByteArray encodeQms(const QuorvaneMSetup& setup, const QString& viewsKey)
{
    QmsArchive archive;
    archive.addFile(QStringLiteral("config.json"), setup.configJson.toUtf8());
    common::Json views = common::Json::array();
    for (const auto& view : setup.views)
        views.push_back(view);
    archive.addFile(QStringLiteral("views.json"),
                    QByteArray::fromStdString(common::writeJson(views)));
    for (const auto& member : setup.members)
        if (member.origin.serialNumber)
            archive.addFile(memberConfigEntry(*member.origin.serialNumber),
                            member.configJson.toUtf8());
    if (const auto meta = qmsMetaJson(setup.origin, setup.group, setup.members))
        archive.addFile(QStringLiteral("meta.json"),
                        QByteArray::fromStdString(common::writeJson(*meta)));
    if (setup.icon)
        archive.addFile(QStringLiteral("icon.png"), *setup.icon);
    for (int index = 0; index < static_cast<int>(setup.views.size()); ++index)
        if (auto picture = ViewThumbnailUtils::getThumbnailBytes(viewsKey, index))
            archive.addFile(QStringLiteral("thumbnails/%1.png").arg(index), std::move(*picture));
    QmsImageUtils::addWidgetImages(archive, setup.views);
    return encodeZip(archive);
}

} // namespace setups
