#include "quorvane/platform/host_application.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/error_log.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <stdexcept>
#include <thread>

namespace {

using shell::ErrorLog;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

QByteArray entryLine(const QDateTime& time)
{
    return "[" + time.toString(Qt::ISODateWithMs).toUtf8() + "] [ERROR] old\n";
}

class ErrorLogTest : public ::testing::Test
{
protected:
    QString file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    std::unique_ptr<ErrorLog> makeLog()
    {
        return std::make_unique<ErrorLog>(m_dir.path(), [] { return kNow; });
    }
    QTemporaryDir m_dir;
};

TEST_F(ErrorLogTest, EntriesCarryTheTimeTheErrorAndTheStack)
{
    auto log = makeLog();
    log->append("first", "frame a\nframe b\n");
    log->append("second", "frame c");
    log->flush();
    EXPECT_EQ(readAll(log->filePath()), "[2026-03-10T12:00:00.000Z] [ERROR] first\n"
                                        "[2026-03-10T12:00:00.000Z] [STACKTRACE] frame a\nframe b\n"
                                        "[2026-03-10T12:00:00.000Z] [ERROR] second\n"
                                        "[2026-03-10T12:00:00.000Z] [STACKTRACE] frame c\n");
}

struct RotationCase
{
    const char* name;
    qint64 size;
    int ageDays;
    bool rotated;
};

class ErrorLogRotation : public ErrorLogTest, public ::testing::WithParamInterface<RotationCase>
{};

TEST_P(ErrorLogRotation, RotatesWhenTooLargeOrTooOld)
{
    const RotationCase& c = GetParam();
    QByteArray old = entryLine(kNow.addDays(-c.ageDays));
    old += QByteArray(c.size - old.size(), 'x');
    writeFile(file("error_log.txt"), old);

    auto log = makeLog();
    log->append("new", "stack");
    log->flush();
    if (c.rotated) {
        EXPECT_EQ(readAll(file("error_log.1.txt")), old);
        EXPECT_TRUE(readAll(file("error_log.txt")).startsWith("[2026-03-10T12:00:00.000Z]"));
    } else {
        EXPECT_FALSE(QFile::exists(file("error_log.1.txt")));
        EXPECT_TRUE(readAll(file("error_log.txt")).startsWith(old));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorLogRotation,
                         ::testing::Values(RotationCase{"largest_kept", 1048575, 0, false},
                                           RotationCase{"one_byte_more", 1048576, 0, true},
                                           RotationCase{"seven_days_old", 100, 7, false},
                                           RotationCase{"eight_days_old", 100, 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorLogTest, KeepsTenRotatedFilesAndDropsTheEleventh)
{
    for (int i = 1; i <= 10; ++i)
        writeFile(file(QString("error_log.%1.txt").arg(i)), QByteArray::number(i));
    writeFile(file("error_log.txt"), entryLine(kNow.addDays(-30)));

    auto log = makeLog();
    log->append("new", "stack");
    log->flush();
    EXPECT_EQ(readAll(file("error_log.1.txt")), entryLine(kNow.addDays(-30)));
    for (int i = 2; i <= 10; ++i)
        EXPECT_EQ(readAll(file(QString("error_log.%1.txt").arg(i))), QByteArray::number(i - 1));
    EXPECT_FALSE(QFile::exists(file("error_log.11.txt")));
}

TEST_F(ErrorLogTest, EntriesStillQueuedAtCloseAreWrittenInOrder)
{
    {
        auto log = makeLog();
        for (int i = 0; i < 2000; ++i)
            log->append(QString("entry %1").arg(i), "s");
    }
    const QList<QByteArray> lines = readAll(file("error_log.txt")).split('\n');
    ASSERT_EQ(lines.size(), 4001);
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(lines[2 * i].endsWith(QString("entry %1").arg(i).toUtf8())) << i;
}

TEST_F(ErrorLogTest, TerminateWritesItsEntryAfterTheQueuedOnesBeforeTheProcessEnds)
{
    // Forked without exec, so the child writes into this test's folder; it
    // starts its own threads and touches no event loop.
    GTEST_FLAG_SET(death_test_style, "fast");
    const QString folder = m_dir.path();
    EXPECT_DEATH(
        {
            ErrorLog log(folder);
            ErrorLog::install(&log);
            shell::installErrorHandlers();
            for (int i = 0; i < 100; ++i)
                log.append(QString("queued %1").arg(i), "s");
            std::thread([] { throw std::runtime_error("fatal fault"); }).join();
        },
        "");
    const QByteArray text = readAll(file("error_log.txt"));
    EXPECT_TRUE(text.contains("[ERROR] queued 99\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[ERROR] Terminated by an unhandled exception: fatal fault\n"));
    EXPECT_LT(text.indexOf("queued 99"), text.indexOf("fatal fault"));
}

// The handlers the app installs: what escapes a timer slot, an unawaited
// coroutine or an event handler lands in the log, and the loop runs on.
class EscapingErrorsTest : public ErrorLogTest
{
protected:
    void SetUp() override
    {
        m_log = makeLog();
        ErrorLog::install(m_log.get());
        shell::installErrorHandlers();
    }
    void TearDown() override
    {
        platform::HostApplication::setUnhandledExceptionHandler({});
        ErrorLog::install(nullptr);
    }
    QByteArray logged()
    {
        m_log->flush();
        return readAll(m_log->filePath());
    }
    // Spins the loop until a later timer fires: the loop survived.
    bool loopRunsOn()
    {
        QEventLoop loop;
        bool ticked = false;
        QTimer::singleShot(10, &loop, [&] {
            ticked = true;
            loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        return ticked;
    }
    std::unique_ptr<ErrorLog> m_log;
};

TEST_F(EscapingErrorsTest, FromATimerSlot)
{
    QTimer::singleShot(0, [] { throw std::runtime_error("timer slot failed"); });
    EXPECT_TRUE(loopRunsOn());
    const QByteArray text = logged();
    EXPECT_TRUE(text.contains("[ERROR] timer slot failed")) << text.toStdString();
    EXPECT_TRUE(text.contains("[STACKTRACE] ")) << text.toStdString();
}

TEST_F(EscapingErrorsTest, FromAnUnawaitedCoroutine)
{
    shell::fireAndForget([]() -> QCoro::Task<void> {
        const std::chrono::milliseconds pause(1);
        co_await QCoro::sleepFor(pause);
        throw std::runtime_error("coroutine failed");
    }());
    EXPECT_TRUE(loopRunsOn());
    EXPECT_TRUE(logged().contains("[ERROR] coroutine failed"));
}

class ThrowingWidget : public QObject
{
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::logic_error("event handler failed");
        return QObject::event(e);
    }
};

TEST_F(EscapingErrorsTest, FromAnEventHandler)
{
    ThrowingWidget target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    EXPECT_TRUE(loopRunsOn());
    EXPECT_TRUE(logged().contains("[ERROR] event handler failed"));
}

} // namespace
