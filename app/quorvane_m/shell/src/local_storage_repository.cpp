#include "quorvane_m/shell/local_storage_repository.h"

#include "quorvanem/common/bounded_file.h"
#include "quorvanem/common/json_access.h"
#include "quorvanem/common/json_nesting.h"
#include "views_record_salvage.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace shell {

namespace {
const QString kWalkthroughKey = "walkthrough";
const QString kAppSettingsPrefix = "appSettings_";
const QString kLoadedGroupSetupPrefix = "loaded_group_setup_";
const QString kSetupsFolderCustomPathKey = "setups_folder_custom_path";
const QString kConfigTimeoutKey = "native_config_timeout_ms";
const QString kInactivityTimeoutKey = "native_inactivity_timeout_ms";
const QString kSystemMonitorRowPrefix = "system_monitor_row_";
// Far longer than any views key; a longer one is cut in the file name.
constexpr qsizetype kMaxAsideNameLength = 160;

std::string idListText(const common::OrderedSet<QString>& ids)
{
    common::Json array = common::Json::array();
    for (const QString& id : ids)
        array.push_back(id.toStdString());
    return common::writeJson(array);
}

common::OrderedSet<QString> idListFrom(const common::Json& row, const char* key)
{
    common::OrderedSet<QString> ids;
    const auto member = row.find(key);
    if (member == row.end() || member->is_null())
        return ids;
    if (!member->is_string())
        throw common::JsonError(std::string("\"") + key + "\" is not a text");
    const common::Json list = common::parseJson(member->get<std::string>());
    if (!list.is_array())
        throw common::JsonError(std::string("\"") + key + "\" holds no list");
    for (const common::Json& id : list) {
        if (!id.is_string())
            throw common::JsonError(std::string("\"") + key + "\" holds a non-text id");
        ids.insert(QString::fromStdString(id.get<std::string>()));
    }
    return ids;
}

std::optional<QString> nonEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
} // namespace

LocalStorageRepository::LocalStorageRepository(platform::PreferencesStore& preferences)
    : m_preferences(preferences)
{}

QString LocalStorageRepository::readText(const QString& key) const
{
    return m_preferences.getString(key).value_or(QString());
}

std::optional<Walkthrough> LocalStorageRepository::readWalkthrough() const
{
    const auto text = m_preferences.getString(kWalkthroughKey);
    if (!text)
        return std::nullopt;
    return Walkthrough::fromJson(common::parseJson(text->toStdString()));
}

bool LocalStorageRepository::writeWalkthrough(const Walkthrough& walkthrough)
{
    m_preferences.setString(kWalkthroughKey,
                            QString::fromStdString(common::writeJson(walkthrough.toJson())));
    return true;
}

std::optional<AppSettings> LocalStorageRepository::readAppSettings(const QString& settingsKey) const
{
    const auto text = m_preferences.getString(kAppSettingsPrefix + settingsKey);
    if (!text)
        return std::nullopt;
    return AppSettings::fromJson(common::parseJson(text->toStdString()));
}

bool LocalStorageRepository::writeAppSettings(const QString& settingsKey,
                                              const AppSettings& settings)
{
    m_preferences.setString(kAppSettingsPrefix + settingsKey,
                            QString::fromStdString(common::writeJson(settings.toJson())));
    return true;
}

std::optional<QString> LocalStorageRepository::getLoadedGroupSetup(const QString& groupName) const
{
    return nonEmpty(readText(kLoadedGroupSetupPrefix + groupName));
}

void LocalStorageRepository::setLoadedGroupSetup(const QString& groupName,
                                                 const std::optional<QString>& setupName)
{
    if (!setupName || setupName->isEmpty())
        m_preferences.remove(kLoadedGroupSetupPrefix + groupName);
    else
        m_preferences.setString(kLoadedGroupSetupPrefix + groupName, *setupName);
}

std::optional<QString> LocalStorageRepository::getSetupsFolderCustomPath() const
{
    return nonEmpty(readText(kSetupsFolderCustomPathKey));
}

void LocalStorageRepository::setSetupsFolderCustomPath(const QString& path)
{
    if (path.isEmpty())
        m_preferences.remove(kSetupsFolderCustomPathKey);
    else
        m_preferences.setString(kSetupsFolderCustomPathKey, path);
}

namespace {
std::int64_t positiveOr(const platform::PreferencesStore& store, const QString& key,
                        std::int64_t fallback)
{
    const auto value = store.getInt(key);
    return value && *value > 0 ? *value : fallback;
}
} // namespace

std::int64_t LocalStorageRepository::configTimeoutMs() const
{
    return positiveOr(m_preferences, kConfigTimeoutKey, kDefaultConfigTimeoutMs);
}

void LocalStorageRepository::setConfigTimeoutMs(std::int64_t value)
{
    m_preferences.setInt(kConfigTimeoutKey, value);
}

std::int64_t LocalStorageRepository::inactivityTimeoutMs() const
{
    return positiveOr(m_preferences, kInactivityTimeoutKey, kDefaultInactivityTimeoutMs);
}

void LocalStorageRepository::setInactivityTimeoutMs(std::int64_t value)
{
    m_preferences.setInt(kInactivityTimeoutKey, value);
}

SystemMonitorRowRecord
LocalStorageRepository::readSystemMonitorRow(const QString& serialNumber) const
{
    SystemMonitorRowRecord record{serialNumber, {}, {}};
    const auto text = m_preferences.getString(kSystemMonitorRowPrefix + serialNumber);
    if (!text)
        return record;
    const common::Json row = common::parseJson(text->toStdString());
    if (!row.is_object())
        throw common::JsonError("The system monitor row is not a JSON object");
    record.signalIds = idListFrom(row, "signalIds");
    record.storingIds = idListFrom(row, "storingIds");
    return record;
}

void LocalStorageRepository::writeSystemMonitorRow(const SystemMonitorRowRecord& row)
{
    common::Json json = common::Json::object();
    json["deviceSerialNumber"] = row.deviceSerialNumber.toStdString();
    json["signalIds"] = idListText(row.signalIds);
    json["storingIds"] = idListText(row.storingIds);
    m_preferences.setString(kSystemMonitorRowPrefix + row.deviceSerialNumber,
                            QString::fromStdString(common::writeJson(json)));
}

bool LocalStorageRepository::removeSystemMonitorRow(const QString& serialNumber)
{
    const QString key = kSystemMonitorRowPrefix + serialNumber;
    if (!m_preferences.getString(key))
        return false;
    m_preferences.remove(key);
    return true;
}

void LocalStorageRepository::writeControlLayouts(const ControlLayoutsRecord& record)
{
    common::Json json = common::Json::object();
    json["id"] = record.id.toStdString();
    json["currentPage"] = record.currentPage;
    json["controlLayouts"] = common::Json::array();
    for (const common::Json& view : record.controlLayouts)
        json["controlLayouts"].push_back(view);
    if (record.name)
        json["name"] = record.name->toStdString();
    const auto text = QString::fromStdString(common::writeJson(json));
    m_preferences.setString(record.id, text);
}

ControlLayoutsRecord LocalStorageRepository::readControlLayouts(const QString& key)
{
    m_preferences.reload();
    ControlLayoutsRecord record{key, 0, {}, std::nullopt};
    const auto text = m_preferences.getString(key);
    if (!text)
        return record;
    const std::string bytes = text->toStdString();
    // The views are copied and written again; far deeper than any view needs
    // is refused before it is parsed.
    if (common::jsonNestsDeeperThan(bytes, kMaxViewsRecordNesting))
        throw common::JsonError("The views record nests deeper than " +
                                std::to_string(kMaxViewsRecordNesting) + " levels");
    const common::Json json = common::parseJson(bytes);
    if (!json.is_object())
        throw common::JsonTypeError("The views record is not a JSON object");
    record.id = QString::fromStdString(common::requireString(json, "id"));
    if (const auto name = common::optionalString(json, "name"))
        record.name = QString::fromStdString(*name);
    record.currentPage = common::requireInt(json, "currentPage");
    for (const common::Json& view : common::requireArray(json, "controlLayouts"))
        record.controlLayouts.push_back(view);
    return record;
}

bool LocalStorageRepository::deleteDeviceControlLayouts(const QString& key)
{
    m_preferences.reload();
    if (!m_preferences.contains(key))
        return false;
    return m_preferences.remove(key);
}

ControlLayoutsRecord LocalStorageRepository::readReadableControlLayouts(const QString& key) const
{
    ControlLayoutsRecord record{key, 0, {}, std::nullopt};
    const auto text = m_preferences.getString(key);
    if (!text)
        return record;
    auto salvaged = detail::salvageViewsRecord(text->toStdString(), kMaxViewsRecordNesting);
    if (salvaged.currentPage && salvaged.currentPage->is_number_integer())
        record.currentPage = salvaged.currentPage->get<std::int64_t>();
    if (salvaged.name && salvaged.name->is_string())
        record.name = QString::fromStdString(salvaged.name->get<std::string>());
    record.controlLayouts = std::move(salvaged.views);
    return record;
}

QString LocalStorageRepository::unreadableControlLayoutsFolder() const
{
    return QFileInfo(m_preferences.filePath())
        .absoluteDir()
        .filePath(QStringLiteral("unreadable_views"));
}

QString LocalStorageRepository::unreadableControlLayoutsFile(const QString& key, int copy) const
{
    QString name = key.left(kMaxAsideNameLength);
    for (QChar& c : name) {
        const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
        if (!kept)
            c = QLatin1Char('_');
    }
    name += QStringLiteral("_unreadable");
    if (copy > 1)
        name += QLatin1Char('_') + QString::number(copy);
    return QDir(unreadableControlLayoutsFolder()).filePath(name + QStringLiteral(".json"));
}

std::optional<QString>
LocalStorageRepository::keepUnreadableControlLayouts(const QString& key) const
{
    const auto value = m_preferences.value(key);
    if (!value)
        return std::nullopt;
    QByteArray text;
    if (const auto* stored = std::get_if<QString>(&*value))
        text = stored->toUtf8();
    else
        text = QByteArrayLiteral("<a stored value that is no text>");
    if (!QDir().mkpath(unreadableControlLayoutsFolder()))
        return std::nullopt;
    for (int copy = 1;; ++copy) {
        const QString aside = unreadableControlLayoutsFile(key, copy);
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()) {
            // Read no more than the text it would have to match.
            const auto kept = common::readBoundedFile(aside, text.size());
            if (kept && *kept.bytes == text)
                return aside;
            continue;
        }
        QSaveFile file(aside);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            return std::nullopt;
        return aside;
    }
}

} // namespace shell
