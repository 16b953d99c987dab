#pragma once

// Packing the local pictures that image instruments show into a setup
// archive, and restoring them into this machine's instrument image folder.

#include "quorvane_m/setups/qms_archive.h"

#include <QString>
#include <vector>

namespace setups {

// The largest picture file that is read, as much as an image instrument loads.
inline constexpr qint64 kMaxPictureBytes = qint64{32} << 20;

// Image path as the views hold it -> its entry name.
inline const QString kQmsImagesManifest = QStringLiteral("images/manifest.json");

class QmsImageUtils
{
public:
    // Adds "images/<name>" per distinct readable picture file and the
    // manifest. Files that do not decode as pictures stay out: a view received
    // from elsewhere may name any local file.
    static void addWidgetImages(QmsArchive& archive, const std::vector<common::Json>& views);

    // Copies the packed pictures into the instrument image folder and points
    // the views' image instruments at the copies. Never throws for bad input.
    // The first form uses the instrument image folder of the documents folder.
    static void restoreWidgetImages(const QmsArchive& archive, std::vector<common::Json>& views);
    static void restoreWidgetImages(const QmsArchive& archive, std::vector<common::Json>& views,
                                    const QString& imagesFolder);

    // The path of a file in the folder holding exactly these bytes: an equal
    // file already there, or a new one under the first free name. Throws
    // std::runtime_error when it cannot write.
    static QString writeOrReuse(const QString& folder, const QString& fileName,
                                const QByteArray& bytes);
};

} // namespace setups
