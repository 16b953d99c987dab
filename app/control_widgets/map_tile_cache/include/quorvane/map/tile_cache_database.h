#pragma once

// The tile database file: three tables, schema version 1, opened and migrated
// at its first statement. All SQL runs synchronously on the owning thread.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <exception>
#include <initializer_list>
#include <memory>
#include <qcoro/qcorotask.h>

namespace map {

inline constexpr int kTileCacheSchemaVersion = 1;

class TileCacheDatabase
{
public:
    // Names the file; nothing is opened yet.
    explicit TileCacheDatabase(QString filePath);
    ~TileCacheDatabase();
    TileCacheDatabase(const TileCacheDatabase&) = delete;
    TileCacheDatabase& operator=(const TileCacheDatabase&) = delete;

    const QString& filePath() const { return m_filePath; }

    // The open connection, opening and migrating the file on first use. A
    // failed opening is kept: every later call throws the same error.
    // DatabaseError on a closed object.
    QSqlDatabase& connection();

    // Runs one statement with its values bound in order; DatabaseError on failure.
    QSqlQuery run(const QString& sql, const QVariantList& values = {});

    void close();
    bool isClosed() const { return m_closed; }

private:
    void openAndMigrate();

    QString m_filePath;
    QString m_connectionName;
    QSqlDatabase m_connection;
    std::exception_ptr m_openError;
    bool m_opened = false;
    bool m_closed = false;
};

// Makes the "map_tiles_db" folder in `supportFolder` and a database over its
// "tiles.db"; DatabaseError when the folder is unknown or cannot be made.
QCoro::Task<std::shared_ptr<TileCacheDatabase>> openTileCacheDb(QString supportFolder);
std::shared_ptr<TileCacheDatabase> makeTileCacheDb(const QString& supportFolder);

QString tileCacheFolder(const QString& supportFolder);

// Runs `sql` on `connection` with values bound in order; DatabaseError on failure.
QSqlQuery runStatement(QSqlDatabase& connection, const QString& sql, const QVariantList& values);

// All statements of a scope or none: rolled back unless committed.
class SqlTransaction
{
public:
    explicit SqlTransaction(QSqlDatabase& connection);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void commit();

private:
    QSqlDatabase& m_connection;
    bool m_done = false;
};

} // namespace map
