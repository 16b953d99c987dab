#pragma once

// Running the cache's tasks to their end in tests, and looking at its file
// through a connection of the test's own.

#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <type_traits>

namespace map_test {

namespace detail {
template <typename T>
struct Outcome
{
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome,
                      std::shared_ptr<QEventLoop*> loop)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (*loop)
        (*loop)->quit();
}
} // namespace detail

// Runs the event loop until the task ends (at most `limit`), then gives its
// result or throws its error.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    auto loopRef = std::make_shared<QEventLoop*>(nullptr);
    auto runner = detail::collect(std::move(task), outcome, loopRef);
    if (!outcome->done) {
        QEventLoop loop;
        *loopRef = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        *loopRef = nullptr;
    }
    if (!outcome->done)
        throw std::runtime_error("the task did not end in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// The error text a task ends with, or "" when it succeeds.
template <typename T>
std::string errorOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// A second connection to a database file, closed with this object.
class Peek
{
public:
    explicit Peek(const QString& path) : m_name(QStringLiteral("peek_%1").arg(++counter()))
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
    }
    ~Peek() { QSqlDatabase::removeDatabase(m_name); }

    QSqlDatabase db() const { return QSqlDatabase::database(m_name); }

    // The first column of the first row of `sql`.
    QVariant value(const QString& sql, const QVariantList& values = {}) const
    {
        QSqlQuery query(db());
        query.prepare(sql);
        for (const auto& value : values)
            query.addBindValue(value);
        if (!query.exec())
            throw std::runtime_error(query.lastError().text().toStdString());
        return query.next() ? query.value(0) : QVariant();
    }
    qlonglong number(const QString& sql, const QVariantList& values = {}) const
    {
        return value(sql, values).toLongLong();
    }
    void exec(const QString& sql, const QVariantList& values = {}) const { value(sql, values); }

private:
    static int& counter()
    {
        static int number = 0;
        return number;
    }
    QString m_name;
};

} // namespace map_test
