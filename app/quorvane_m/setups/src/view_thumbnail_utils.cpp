#include "quorvane_m/setups/view_thumbnail_utils.h"

#include "quorvane/platform/standard_folders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace setups {

namespace {

QString sanitized(const QString& viewsKey)
{
    QString name = viewsKey;
    for (auto& c : name) {
        const auto u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                          (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!kept)
            c = QLatin1Char('_');
    }
    return name;
}

} // namespace

QString ViewThumbnailUtils::thumbnailsDirectory()
{
    const auto folder = platform::StandardFolders::documents() + QStringLiteral("/view_thumbnails");
    QDir().mkpath(folder);
    return folder;
}

QString ViewThumbnailUtils::thumbnailFileName(const QString& viewsKey, int viewIndex)
{
    return sanitized(viewsKey) + QLatin1Char('_') + QString::number(viewIndex) +
           QStringLiteral(".png");
}

std::optional<QString> ViewThumbnailUtils::getThumbnail(const QString& viewsKey, int viewIndex)
{
    const auto path =
        thumbnailsDirectory() + QLatin1Char('/') + thumbnailFileName(viewsKey, viewIndex);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

std::optional<QByteArray> ViewThumbnailUtils::getThumbnailBytes(const QString& viewsKey,
                                                                int viewIndex)
{
    const auto path = getThumbnail(viewsKey, viewIndex);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString ViewThumbnailUtils::saveThumbnailBytes(const QString& viewsKey, int viewIndex,
                                               const QByteArray& bytes)
{
    const auto path =
        thumbnailsDirectory() + QLatin1Char('/') + thumbnailFileName(viewsKey, viewIndex);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    return path;
}

void ViewThumbnailUtils::deleteThumbnails(const QString& viewsKey)
{
    // An empty id would match the pictures of every device.
    if (viewsKey.isEmpty())
        return;
    const QDir folder(platform::StandardFolders::documents() + QStringLiteral("/view_thumbnails"));
    if (!folder.exists())
        return;
    // With "_", so that the pictures of "<id>2" stay when "<id>" goes.
    const auto prefix = sanitized(viewsKey) + QLatin1Char('_');
    for (const auto& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!info.fileName().startsWith(prefix) || info.isSymLink() || !info.isFile())
            continue;
        if (!QFile::remove(info.filePath())) {
            qDebug().noquote() << "ViewThumbnailUtils: failed to delete thumbnails: cannot remove"
                               << info.filePath();
            return;
        }
    }
}

} // namespace setups
