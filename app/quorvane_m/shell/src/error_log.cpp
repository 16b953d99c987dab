#include "quorvane_m/shell/error_log.h"

#include "quorvanem/common/async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <execinfo.h>

namespace shell {

namespace {

std::atomic<ErrorLog*> installedLog{nullptr};

QString isoTime(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString rotatedName(int index)
{
    return QString("error_log.%1.txt").arg(index);
}

// The time of the log's first entry: "[<ISO time>] [...]" on its first line.
std::optional<QDateTime> firstEntryTime(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readLine(256);
    if (!line.startsWith('['))
        return std::nullopt;
    const qsizetype end = line.indexOf(']');
    if (end < 0)
        return std::nullopt;
    const QDateTime time =
        QDateTime::fromString(QString::fromUtf8(line.mid(1, end - 1)), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

} // namespace

ErrorLog::ErrorLog(QString folder, Clock clock)
    : m_folder(std::move(folder)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    QDir().mkpath(m_folder);
    m_writer = std::thread([this] { writerLoop(); });
}

ErrorLog::~ErrorLog()
{
    {
        std::lock_guard lock(m_queueMutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_writer.join();
    ErrorLog* self = this;
    installedLog.compare_exchange_strong(self, nullptr);
}

QString ErrorLog::filePath() const
{
    return QDir(m_folder).filePath("error_log.txt");
}

void ErrorLog::append(const QString& error, const QString& stack)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back({m_clock(), error, stack});
    }
    m_wake.notify_one();
}

void ErrorLog::appendNow(const QString& error, const QString& stack)
{
    const Entry entry{m_clock(), error, stack};
    flush();
    std::lock_guard fileLock(m_fileMutex);
    write(entry);
}

void ErrorLog::flush()
{
    std::unique_lock lock(m_queueMutex);
    m_drained.wait(lock, [&] { return m_queue.empty() && !m_writing; });
}

void ErrorLog::install(ErrorLog* log)
{
    installedLog.store(log);
}

ErrorLog* ErrorLog::installed()
{
    return installedLog.load();
}

void ErrorLog::writerLoop()
{
    std::unique_lock lock(m_queueMutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            // Stopping with nothing left.
            return;
        }
        std::deque<Entry> batch;
        batch.swap(m_queue);
        m_writing = true;
        lock.unlock();
        {
            std::lock_guard fileLock(m_fileMutex);
            for (const Entry& entry : batch)
                write(entry);
        }
        lock.lock();
        m_writing = false;
        m_drained.notify_all();
    }
}

void ErrorLog::write(const Entry& entry)
{
    rotateIfDue(entry.time);
    QFile file(filePath());
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        std::fprintf(stderr, "error log %s cannot be opened: %s\n%s\n", qPrintable(filePath()),
                     qPrintable(file.errorString()), qPrintable(entry.error));
        return;
    }
    const QString time = isoTime(entry.time);
    const QString text = QString("[%1] [ERROR] %2\n[%1] [STACKTRACE] %3\n")
                             .arg(time, entry.error, entry.stack.trimmed());
    file.write(text.toUtf8());
}

void ErrorLog::rotateIfDue(const QDateTime& now)
{
    const QFileInfo info(filePath());
    if (!info.exists())
        return;
    bool due = info.size() > kMaxBytes;
    if (!due) {
        const auto first = firstEntryTime(info.filePath());
        due = first && first->msecsTo(now) > qint64{kMaxAgeDays} * 24 * 3600 * 1000;
    }
    if (!due)
        return;
    QDir dir(m_folder);
    dir.remove(rotatedName(kRotatedFiles));
    for (int index = kRotatedFiles - 1; index >= 1; --index) {
        if (dir.exists(rotatedName(index)))
            dir.rename(rotatedName(index), rotatedName(index + 1));
    }
    dir.rename("error_log.txt", rotatedName(1));
}

QString captureStack()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    QString stack;
    if (symbols) {
        // The first frame is this function.
        for (int i = 1; i < count; ++i) {
            stack += QString::fromLocal8Bit(symbols[i]);
            stack += '\n';
        }
        std::free(symbols);
    }
    return stack;
}

QString describeError(const std::exception_ptr& error)
{
    return QString::fromStdString(common::describeException(error));
}

void logError(const QString& error, const QString& stack)
{
    if (ErrorLog* log = ErrorLog::installed()) {
        log->append(error, stack);
        return;
    }
    std::fprintf(stderr, "[ERROR] %s\n[STACKTRACE] %s\n", qPrintable(error), qPrintable(stack));
}

void logError(const std::exception_ptr& error, const QString& stack)
{
    logError(describeError(error), stack);
}

} // namespace shell
