#pragma once

// Pictures that come from outside (setup icons and thumbnails, instrument
// images) are decoded through here: a few bytes can declare a picture of
// billions of pixels, which would take all memory and minutes to draw.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <variant>

class QIODevice;
class QImageReader;

namespace pictures {

// Far above any icon, thumbnail or instrument picture (a 40-megapixel camera
// picture passes), well below what takes seconds to decode or draw.
inline constexpr qint64 kMaxPicturePixels = qint64(8192) * 8192;

struct PictureLimits
{
    // Pixels the picture may declare.
    qint64 maxPixels = kMaxPicturePixels;
    // Megabytes one decoding may allocate.
    int allocationLimitMb = 256;
    // When valid, the picture is decoded at no more than this size, keeping
    // its aspect; it is never enlarged.
    QSize fitInto;
    // Turned as its metadata says (camera pictures).
    bool autoTransform = false;
};

// The picture, or why there is none.
using PictureResult = std::variant<QImage, QString>;

// Applies the limits to the reader: the allocation limit always, and the
// pixel bound on the size the picture declares. Why it may not be read, or
// an empty text.
QString refusePicture(QImageReader& reader, const PictureLimits& limits);

PictureResult readPicture(QIODevice& device, const PictureLimits& limits = {});
PictureResult readPicture(const QByteArray& bytes, const PictureLimits& limits = {});
// The picture, or a null image.
QImage pictureOrNull(const QByteArray& bytes, const PictureLimits& limits = {});

} // namespace pictures
