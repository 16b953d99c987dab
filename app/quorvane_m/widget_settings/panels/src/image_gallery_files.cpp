#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/setups/widget_image_files.h"
#include "quorvane_m/widget_settings/image_gallery.h"
#include "quorvanem/pictures/picture_reader.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace widget_settings {

namespace {

std::runtime_error storeFailure(const QString& why)
{
    return std::runtime_error(why.toStdString());
}

// The copy's path; raises with the reason when the copy cannot be made.
QString storePickedImage(const QString& picked, const QString& imagesFolder)
{
    if (!QDir().mkpath(imagesFolder))
        throw storeFailure(QStringLiteral("cannot create the folder %1").arg(imagesFolder));
    const std::optional<QString> name = storedImageName(picked);
    if (!name)
        throw storeFailure(QStringLiteral("no file name in %1").arg(picked));
    const QStringList entries =
        QDir(imagesFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    const QSet<QString> taken(entries.begin(), entries.end());
    const QString target =
        imagesFolder + QLatin1Char('/') + setups::uniqueImageFileName(*name, taken);
    QFile source(picked);
    if (!source.copy(target))
        throw storeFailure(source.errorString());
    return target;
}

} // namespace

QCoro::Task<std::optional<QString>> pickAndStoreImage(QPointer<QWidget> screen,
                                                      QString imagesFolder,
                                                      platform::FileDialogs& fileDialogs)
{
    const std::optional<QString> picked =
        co_await fileDialogs.pickFile(screen.data(), platform::FileKind::image);
    if (!picked || picked->isEmpty())
        co_return std::nullopt;
    try {
        co_return storePickedImage(*picked, imagesFolder);
    } catch (const std::exception& error) {
        // The instrument then refers to the picked file where it lies.
        qDebug().noquote() << QStringLiteral("Error copying picked image: ") +
                                  QString::fromUtf8(error.what());
    }
    co_return *picked;
}

QFileInfoList galleryImages(const QString& imagesFolder)
{
    QDir folder(imagesFolder);
    QFileInfoList files;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (!entry.fileName().startsWith(QLatin1Char('.')))
            files << entry;
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime left = a.lastModified();
        const QDateTime right = b.lastModified();
        if (left != right)
            return left > right;
        return a.fileName() < b.fileName();
    });
    return files;
}

std::optional<QString> storedImageName(const QString& pickedPath)
{
    // A backslash is a character of the name here, not a separator.
    const QString name = pickedPath.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return name;
}

int imageGalleryColumns(int sheetWidth)
{
    if (sheetWidth >= 900)
        return 4;
    if (sheetWidth >= 600)
        return 3;
    return 2;
}

QImage decodeGalleryTile(const QString& path, QSize tile)
{
    QImageReader reader(path);
    pictures::PictureLimits limits;
    limits.autoTransform = true;
    if (!pictures::refusePicture(reader, limits).isEmpty())
        return {};
    QSize original = reader.size();
    if (original.isValid() && !tile.isEmpty()) {
        // The scaled size and the clip are taken before the reader turns the picture.
        QSize target = tile;
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            target.transpose();
        const double scale = std::max(double(target.width()) / original.width(),
                                      double(target.height()) / original.height());
        if (scale < 1.0) {
            const QSize scaled(
                std::max(target.width(), int(std::ceil(original.width() * scale))),
                std::max(target.height(), int(std::ceil(original.height() * scale))));
            reader.setScaledSize(scaled);
            reader.setScaledClipRect(QRect((scaled.width() - target.width()) / 2,
                                           (scaled.height() - target.height()) / 2, target.width(),
                                           target.height()));
        }
    }
    return reader.read();
}

} // namespace widget_settings
