#include "quorvane_m/shell/quorvane_m_app.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(QuorvaneMAppMap, OwnsOneTileCacheAndDownloadManagerInTheDataFolder)
{
    QTemporaryDir dir;
    const QString support = dir.filePath("support");
    {
        shell::QuorvaneMApp app({}, {dir.filePath("docs"), support});
        EXPECT_EQ(&app.downloadManager(), &app.downloadManager());
        EXPECT_EQ(app.downloadManager().pendingFilePath(),
                  QDir(support).filePath(map::kPendingDownloadsFile));
        EXPECT_TRUE(app.downloadManager().entries()->empty());
    }
    // Nothing is opened or written before first use.
    EXPECT_FALSE(QDir(support).exists("map_tiles_db"));
}

} // namespace
