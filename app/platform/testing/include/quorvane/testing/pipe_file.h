#pragma once

// A named pipe for the tests of readers that must refuse one without waiting
// for a writer. A reader that opened it anyway would wait for good: after a
// while the pipe lets it go (a writer comes and leaves) and says so, so that
// such a test fails instead of hanging.

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

class PipeFile
{
public:
    explicit PipeFile(QString path,
                      std::chrono::milliseconds patience = std::chrono::milliseconds(10000))
        : m_path(std::move(path)),
          m_made(::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0)
    {
        m_watch = std::thread([this, patience] { watch(patience); });
    }
    ~PipeFile()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_watch.join();
        ::unlink(QFile::encodeName(m_path).constData());
    }
    PipeFile(const PipeFile&) = delete;
    PipeFile& operator=(const PipeFile&) = delete;

    const QString& path() const { return m_path; }
    bool made() const { return m_made; }
    // Whether a reader waited on the pipe until it was let go.
    bool readerWaited() const { return m_readerWaited; }

private:
    void watch(std::chrono::milliseconds patience)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, patience, [this] { return m_stop; }))
            return;
        // Opening to write succeeds only while somebody holds it open to read.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; })) {
            const int writer = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
                m_readerWaited = true;
            }
        }
    }

    const QString m_path;
    const bool m_made;
    std::atomic<bool> m_readerWaited{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_watch;
};

} // namespace testing_support
