/*
 * Translates three enum preferences to stored words and back, with one table for each enum serving
 * both directions. Getters read the text and parse it, and setters store the word for the value.
 * Unknown text is not an error: it gives the app's documents folder, the device source or asking,
 * depending on the preference.
 */
#include "quorvane_m/shell/setups_preferences.h"

#include "quorvane_m/shell/local_storage_repository.h"

#include <array>
#include <utility>

namespace shell {

namespace {

// These keys name entries in the saved preferences, so changing one leaves the user's earlier
// value unread.
const QString kSetupsFolderChoiceKey = QStringLiteral("setups_folder_choice");
const QString kSetupsSourceKey = QStringLiteral("setups_source");
const QString kClearViewsOnNewConfigKey = QStringLiteral("clear_views_on_new_config");

// The comparison is exact, including case: with the folder table "custom" gives custom, while
// "Custom" gives the fallback.
template <typename Value, std::size_t N>
Value valueNamed(const std::array<std::pair<Value, const char*>, N>& names, const QString& text,
                 Value fallback)
{
    for (const auto& [value, name] : names)
        if (text == QLatin1String(name))
            return value;
    return fallback;
}

// A value without a row gives a null string, which would be stored and then read back as the
// fallback. A new enum value therefore needs a row in its table.
template <typename Value, std::size_t N>
QString nameOf(const std::array<std::pair<Value, const char*>, N>& names, Value value)
{
    for (const auto& [candidate, name] : names)
        if (candidate == value)
            return QString::fromLatin1(name);
    return {};
}

// The words, not the enum numbers, are what is saved. Enum values may be reordered freely, but
// changing a word turns choices saved under the old one into the default.
constexpr std::array<std::pair<SetupsFolderChoice, const char*>, 2> kChoiceNames{
    {{SetupsFolderChoice::appDocuments, "appDocuments"}, {SetupsFolderChoice::custom, "custom"}}};
constexpr std::array<std::pair<SetupsSource, const char*>, 2> kSourceNames{
    {{SetupsSource::device, "device"}, {SetupsSource::local, "local"}}};
constexpr std::array<std::pair<ClearViewsOnNewConfig, const char*>, 3> kClearViewsNames{
    {{ClearViewsOnNewConfig::ask, "ask"},
     {ClearViewsOnNewConfig::always, "always"},
     {ClearViewsOnNewConfig::never, "never"}}};

} // namespace

SetupsFolderChoice setupsFolderChoiceFromString(const QString& text)
{
    return valueNamed(kChoiceNames, text, SetupsFolderChoice::appDocuments);
}

SetupsSource setupsSourceFromString(const QString& text)
{
    return valueNamed(kSourceNames, text, SetupsSource::device);
}

ClearViewsOnNewConfig clearViewsOnNewConfigFromString(const QString& text)
{
    return valueNamed(kClearViewsNames, text, ClearViewsOnNewConfig::ask);
}

QString toString(SetupsFolderChoice value)
{
    return nameOf(kChoiceNames, value);
}

QString toString(SetupsSource value)
{
    return nameOf(kSourceNames, value);
}

QString toString(ClearViewsOnNewConfig value)
{
    return nameOf(kClearViewsNames, value);
}

SetupsFolderChoice LocalStorageRepository::getSetupsFolderChoice() const
{
    return setupsFolderChoiceFromString(readText(kSetupsFolderChoiceKey));
}

void LocalStorageRepository::setSetupsFolderChoice(SetupsFolderChoice choice)
{
    m_preferences.setString(kSetupsFolderChoiceKey, toString(choice));
}

SetupsSource LocalStorageRepository::getSetupsSource() const
{
    return setupsSourceFromString(readText(kSetupsSourceKey));
}

void LocalStorageRepository::setSetupsSource(SetupsSource source)
{
    m_preferences.setString(kSetupsSourceKey, toString(source));
}

ClearViewsOnNewConfig LocalStorageRepository::getClearViewsOnNewConfig() const
{
    return clearViewsOnNewConfigFromString(readText(kClearViewsOnNewConfigKey));
}

void LocalStorageRepository::setClearViewsOnNewConfig(ClearViewsOnNewConfig value)
{
    m_preferences.setString(kClearViewsOnNewConfigKey, toString(value));
}

} // namespace shell
