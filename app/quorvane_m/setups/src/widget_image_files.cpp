/*
 * Restores the widget images of a setup archive into a folder under the documents directory, and
 * leaves the views as they are when the archive has no image manifest or asking for the folder
 * throws.
 */
#include "quorvane_m/setups/widget_image_files.h"

#include "quorvane/platform/standard_folders.h"
#include "quorvane_m/setups/qms_image_utils.h"

#include <QDebug>
#include <QDir>
#include <stdexcept>

namespace setups {

QString widgetImagesDirectory()
{
    const auto folder = platform::StandardFolders::documents() + QStringLiteral("/widget_images");
    QDir().mkpath(folder);
    return folder;
}

void QmsImageUtils::restoreWidgetImages(const QmsArchive& archive, std::vector<common::Json>& views)
{
    // Checked before the folder is asked for, so an archive without images creates no directory.
    if (!archive.find(kQmsImagesManifest))
        return;
    QString folder;
    try {
        folder = widgetImagesDirectory();
    } catch (const std::exception& error) {
        qDebug().noquote() << "QmsImageUtils.restoreWidgetImages:" << error.what();
        return;
    }
    restoreWidgetImages(archive, views, folder);
}

} // namespace setups
