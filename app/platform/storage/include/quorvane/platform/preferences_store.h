#pragma once

// The app's key-value preferences: one JSON file, keys of any text (a "/" is
// part of the key, not a group), values that keep their kind. Reads and writes
// work on memory at once; one background writer coalesces the changes and
// replaces the file atomically, so a failed write leaves the previous file whole.

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <variant>

namespace platform {

using PreferenceValue = std::variant<QString, bool, std::int64_t, double, QStringList>;

class PreferencesStore
{
public:
    // Hears about problems the store cannot hand back as a value: a file moved
    // aside because it could not be read, a background write that failed.
    // Called on the background writer's thread too.
    using ProblemSink = std::function<void(const QString& message)>;

    // Opens the store kept in `filePath` (the folder is made when missing). A
    // file that cannot be read is moved aside as "<name>.corrupt-<time>.json"
    // and the store starts empty.
    explicit PreferencesStore(QString filePath, ProblemSink onProblem = {});
    // Writes what is still queued.
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    const QString& filePath() const { return m_filePath; }

    std::optional<PreferenceValue> value(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    // Typed reads: nothing when the key is absent or holds another kind.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<std::int64_t> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setValue(const QString& key, const PreferenceValue& value);
    void setString(const QString& key, const QString& value) { setValue(key, value); }
    void setBool(const QString& key, bool value) { setValue(key, value); }
    void setInt(const QString& key, std::int64_t value) { setValue(key, value); }
    void setDouble(const QString& key, double value) { setValue(key, value); }
    void setStringList(const QString& key, const QStringList& value) { setValue(key, value); }
    // Whether the key was there.
    bool remove(const QString& key);
    void clear();

    // Blocks until every change made so far is on disk (or its write failed);
    // answers whether the file now holds them.
    bool flush();
    // Waits for the queued writes, then reads the file again, so that changes
    // that another instance wrote are seen. Answers whether the file was read;
    // an unreadable one is moved aside as at start.
    bool reload();

private:
    using Map = std::map<std::string, nlohmann::ordered_json>;

    // Replaces memory with the file; false when it had to be moved aside.
    bool load();
    void markChanged();
    void writerLoop();
    bool writeFile(const Map& snapshot);

    const QString m_filePath;
    const ProblemSink m_onProblem;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    Map m_values;
    std::uint64_t m_changeCount = 0;
    std::uint64_t m_writtenCount = 0;
    bool m_lastWriteOk = true;
    bool m_stopping = false;
    std::thread m_writer;
};

} // namespace platform
