#pragma once

// The app's error log: "error_log.txt" in the documents folder, rotated into
// "error_log.1.txt" … "error_log.10.txt" when it grows past 1 MiB or its first
// entry is older than seven days. One background writer keeps the entries in
// their order; what is still queued when the log closes is written first.

#include <QDateTime>
#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace shell {

class ErrorLog
{
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 kMaxBytes = 1048575;
    static constexpr int kMaxAgeDays = 7;
    static constexpr int kRotatedFiles = 10;

    explicit ErrorLog(QString folder, Clock clock = {});
    ~ErrorLog();
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    QString filePath() const;

    // Queues one entry; safe from any thread.
    void append(const QString& error, const QString& stack);
    // Writes one entry before returning, after everything queued before it:
    // for the last moments of a process.
    void appendNow(const QString& error, const QString& stack);
    // Blocks until every queued entry is written.
    void flush();

    // The log that logError() writes to; the app installs its own for the run.
    static void install(ErrorLog* log);
    static ErrorLog* installed();

private:
    struct Entry
    {
        QDateTime time;
        QString error;
        QString stack;
    };

    void writerLoop();
    void write(const Entry& entry);
    void rotateIfDue(const QDateTime& now);

    const QString m_folder;
    const Clock m_clock;
    std::mutex m_queueMutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Entry> m_queue;
    bool m_writing = false;
    bool m_stopping = false;
    // Serialises file access between the writer and appendNow().
    std::mutex m_fileMutex;
    std::thread m_writer;
};

// The stack of the caller, one frame a line (glibc backtrace).
QString captureStack();

// What an escaped exception says.
QString describeError(const std::exception_ptr& error);

// Appends the error with the stack of the catch site to the installed log (or
// to standard error when none is installed).
void logError(const QString& error, const QString& stack = captureStack());
void logError(const std::exception_ptr& error, const QString& stack = captureStack());

} // namespace shell
