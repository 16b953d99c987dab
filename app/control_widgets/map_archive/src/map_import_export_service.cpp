/*
 * Runs the export and import of a store as coroutines: ask for a path, show progress while the
 * tile cache works, then report the outcome in one notice. Exceptions from the cache end as notice
 * text instead of reaching the caller. The cache and the dialogs are held by reference and used
 * across suspensions, so they and the service must outlive a running task.
 */
#include "quorvane/map/map_import_export_service.h"

#include "quorvane/map/progress_dialog.h"
#include "quorvanem/common/async.h"

#include <QFileDialog>
#include <exception>
#include <memory>

namespace map {

namespace {

const QString kFilter = QStringLiteral("Offline maps (*.qvmap *.zip)");

// The QPointer turns null when the page is destroyed, so this can be asked again after each wait.
bool isShown(const QPointer<QWidget>& page)
{
    return page && page->isVisible();
}

// Open while the operation runs; closed before any notice shows.
class OpenProgress
{
public:
    OpenProgress(const QString& title, QWidget* page)
        : m_value(0, 1), m_dialog(std::make_unique<detail::ProgressDialog>(title, m_value, page))
    {
        m_dialog->show();
    }
    ~OpenProgress() { close(); }

    ProgressCallback callback()
    {
        // Turns null together with m_value, so a report arriving after this object is gone is
        // dropped before the captured this is used.
        QPointer<detail::ProgressValue> value(&m_value);
        return [this, value](std::int64_t done, std::int64_t total) {
            if (value)
                m_value.set(done, total);
        };
    }
    std::pair<std::int64_t, std::int64_t> last() const { return m_value.value(); }
    // Runs once explicitly and again from the destructor, where it finds no dialog. The reset
    // matters: ProgressDialog's empty reject() keeps close() from hiding it.
    void close()
    {
        if (m_dialog)
            m_dialog->close();
        m_dialog.reset();
    }

private:
    // Declared before the dialog, which refers to it, so that it is destroyed after it. It also
    // outlives close(), which keeps last() usable.
    detail::ProgressValue m_value;
    std::unique_ptr<detail::ProgressDialog> m_dialog;
};

} // namespace

QCoro::Task<std::optional<QString>> QtMapFileDialogs::askSavePath(QWidget* parent, QString title,
                                                                  QString suggestedName)
{
    // Blocks in a nested event loop, during which the page may be hidden or destroyed; the callers
    // therefore check it again. Cancelling gives an empty path, returned as none.
    const QString path = QFileDialog::getSaveFileName(parent, title, suggestedName, kFilter);
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<std::optional<QString>> QtMapFileDialogs::askOpenPath(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), kFilter);
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

MapImportExportService::MapImportExportService(TileCacheService& cache, MapFileDialogs& dialogs,
                                               NoticeSink notices)
    : m_cache(cache), m_dialogs(dialogs), m_notices(std::move(notices))
{}

// Replaces characters that Windows forbids in file names: "a/b:c" becomes "a_b_c.qvmap".
QString MapImportExportService::suggestedFileName(const QString& store)
{
    QString name = store;
    for (const QChar forbidden : QStringLiteral("<>:\"/\\|?*"))
        name.replace(forbidden, QLatin1Char('_'));
    return name + QStringLiteral(".qvmap");
}

QCoro::Task<> MapImportExportService::exportStoreToFile(QPointer<QWidget> page, QString store)
{
    if (!isShown(page))
        co_return;
    const auto path = co_await m_dialogs.askSavePath(
        page, QStringLiteral("Export \"%1\"").arg(store), suggestedFileName(store));
    if (!path || path->isEmpty() || !isShown(page))
        co_return;
    OpenProgress progress(QStringLiteral("Exporting…"), page);
    QString notice;
    try {
        co_await m_cache.exportStore(store, *path, progress.callback());
        // Both values go into one arg() call, so a "%2" inside the store's name is not taken for a
        // placeholder.
        notice = QStringLiteral("Saved \"%1\" to %2").arg(store, *path);
    } catch (...) {
        notice =
            QStringLiteral("Export failed: %1")
                .arg(QString::fromStdString(common::describeException(std::current_exception())));
    }
    progress.close();
    if (m_notices)
        m_notices(notice);
}

QCoro::Task<std::optional<QString>>
MapImportExportService::importStoreFromFile(QPointer<QWidget> page)
{
    const auto path = co_await m_dialogs.askOpenPath(page);
    if (!path || path->isEmpty() || !isShown(page))
        co_return std::nullopt;
    OpenProgress progress(QStringLiteral("Importing…"), page);
    std::optional<QString> name;
    QString notice;
    try {
        name = co_await m_cache.importStore(*path, progress.callback());
        // The tile count is the last progress report's done value, or 0 if no report came.
        notice = QStringLiteral("Imported \"%1\" — %2 tiles")
                     .arg(*name, QString::number(progress.last().first));
    } catch (...) {
        // Clears a name already assigned if building the notice failed, so that a reported failure
        // returns none.
        name.reset();
        notice =
            QStringLiteral("Import failed: %1")
                .arg(QString::fromStdString(common::describeException(std::current_exception())));
    }
    progress.close();
    if (m_notices)
        m_notices(notice);
    co_return name;
}

} // namespace map
