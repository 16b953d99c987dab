#pragma once

// The stored pictures of the views: one PNG per view in "view_thumbnails" of
// the documents folder. Capturing a view belongs to the live views; this is
// the storage the setup archive packs and restores.

#include <QByteArray>
#include <QString>
#include <optional>

namespace setups {

class ViewThumbnailUtils
{
public:
    static QString thumbnailsDirectory();
    // The views key with every character outside A-Z, a-z, 0-9, "_" and "-"
    // made "_", then "_", the index and ".png".
    static QString thumbnailFileName(const QString& viewsKey, int viewIndex);
    // The file when it exists.
    static std::optional<QString> getThumbnail(const QString& viewsKey, int viewIndex);
    static std::optional<QByteArray> getThumbnailBytes(const QString& viewsKey, int viewIndex);
    // Replaces the view's file; throws std::runtime_error when it cannot.
    static QString saveThumbnailBytes(const QString& viewsKey, int viewIndex,
                                      const QByteArray& bytes);
    // Deletes the files named "<sanitised id>_..."; an empty id deletes
    // nothing. Never fails towards the caller: a failure is a debug line.
    static void deleteThumbnails(const QString& viewsKey);
};

} // namespace setups
