#pragma once

#include <QSet>
#include <QString>

namespace setups {

// "widget_images" of the documents folder, made when missing.
QString widgetImagesDirectory();

// The name when not in use, else stem + "_" + the first free number from 1 +
// extension (a leading "." does not start an extension).
QString uniqueImageFileName(const QString& fileName, const QSet<QString>& namesInUse);

} // namespace setups
