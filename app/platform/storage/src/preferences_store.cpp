/*
 * Keeps preferences in a sorted map of JSON values and mirrors that map to one file. A setter
 * converts its value, changes m_values under m_mutex, raises m_changeCount and wakes the writer
 * thread. writerLoop() copies the map, writes the copy with the mutex released, then moves
 * m_writtenCount up to the count it copied at, which is what flush() waits for. load() runs before
 * the writer starts and again from reload().
 */
#include "quorvane/platform/preferences_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

Json toJson(const PreferenceValue& value)
{
    // The variant's alternative fixes the JSON kind: true becomes a boolean, the integer 1 is
    // written as 1 and the double 1.0 as 1.0, so fromJson() finds the same kind again.
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>) {
                return v.toStdString();
            } else if constexpr (std::is_same_v<T, QStringList>) {
                Json list = Json::array();
                for (const QString& item : v)
                    list.push_back(item.toStdString());
                return list;
            } else {
                return v;
            }
        },
        value);
}

std::optional<PreferenceValue> fromJson(const Json& json)
{
    if (json.is_string())
        return QString::fromStdString(json.get<std::string>());
    if (json.is_boolean())
        return json.get<bool>();
    if (json.is_number_integer())
        return json.get<std::int64_t>();
    if (json.is_number_float())
        return json.get<double>();
    if (json.is_array()) {
        QStringList list;
        for (const Json& item : json) {
            if (!item.is_string())
                return std::nullopt;
            list.append(QString::fromStdString(item.get<std::string>()));
        }
        return list;
    }
    return std::nullopt;
}

// A preference is at most a list of texts inside the top-level object, so the
// file never nests deeper than two levels; a deeper one is refused while it is
// read, before its depth costs anything.
bool refuseDeepNesting(int depth, Json::parse_event_t event, Json&)
{
    // Depth counts the containers already open: in {"a": [["x"]]} the object starts at 0, the
    // outer list at 1 and the inner list at 2, which throws. An object held as a value starts at
    // 1, so it passes here and is refused by fromJson().
    constexpr int kDeepestPreference = 1;
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth > kDeepestPreference)
        throw std::runtime_error("the file nests deeper than any preference");
    return true;
}

// std::get_if matches the exact alternative, so nothing is converted: an integer 1 asked for as a
// double gives nullopt.
template <typename T>
std::optional<T> as(const std::optional<PreferenceValue>& value)
{
    if (value) {
        if (const T* typed = std::get_if<T>(&*value))
            return *typed;
    }
    return std::nullopt;
}

} // namespace

PreferencesStore::PreferencesStore(QString filePath, ProblemSink onProblem)
    : m_filePath(std::move(filePath)), m_onProblem(std::move(onProblem))
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    load();
    m_writer = std::thread([this] { writerLoop(); });
}

PreferencesStore::~PreferencesStore()
{
    {
        // Set under the mutex so that the writer cannot miss it between testing its condition and
        // going to sleep. join() then lasts until the queued changes have had their write.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_writer.join();
}

bool PreferencesStore::load()
{
    QFile file(m_filePath);
    if (!file.exists()) {
        std::lock_guard lock(m_mutex);
        m_values.clear();
        return true;
    }
    Map values;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        file.close();
        // Syntax errors, bytes that are not UTF-8, deep nesting, a wrong top level and an unknown
        // kind all end in the one catch below; a non-empty `problem` is what marks the file as
        // unreadable.
        try {
            const Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                          refuseDeepNesting);
            if (!root.is_object())
                throw std::runtime_error("the top level is not an object");
            for (const auto& [key, value] : root.items()) {
                // One bad value refuses the whole file. Skipping just that value would lose it,
                // since the next write replaces the file with what m_values holds.
                if (!fromJson(value))
                    throw std::runtime_error("the value of \"" + key + "\" has no known kind");
                values[key] = value;
            }
        } catch (const std::exception& error) {
            problem = QString::fromUtf8(error.what());
        }
    }
    if (!problem.isEmpty()) {
        // Keep the unreadable file for whoever wants to recover it; the store
        // starts empty and never writes over it.
        const QFileInfo info(m_filePath);
        const QString aside = info.dir().filePath(
            info.completeBaseName() + ".corrupt-" +
            QDateTime::currentDateTimeUtc().toString("yyyyMMddTHHmmsszzzZ") + ".json");
        const bool moved = QFile::rename(m_filePath, aside);
        if (m_onProblem) {
            m_onProblem(moved ? QString("Preferences file %1 could not be read (%2); moved to %3")
                                    .arg(m_filePath, problem, aside)
                              : QString("Preferences file %1 could not be read (%2) nor moved "
                                        "aside")
                                    .arg(m_filePath, problem));
        }
        values.clear();
    }
    std::lock_guard lock(m_mutex);
    m_values = std::move(values);
    return problem.isEmpty();
}

std::optional<PreferenceValue> PreferencesStore::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find(key.toStdString());
    if (it == m_values.end())
        return std::nullopt;
    return fromJson(it->second);
}

bool PreferencesStore::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.count(key.toStdString()) != 0;
}

QStringList PreferencesStore::keys() const
{
    std::lock_guard lock(m_mutex);
    QStringList result;
    result.reserve(static_cast<qsizetype>(m_values.size()));
    for (const auto& entry : m_values)
        result.append(QString::fromStdString(entry.first));
    return result;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const
{
    return as<QString>(value(key));
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const
{
    return as<bool>(value(key));
}

std::optional<std::int64_t> PreferencesStore::getInt(const QString& key) const
{
    return as<std::int64_t>(value(key));
}

std::optional<double> PreferencesStore::getDouble(const QString& key) const
{
    return as<double>(value(key));
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const
{
    return as<QStringList>(value(key));
}

void PreferencesStore::setValue(const QString& key, const PreferenceValue& value)
{
    Json json = toJson(value);
    {
        std::lock_guard lock(m_mutex);
        m_values.insert_or_assign(key.toStdString(), std::move(json));
        ++m_changeCount;
    }
    m_wake.notify_one();
}

bool PreferencesStore::remove(const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_values.erase(key.toStdString()) == 0)
            return false;
        ++m_changeCount;
    }
    m_wake.notify_one();
    return true;
}

void PreferencesStore::clear()
{
    {
        std::lock_guard lock(m_mutex);
        m_values.clear();
        ++m_changeCount;
    }
    m_wake.notify_one();
}

bool PreferencesStore::flush()
{
    std::unique_lock lock(m_mutex);
    // Changes made after this point are not waited for. The test is >= because one write can cover
    // several changes: with a target of 2, m_writtenCount may jump from 0 to 3.
    const std::uint64_t target = m_changeCount;
    m_written.wait(lock, [&] { return m_writtenCount >= target; });
    return m_lastWriteOk;
}

bool PreferencesStore::reload()
{
    // Without this wait, load() would put the older file contents over changes still queued in
    // memory.
    flush();
    return load();
}

void PreferencesStore::writerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_changeCount != m_writtenCount; });
        if (m_changeCount == m_writtenCount && m_stopping)
            return;
        // Everything changed up to here goes into this one write; later
        // changes wait for the next.
        const std::uint64_t upTo = m_changeCount;
        const Map snapshot = m_values;
        lock.unlock();
        const bool ok = writeFile(snapshot);
        lock.lock();
        // Moved on after a failed write too; otherwise flush() would keep waiting and this loop
        // would retry without pause. A later write takes the full map again, not just the newest
        // change.
        m_writtenCount = upTo;
        m_lastWriteOk = ok;
        m_written.notify_all();
    }
}

// Runs on the writer's thread without the mutex, so a problem sink may read the store. It must not
// call flush(), which would wait for this same write to end.
bool PreferencesStore::writeFile(const Map& snapshot)
{
    std::string text;
    try {
        Json root = Json::object();
        for (const auto& [key, value] : snapshot)
            root[key] = value;
        text = root.dump();
    } catch (const std::exception& error) {
        if (m_onProblem)
            m_onProblem(QString("Preferences could not be encoded: %1").arg(error.what()));
        return false;
    }
    // QSaveFile writes to a temporary file and commit() renames it over the old one. The && chain
    // stops at the first failure, so a short write never reaches commit() and the old file stays.
    QSaveFile file(m_filePath);
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.write(text.data(), static_cast<qint64>(text.size())) ==
                        static_cast<qint64>(text.size()) &&
                    file.commit();
    if (!ok && m_onProblem)
        m_onProblem(QString("Preferences could not be written to %1: %2")
                        .arg(m_filePath, file.errorString()));
    return ok;
}

} // namespace platform
