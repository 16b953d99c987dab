#include "quorvane_m/setups/widget_image_files.h"

#include "quorvane/platform/standard_folders.h"

#include <QDir>

namespace setups {

QString widgetImagesDirectory()
{
    const auto folder = platform::StandardFolders::documents() + QStringLiteral("/widget_images");
    QDir().mkpath(folder);
    return folder;
}

QString uniqueImageFileName(const QString& fileName, const QSet<QString>& namesInUse)
{
    if (!namesInUse.contains(fileName))
        return fileName;
    const auto dot = fileName.lastIndexOf(QLatin1Char('.'));
    const auto stem = dot > 0 ? fileName.left(dot) : fileName;
    const auto extension = dot > 0 ? fileName.mid(dot) : QString();
    for (qint64 n = 1;; ++n) {
        auto candidate = stem + QLatin1Char('_') + QString::number(n) + extension;
        if (!namesInUse.contains(candidate))
            return candidate;
    }
}

} // namespace setups
