/*
 * Keeps one entry per store name in a snapshot that is replaced as a whole, and a list of the runs
 * behind the active downloads. Starting or resuming sets the entry, writes the pending file and
 * then begins the run; the run's signals come back to update the entry, and its end drops the run
 * and writes the file again. Call initialize() first: the file is always written from the entries
 * in memory, so a write before the load replaces what an earlier session left there.
 */
#include "quorvane/map/download_manager.h"

#include "quorvanem/common/async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <qcoro/qcorotimer.h>

namespace map {

// What one run needs, found by store name. After a pause `run` is null, while the provider and
// service stay until dropRun() is next called for the store. Members are destroyed in reverse
// order, so the run goes before the service and the provider.
struct DownloadManager::Running
{
    QString storeName;
    std::shared_ptr<CachedTileProvider> provider;
    std::unique_ptr<BulkDownloadService> service;
    std::unique_ptr<DownloadRun> run;
};

// An empty log function is replaced by the default, so m_log can be called without a check. The
// snapshot starts as an empty list, never as null.
DownloadManager::DownloadManager(TileCacheService& cache, SupportFolderProvider supportFolder,
                                 common::Clock& clock, MapLog log)
    : m_cache(cache), m_supportFolder(std::move(supportFolder)), m_clock(clock),
      m_log(log ? std::move(log) : MapLog(mapDebugLog)),
      m_entries(std::make_shared<const std::vector<DownloadEntry>>())
{}

// Each dropRun() erases the front item, which ends the loop. The pending file is left alone, so
// unfinished downloads come back at the next start.
DownloadManager::~DownloadManager()
{
    while (!m_running.empty())
        dropRun(m_running.front()->storeName);
}

// The pointer leads into the current snapshot. publish() may free that snapshot, so copy what is
// needed before calling setEntry().
const DownloadEntry* DownloadManager::entry(const QString& storeName) const
{
    for (const auto& item : *m_entries)
        if (item.params.storeName == storeName)
            return &item;
    return nullptr;
}

QString DownloadManager::pendingFilePath() const
{
    const QString support = m_supportFolder();
    // As the tile cache: without the folder the file would land at the root or in
    // whatever folder the app was started from.
    if (support.isEmpty() || QDir::isRelativePath(support))
        return {};
    return support + QLatin1Char('/') + kPendingDownloadsFile;
}

QString DownloadManager::requirePendingFilePath() const
{
    QString path = pendingFilePath();
    if (path.isEmpty())
        throw std::runtime_error("The application-support folder cannot be found");
    return path;
}

void DownloadManager::publish(std::vector<DownloadEntry> next)
{
    // The member is replaced before the signal, so a slot that calls entries() gets the new list.
    // Anyone holding the old snapshot keeps it unchanged.
    m_entries = std::make_shared<const std::vector<DownloadEntry>>(std::move(next));
    emit entriesChanged(m_entries);
}

void DownloadManager::setEntry(const DownloadEntry& entry)
{
    std::vector<DownloadEntry> next = *m_entries;
    auto found = std::find_if(next.begin(), next.end(), [&](const DownloadEntry& item) {
        return item.params.storeName == entry.params.storeName;
    });
    // A known store keeps its place in the list; a new one goes to the end.
    if (found != next.end())
        *found = entry;
    else
        next.push_back(entry);
    publish(std::move(next));
}

std::function<bool()> DownloadManager::dropRun(const QString& storeName)
{
    auto found = std::find_if(m_running.begin(), m_running.end(),
                              [&](const auto& item) { return item->storeName == storeName; });
    if (found == m_running.end())
        return {};
    // Taking the item out of the list first keeps it alive until this function returns, even
    // though the list no longer knows it.
    std::unique_ptr<Running> running = std::move(*found);
    m_running.erase(found);
    std::function<bool()> ended;
    if (running->run) {
        // The probe is fetched while the run object is still at hand. Disconnecting before the
        // cancel makes sure that no signal of this run can change an entry afterwards.
        ended = running->run->endedProbe();
        running->run->disconnect(this);
        running->run->cancel();
        // The run may be the sender of the signal being handled.
        running->run.release()->deleteLater();
    }
    if (running->provider)
        running->provider->dispose();
    return ended;
}

namespace {

// A stopped run may still be inside a cache write; a store deleted or a database reset before
// it ends would get tiles back.
QCoro::Task<> untilEnded(std::vector<std::function<bool()>> probes)
{
    // Polls every 5 ms and lets the event loop run in between, which the runs need to come to
    // their end. An empty probe is passed over.
    const std::chrono::milliseconds pause(5);
    for (const auto& ended : probes)
        while (ended && !ended())
            co_await QCoro::sleepFor(pause);
}

} // namespace

void DownloadManager::beginRun(const DownloadParams& params)
{
    // Keeps it to one run per store, and clears what a pause left behind.
    dropRun(params.storeName);
    auto running = std::make_unique<Running>();
    running->storeName = params.storeName;
    running->provider = std::make_shared<CachedTileProvider>(
        params.urlTemplate, params.userAgentPackageName, m_cache, m_clock, m_log);
    running->service = std::make_unique<BulkDownloadService>(m_cache, running->provider, m_log);
    running->run =
        running->service->downloadRegion(params.region(), params.storeName, params.urlTemplate);
    // The handlers outlive this call, so they capture the name by value and look the entry up each
    // time. If it has been removed, they leave the list as it is.
    const QString store = params.storeName;
    connect(running->run.get(), &DownloadRun::progress, this,
            [this, store](DownloadProgress progress) {
                if (const DownloadEntry* current = entry(store))
                    setEntry(current->copyWith(DownloadStatus::downloading, progress));
            });
    connect(running->run.get(), &DownloadRun::finished, this, [this, store](const QString& error) {
        if (!error.isEmpty())
            m_log(QStringLiteral("DownloadManager: error for %1: %2").arg(store, error));
        if (const DownloadEntry* current = entry(store)) {
            // An error marks the entry failed whatever its status was; success completes it only
            // if it is still downloading. Both keep the last progress.
            if (!error.isEmpty())
                setEntry(current->copyWith(DownloadStatus::failed));
            else if (current->status == DownloadStatus::downloading)
                setEntry(current->copyWith(DownloadStatus::complete));
        }
        dropRun(store);
        // Written after the status change: a completed download leaves the file, while a failed
        // one stays in it and returns as paused after a restart.
        persistPending();
    });
    m_running.push_back(std::move(running));
}

// Rewrites the whole file from the entries that are not complete, and removes it when there are
// none. Failures are logged and not thrown, so callers carry on with the entries in memory.
void DownloadManager::persistPending()
{
    common::Json list = common::Json::array();
    for (const auto& item : *m_entries)
        if (item.status != DownloadStatus::complete)
            list.push_back(item.params.toJson());
    try {
        if (list.empty()) {
            // Without a folder there is no file to remove either.
            const QString path = pendingFilePath();
            if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
                throw std::runtime_error("cannot remove " + path.toStdString());
            return;
        }
        const QString path = requirePendingFilePath();
        QDir().mkpath(QFileInfo(path).path());
        // QSaveFile writes to a temporary file and replaces the real one only on commit(), so a
        // failed write leaves the previous list intact.
        QSaveFile file(path);
        const std::string text = common::writeJson(list);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
    } catch (const std::exception& error) {
        m_log(QStringLiteral("DownloadManager: failed to persist: %1")
                  .arg(QString::fromUtf8(error.what())));
    }
}

QCoro::Task<> DownloadManager::loadPending()
{
    QFile file;
    common::Json list;
    try {
        file.setFileName(requirePendingFilePath());
        // No file is the normal case of nothing pending, so nothing is logged.
        if (!file.exists())
            co_return;
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray text = file.readAll();
        list = common::parseJson(std::string_view(text.constData(), std::size_t(text.size())));
        if (!list.is_array())
            throw std::runtime_error("the file holds no JSON array");
    } catch (const std::exception& error) {
        m_log(QStringLiteral("DownloadManager: failed to load pending: %1")
                  .arg(QString::fromUtf8(error.what())));
        co_return;
    }
    QPointer<DownloadManager> guard(this);
    for (const auto& object : list) {
        // A bad object is skipped, so the next write does not drop the later ones.
        std::optional<DownloadParams> params;
        try {
            params = DownloadParams::fromJson(object);
        } catch (const std::exception& error) {
            m_log(QStringLiteral("DownloadManager: failed to load pending: %1")
                      .arg(QString::fromUtf8(error.what())));
            continue;
        }
        // Progress is taken from the tiles the store already holds: 30 stored of 100 expected
        // shows as 30 / 100. If counting fails, it stays 0 and the download is restored all the
        // same.
        std::int64_t owned = 0;
        try {
            auto count = m_cache.tileCount(params->storeName);
            owned = co_await std::move(count);
        } catch (const std::exception& error) {
            m_log(QStringLiteral("DownloadManager: failed to load pending: %1")
                      .arg(QString::fromUtf8(error.what())));
        }
        if (!guard)
            co_return;
        setEntry({*params, DownloadStatus::paused, {owned, params->totalExpected}});
    }
}

QCoro::Task<> DownloadManager::initialize()
{
    if (m_initialized)
        co_return;
    // Set before the wait, so a second call during the load returns at once, perhaps before all
    // entries are there.
    m_initialized = true;
    co_await loadPending();
}

QCoro::Task<> DownloadManager::startDownload(DownloadParams params)
{
    const DownloadEntry* current = entry(params.storeName);
    if (current && current->status == DownloadStatus::downloading)
        co_return;
    // Replaces a paused, failed or complete entry of the same name with the new params and
    // progress from zero. The file is written before the run begins, so the download is already on
    // disk if the app dies during it.
    setEntry({params, DownloadStatus::downloading, {0, params.totalExpected}});
    persistPending();
    beginRun(params);
}

QCoro::Task<> DownloadManager::pauseDownload(QString storeName)
{
    // Also asks for a live `run`, so pausing twice does nothing the second time.
    auto found = std::find_if(m_running.begin(), m_running.end(), [&](const auto& item) {
        return item->storeName == storeName && item->run;
    });
    if (found == m_running.end())
        co_return;
    auto& run = (*found)->run;
    run->disconnect(this);
    run->cancel();
    run.release()->deleteLater();
    if (const DownloadEntry* current = entry(storeName))
        setEntry(current->copyWith(DownloadStatus::paused));
    persistPending();
}

QCoro::Task<> DownloadManager::resumeDownload(QString storeName)
{
    const DownloadEntry* current = entry(storeName);
    if (!current || current->status == DownloadStatus::downloading)
        co_return;
    // Copied because setEntry() replaces the snapshot that `current` points into. Unlike a new
    // start, a resume keeps the progress shown so far.
    const DownloadParams params = current->params;
    setEntry(current->copyWith(DownloadStatus::downloading));
    persistPending();
    beginRun(params);
}

QCoro::Task<> DownloadManager::cancelDownload(QString storeName)
{
    // The entry disappears from the list at once, while the store is deleted only after the wait
    // below.
    auto ended = dropRun(storeName);
    if (entry(storeName)) {
        std::vector<DownloadEntry> next;
        for (const auto& item : *m_entries)
            if (item.params.storeName != storeName)
                next.push_back(item);
        publish(std::move(next));
    }
    QPointer<DownloadManager> guard(this);
    std::vector<std::function<bool()>> stopping{std::move(ended)};
    auto stopped = untilEnded(std::move(stopping));
    co_await std::move(stopped);
    auto removal = m_cache.deleteStore(storeName);
    co_await std::move(removal);
    if (guard)
        persistPending();
}

QCoro::Task<> DownloadManager::stopAll()
{
    // All runs are cancelled before the first wait, so they wind down together.
    std::vector<std::function<bool()>> stopping;
    while (!m_running.empty())
        stopping.push_back(dropRun(m_running.front()->storeName));
    if (!m_entries->empty())
        publish({});
    // With no entries left this removes the file.
    persistPending();
    auto stopped = untilEnded(std::move(stopping));
    co_await std::move(stopped);
}

} // namespace map
