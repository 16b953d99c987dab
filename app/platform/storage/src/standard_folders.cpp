/*
 * Asks QStandardPaths for a writable location and passes it through made(), which creates the
 * folder, parents included, and leaves an existing one as it is.
 */
#include "quorvane/platform/standard_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

namespace {
QString made(QString path)
{
    QDir().mkpath(path);
    return path;
}
} // namespace

QString StandardFolders::documents()
{
    return made(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString StandardFolders::applicationSupport()
{
    return made(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

} // namespace platform
