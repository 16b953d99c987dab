#include "quorvane_m/live_views/view_thumbnails.h"

#include "quorvane_m/setups/view_thumbnail_utils.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <stdexcept>

namespace live_views {

namespace {

using setups::ViewThumbnailUtils;

QString pathOf(const QString& viewsId, int index)
{
    return ViewThumbnailUtils::thumbnailsDirectory() + QLatin1Char('/') +
           ViewThumbnailUtils::thumbnailFileName(viewsId, index);
}

QImage render(QWidget& widget)
{
    const QPixmap pixmap = widget.grab();
    QImage image = pixmap.toImage();
    if (pixmap.devicePixelRatio() != 1.0) {
        image = image.scaled(widget.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(1.0);
    }
    return image;
}

QByteArray thumbnailPng(const QImage& image)
{
    const double w = image.width();
    const double h = image.height();
    if (w <= 0 || h <= 0)
        throw std::runtime_error("the view has no size");
    QImage canvas(ViewThumbnailCapture::kWidth, ViewThumbnailCapture::kHeight,
                  QImage::Format_ARGB32);
    {
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(canvas.rect(), QColor::fromRgba(ViewThumbnailCapture::kBackground));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const double s =
            std::min(ViewThumbnailCapture::kWidth / w, ViewThumbnailCapture::kHeight / h);
        painter.translate((ViewThumbnailCapture::kWidth - w * s) / 2,
                          (ViewThumbnailCapture::kHeight - h * s) / 2);
        painter.scale(s, s);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QPointF(0, 0), image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "PNG"))
        throw std::runtime_error("PNG encoding failed");
    return bytes;
}

} // namespace

std::optional<QString> ViewThumbnailCapture::captureAndSave(const CaptureBoundaryKey& key,
                                                            const QString& viewsId, int viewIndex)
{
    QWidget* widget = key ? key->widget() : nullptr;
    if (!widget)
        return std::nullopt;
    try {
        const auto bytes = thumbnailPng(render(*widget));
        return ViewThumbnailUtils::saveThumbnailBytes(viewsId, viewIndex, bytes);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("ViewThumbnailUtils: failed to capture thumbnail: ") +
                                  QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

void ViewThumbnailCapture::renumber(const QString& viewsId, int oldCount,
                                    const std::vector<int>& oldIndexAt)
{
    if (viewsId.isEmpty())
        return;
    // Every old picture first steps aside, so no rename lands on a picture
    // that still has to move.
    std::vector<QString> aside(static_cast<std::size_t>(std::max(oldCount, 0)));
    for (int old = 0; old < oldCount; ++old) {
        const auto path = pathOf(viewsId, old);
        if (!QFile::exists(path))
            continue;
        const auto temporary = path + QStringLiteral(".moving");
        QFile::remove(temporary);
        if (QFile::rename(path, temporary))
            aside[static_cast<std::size_t>(old)] = temporary;
        else
            qDebug().noquote() << "ViewThumbnailUtils: cannot move" << path;
    }
    for (std::size_t now = 0; now < oldIndexAt.size(); ++now) {
        const int old = oldIndexAt[now];
        if (old < 0 || old >= oldCount || aside[static_cast<std::size_t>(old)].isEmpty())
            continue;
        const auto target = pathOf(viewsId, static_cast<int>(now));
        QFile::remove(target);
        if (!QFile::rename(aside[static_cast<std::size_t>(old)], target))
            qDebug().noquote() << "ViewThumbnailUtils: cannot move a picture to" << target;
        aside[static_cast<std::size_t>(old)].clear();
    }
    for (const auto& left : aside) {
        if (!left.isEmpty())
            QFile::remove(left);
    }
}

void ViewThumbnailCapture::deleteOne(const QString& viewsId, int viewIndex)
{
    if (viewsId.isEmpty())
        return;
    const auto path = pathOf(viewsId, viewIndex);
    if (QFile::exists(path) && !QFile::remove(path))
        qDebug().noquote() << "ViewThumbnailUtils: failed to delete thumbnails: cannot remove"
                           << path;
}

} // namespace live_views
