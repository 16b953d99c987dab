#pragma once

// Export and import of offline stores with the file dialogs, the progress
// dialog and the notices around them.

#include "quorvane/map/tile_cache_service.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace map {

// The platform's file dialogs; tests answer them.
class MapFileDialogs
{
public:
    virtual ~MapFileDialogs() = default;
    // A path chosen in a save dialog, or none.
    virtual QCoro::Task<std::optional<QString>> askSavePath(QWidget* parent, QString title,
                                                            QString suggestedName) = 0;
    // One file chosen in an open dialog, or none.
    virtual QCoro::Task<std::optional<QString>> askOpenPath(QWidget* parent) = 0;
};

// QFileDialog with the ".qvmap" and ".zip" filter.
class QtMapFileDialogs final : public MapFileDialogs
{
public:
    QCoro::Task<std::optional<QString>> askSavePath(QWidget* parent, QString title,
                                                    QString suggestedName) override;
    QCoro::Task<std::optional<QString>> askOpenPath(QWidget* parent) override;
};

// Where the operator's notice bars go (the shell shows them).
using NoticeSink = std::function<void(const QString& text)>;

class MapImportExportService
{
public:
    MapImportExportService(TileCacheService& cache, MapFileDialogs& dialogs, NoticeSink notices);

    QCoro::Task<> exportStoreToFile(QPointer<QWidget> page, QString store);
    // The new store's name, or none when nothing was imported.
    QCoro::Task<std::optional<QString>> importStoreFromFile(QPointer<QWidget> page);

    static QString suggestedFileName(const QString& store);

private:
    TileCacheService& m_cache;
    MapFileDialogs& m_dialogs;
    NoticeSink m_notices;
};

} // namespace map
