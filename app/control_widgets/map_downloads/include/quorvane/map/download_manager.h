#pragma once

// The one owner of all region downloads of the run: their status and progress
// as one immutable, ordered snapshot, and the pending-downloads file that
// brings every unfinished download back, paused, after a restart.

#include "quorvane/map/region_download.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace map {

enum class DownloadStatus
{
    downloading,
    paused,
    complete,
    failed
};

struct DownloadEntry
{
    DownloadParams params;
    DownloadStatus status = DownloadStatus::paused;
    DownloadProgress progress;

    DownloadEntry copyWith(DownloadStatus newStatus,
                           std::optional<DownloadProgress> newProgress = std::nullopt) const
    {
        return {params, newStatus, newProgress.value_or(progress)};
    }
};

// In insertion order; never changed once published.
using DownloadEntries = std::shared_ptr<const std::vector<DownloadEntry>>;

inline const QString kPendingDownloadsFile = QStringLiteral("map_downloads_pending.json");

class DownloadManager : public QObject
{
    Q_OBJECT
public:
    DownloadManager(TileCacheService& cache,
                    SupportFolderProvider supportFolder = standardSupportFolder,
                    common::Clock& clock = common::SystemClock::instance(),
                    MapLog log = mapDebugLog);
    ~DownloadManager() override;

    DownloadEntries entries() const { return m_entries; }
    const DownloadEntry* entry(const QString& storeName) const;
    // Empty when the application-support folder is unknown (empty or relative).
    QString pendingFilePath() const;

    // The first call restores the pending downloads; later calls do nothing.
    QCoro::Task<> initialize();
    QCoro::Task<> startDownload(DownloadParams params);
    QCoro::Task<> pauseDownload(QString storeName);
    QCoro::Task<> resumeDownload(QString storeName);
    QCoro::Task<> cancelDownload(QString storeName);
    // Stops every run, drops every entry and removes the pending file; done
    // before the tile cache is reset.
    QCoro::Task<> stopAll();

signals:
    void entriesChanged(map::DownloadEntries entries);

private:
    struct Running;

    void publish(std::vector<DownloadEntry> next);
    void setEntry(const DownloadEntry& entry);
    void beginRun(const DownloadParams& params);
    // Stops the run of `storeName`; the probe tells when its coroutine has ended.
    std::function<bool()> dropRun(const QString& storeName);
    // pendingFilePath(), or an error saying the folder is unknown.
    QString requirePendingFilePath() const;
    void persistPending();
    QCoro::Task<> loadPending();

    TileCacheService& m_cache;
    SupportFolderProvider m_supportFolder;
    common::Clock& m_clock;
    MapLog m_log;
    DownloadEntries m_entries;
    std::vector<std::unique_ptr<Running>> m_running;
    bool m_initialized = false;
};

} // namespace map
