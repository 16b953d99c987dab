#pragma once

// The user's folders the app keeps files in, from QStandardPaths, so that the
// XDG variables move them in tests. Each is made when first asked for.

#include <QString>

namespace platform {

struct StandardFolders
{
    // The documents folder: error log, setups, thumbnails, images.
    static QString documents();
    // The app's own data folder: preferences, the map tile cache.
    static QString applicationSupport();
};

} // namespace platform
