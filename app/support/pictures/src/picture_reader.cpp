#include "quorvanem/pictures/picture_reader.h"

#include <QBuffer>
#include <QImageReader>

namespace pictures {

QString refusePicture(QImageReader& reader, const PictureLimits& limits)
{
    reader.setAllocationLimit(limits.allocationLimitMb);
    reader.setAutoTransform(limits.autoTransform);
    // A format that cannot tell its size before decoding is held by the
    // allocation limit alone.
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > limits.maxPixels)
        return QStringLiteral("the picture declares %1 × %2 pixels, more than %3")
            .arg(declared.width())
            .arg(declared.height())
            .arg(limits.maxPixels);
    return {};
}

PictureResult readPicture(QIODevice& device, const PictureLimits& limits)
{
    QImageReader reader(&device);
    if (auto refused = refusePicture(reader, limits); !refused.isEmpty())
        return refused;
    const QSize declared = reader.size();
    const bool fit = limits.fitInto.isValid() && !limits.fitInto.isEmpty();
    if (fit && declared.isValid() && !declared.isEmpty() &&
        (declared.width() > limits.fitInto.width() || declared.height() > limits.fitInto.height()))
        reader.setScaledSize(
            declared.scaled(limits.fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return reader.errorString();
    if (fit && (image.width() > limits.fitInto.width() || image.height() > limits.fitInto.height()))
        image = image.scaled(limits.fitInto, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

PictureResult readPicture(const QByteArray& bytes, const PictureLimits& limits)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readPicture(buffer, limits);
}

QImage pictureOrNull(const QByteArray& bytes, const PictureLimits& limits)
{
    auto result = readPicture(bytes, limits);
    if (auto* image = std::get_if<QImage>(&result))
        return std::move(*image);
    return {};
}

} // namespace pictures
