/*
 * Checks the preferences store against real files in temporary folders. The tests write through
 * one store, wait with flush() and then look at the result through a second store, a reload or the
 * raw bytes. Between them they cover the kinds of value, the order of queued writes and reloads, a
 * write that fails part-way and files that cannot be read.
 */
#include "quorvane/platform/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

using platform::PreferencesStore;
using platform::PreferenceValue;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // The QFile closes when this helper returns, which flushes its buffer, so the store opened
    // next sees the full contents.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The "prefs" folder does not exist at first, so each test that opens path() also relies on the
// store making it. The sink appends without a lock and may run on the writer's thread, so read
// m_problems only after a flush() or once the store is gone.
class PreferencesStoreTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath("prefs/preferences.json"); }
    QTemporaryDir m_dir;
    QStringList m_problems;
    PreferencesStore::ProblemSink sink()
    {
        return [this](const QString& message) {
            m_problems.append(message);
        };
    }
};

struct KindCase
{
    const char* key;
    PreferenceValue value;
};

TEST_F(PreferencesStoreTest, KeysAndKindsRoundTripThroughTheFile)
{
    // The negative integer is one past 2^53 in size, which a double cannot hold, so a detour
    // through double would change it. The others try separators inside keys and items, empty texts
    // and lists, and non-ASCII text.
    const std::vector<KindCase> cases = {
        {"data_grid_/_S_AiComponentTag", QString("grid")},
        {"device;QV-1001", QString("{\"a\":1}")},
        {"flag", true},
        {"off", false},
        {"integer", std::int64_t{1}},
        {"double", 1.0},
        {"negative", std::int64_t{-9007199254740993}},
        {"fraction", 0.1},
        {"list", QStringList{"a", "b;c", ""}},
        {"empty list", QStringList{}},
        {"unicode ключ", QString("värde ✓")},
        {"", QString("empty key")},
    };
    {
        PreferencesStore store(path());
        for (const auto& c : cases)
            store.setValue(c.key, c.value);
        ASSERT_TRUE(store.flush());
    }
    PreferencesStore reopened(path(), sink());
    EXPECT_TRUE(m_problems.isEmpty());
    EXPECT_EQ(reopened.keys().size(), static_cast<qsizetype>(cases.size()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto value = reopened.value(c.key);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->index(), c.value.index());
        EXPECT_TRUE(*value == c.value);
    }
    // 1 and 1.0 stay apart: each reads only as its own kind.
    EXPECT_EQ(reopened.getInt("integer"), 1);
    EXPECT_FALSE(reopened.getDouble("integer").has_value());
    EXPECT_EQ(reopened.getDouble("double"), 1.0);
    EXPECT_FALSE(reopened.getInt("double").has_value());
}

TEST_F(PreferencesStoreTest, ChangesApplyInMemoryAtOnceAndRemoveAnswersWhetherTheKeyWasThere)
{
    PreferencesStore store(path());
    store.setString("a", "1");
    EXPECT_EQ(store.getString("a"), QString("1"));
    EXPECT_TRUE(store.contains("a"));
    EXPECT_TRUE(store.remove("a"));
    EXPECT_FALSE(store.remove("a"));
    EXPECT_FALSE(store.value("a").has_value());
    ASSERT_TRUE(store.flush());
    // An emptied store is still written as an object, which load() accepts on the next start.
    EXPECT_EQ(readAll(path()), "{}");
}

TEST_F(PreferencesStoreTest, AnotherInstancesWriteIsSeenAfterReload)
{
    PreferencesStore first(path());
    first.setString("shared", "old");
    ASSERT_TRUE(first.flush());

    PreferencesStore second(path());
    second.setString("shared", "new");
    second.setBool("added", true);
    ASSERT_TRUE(second.flush());

    EXPECT_EQ(first.getString("shared"), QString("old"));
    // `first` has nothing queued, so the flush inside reload() writes nothing and the file from
    // `second` stands.
    ASSERT_TRUE(first.reload());
    EXPECT_EQ(first.getString("shared"), QString("new"));
    EXPECT_EQ(first.getBool("added"), true);
}

TEST_F(PreferencesStoreTest, ReloadRightAfterAnUnawaitedWriteKeepsTheNewValue)
{
    PreferencesStore store(path());
    for (int i = 0; i < 20; ++i) {
        store.setInt("counter", i);
        // setInt() returns before the write is done. If reload() did not wait, it could read the
        // file of the round before and bring back i - 1; the repetition gives that race several
        // chances to show.
        ASSERT_TRUE(store.reload());
        ASSERT_EQ(store.getInt("counter"), i);
    }
}

TEST_F(PreferencesStoreTest, AFailingWriteLeavesTheOldFileWhole)
{
    {
        PreferencesStore store(path());
        store.setString("kept", "yes");
        ASSERT_TRUE(store.flush());
    }
    const QByteArray before = readAll(path());

    // A file size limit makes the write fail part-way, as a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that the store can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Just the soft limit is lowered, so the old one can be restored below. The 100000-character
    // value is far over 4096 bytes, while the existing file is well under it.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = true;
    {
        PreferencesStore store(path(), sink());
        store.setString("big", QString(100000, QChar('x')));
        written = store.flush();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(m_problems.isEmpty());
    EXPECT_EQ(readAll(path()), before);
    PreferencesStore reopened(path());
    EXPECT_EQ(reopened.getString("kept"), QString("yes"));
    EXPECT_FALSE(reopened.contains("big"));
}

TEST_F(PreferencesStoreTest, AnUnreadableFileIsMovedAsideAndNeverOverwritten)
{
    // The last two nest deeper than a list of texts: a list in a list, and a
    // hundred thousand levels that would cost seconds to read whole.
    const std::vector<QByteArray> broken = {"{\"a\": ", "[1, 2]", "{\"a\": {\"nested\": 1}}",
                                            "{\"a\": \"\xff\"}", "{\"a\": [[\"x\"]]}",
                                            "{\"a\":" + QByteArray(100000, '[') +
                                                QByteArray(100000, ']') + "}"};
    // The inputs fail at different points: cut-off JSON and the stray byte in the parser, the bare
    // list at the top-level check, the nested object in fromJson() and the last two in the depth
    // check.
    for (const QByteArray& bytes : broken) {
        SCOPED_TRACE(bytes.toStdString());
        QTemporaryDir dir;
        const QString file = dir.filePath("preferences.json");
        writeAll(file, bytes);
        // The fixture's list is shared by all rounds, so it is emptied to make the count of 1
        // below hold for this input alone.
        m_problems.clear();
        {
            PreferencesStore store(file, sink());
            EXPECT_TRUE(store.keys().isEmpty());
            store.setString("fresh", "1");
            ASSERT_TRUE(store.flush());
        }
        ASSERT_EQ(m_problems.size(), 1);
        const QStringList aside =
            QDir(dir.path()).entryList({"preferences.corrupt-*.json"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(m_problems.front().contains(aside.front()));
        EXPECT_EQ(readAll(dir.filePath(aside.front())), bytes);
        EXPECT_EQ(readAll(file), "{\"fresh\":\"1\"}");
    }
}

} // namespace
