#pragma once

// The texts the image instrument shows.

#include "quorvane/image/image_widget.h"

#include <QString>

namespace instruments::image_texts {

inline QString unknownSource(const QString& path)
{
    return QStringLiteral("ImageSource.unknown! imagePath: ") + path;
}

inline QString loadingError(const ImageWidget::Fields& fields)
{
    return QStringLiteral("Error loading image: imagePath ") +
           QString::fromStdString(fields.imagePath) + QStringLiteral(", imageFit: ") +
           QString::fromUtf8(imageFitName(fields.imageFit).data(),
                             qsizetype(imageFitName(fields.imageFit).size())) +
           QStringLiteral(", imageSource: ") +
           QString::fromUtf8(imageSourceName(fields.imageSource).data(),
                             qsizetype(imageSourceName(fields.imageSource).size()));
}

} // namespace instruments::image_texts
