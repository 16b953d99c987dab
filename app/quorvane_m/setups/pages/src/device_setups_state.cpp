#include "quorvane_m/setups/device_setups_state.h"

#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_image_utils.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/bridge/daq_types.h"
#include "quorvanem/common/bounded_file.h"
#include "quorvanem/common/json.h"

#include <QRegularExpression>
#include <QStringView>
#include <algorithm>
#include <stdexcept>

namespace setups {

std::optional<QString> loadBlockedReason(const DeviceSetupsFlags& flags)
{
    if (flags.deviceLocked)
        return shell::AppLocalizations::deviceLockedLoadRefused;
    if (flags.viewOnlyClient)
        return shell::AppLocalizations::viewClientLoadRefused;
    if (flags.readOnlyDevice)
        return shell::AppLocalizations::groupedConnectionLoadRefused;
    return std::nullopt;
}

std::vector<SetupEntry> shownSetupEntries(const DeviceSetupsState& state, bool groupMode,
                                          bool readOnlyDevice)
{
    QStringList names;
    std::optional<QString> first;
    const bool device = state.source == shell::SetupsSource::device;
    if (device) {
        names = state.deviceSetups;
        for (const auto& name : state.configurations)
            if (!names.contains(name))
                names << name;
        first = state.activeConfiguration;
    } else {
        names = state.localSetups;
        if (groupMode)
            first = state.loadedGroupSetup;
    }
    if (first) {
        if (const auto at = names.indexOf(*first); at > 0)
            names.move(at, 0);
    }
    const QString query = state.searchQuery.toLower();
    std::vector<SetupEntry> entries;
    entries.reserve(static_cast<std::size_t>(names.size()));
    for (const auto& name : names) {
        if (!query.isEmpty() && !name.toLower().contains(query))
            continue;
        SetupEntry entry;
        entry.name = name;
        entry.hasArchive = !device || state.deviceSetups.contains(name);
        if (groupMode)
            entry.current = state.loadedGroupSetup == name;
        else if (device)
            entry.current = state.activeConfiguration == name;
        entry.readOnly = device && (state.readOnlySetups.contains(name) || readOnlyDevice);
        entries.push_back(std::move(entry));
    }
    return entries;
}

int setupGridColumns(int availableWidth)
{
    if (availableWidth >= 900)
        return 4;
    if (availableWidth >= 600)
        return 3;
    return 2;
}

std::vector<SetupMenuItem> deviceSetupMenuItems(const DeviceMenuContext& context)
{
    std::vector<SetupMenuItem> items;
    if (context.current && !context.viewOnlyClient)
        items.push_back({QStringLiteral("save"), shell::AppLocalizations::menuSave});
    if (context.hasArchive && context.canImportViews)
        items.push_back({QStringLiteral("load_views"), shell::AppLocalizations::menuLoadViews});
    if (context.hasArchive)
        items.push_back({QStringLiteral("download"), shell::AppLocalizations::menuDownloadQms});
    if (context.sftpConnected && context.offersCopyToLocal)
        items.push_back({QStringLiteral("copy_local"), shell::AppLocalizations::menuCopyToLocal});
    items.push_back({QStringLiteral("set_icon"), shell::AppLocalizations::menuSetIcon});
    if (context.withIcon)
        items.push_back({QStringLiteral("remove_icon"), shell::AppLocalizations::menuRemoveIcon});
    if (!context.viewOnlyClient)
        items.push_back({QStringLiteral("rename"), shell::AppLocalizations::menuRename});
    if (!context.current && !context.viewOnlyClient)
        items.push_back({QStringLiteral("delete"), shell::AppLocalizations::menuDelete, true});
    return items;
}

namespace {

QStringList namesOfList(const bridge::DaqList& list)
{
    QStringList names;
    for (const auto& item : list.items()) {
        if (!item)
            continue;
        if (const auto* text = dynamic_cast<const bridge::DaqString*>(item.get()))
            names << text->value();
        else
            names << QString::fromStdString(item->toString());
    }
    return names;
}

} // namespace

QStringList configurationNamesOf(const QVariant& reply)
{
    if (reply.typeId() == QMetaType::QStringList)
        return reply.toStringList();
    if (reply.typeId() == QMetaType::QVariantList) {
        QStringList names;
        for (const auto& value : reply.toList())
            names << value.toString();
        return names;
    }
    const QString text = reply.toString();
    if (text.trimmed().isEmpty())
        return {};
    const auto json = common::Json::parse(text.toStdString());
    if (json.is_array())
        return namesOfList(*bridge::DaqList::fromList(json));
    if (!json.is_object())
        throw std::runtime_error("the configurations are no JSON object");
    return namesOfList(*bridge::DaqList::fromMap(json));
}

QString setupNameFromFileName(const QString& fileName)
{
    for (const QLatin1StringView ending : {QLatin1StringView(".qms"), QLatin1StringView(".zip")}) {
        if (fileName.endsWith(ending, Qt::CaseInsensitive))
            return fileName.left(fileName.size() - ending.size());
    }
    return fileName;
}

std::optional<QString> validateQmsBytes(const QByteArray& bytes)
{
    try {
        const auto archive = openQms(bytes);
        if (!archive.find(QStringLiteral("config.json")) &&
            !archive.find(QStringLiteral("views.json")))
            return shell::AppLocalizations::qmsMissingConfigOrViews;
    } catch (...) {
        return shell::AppLocalizations::invalidQmsArchive;
    }
    return std::nullopt;
}

namespace {

QByteArray bytesOrThrow(const QString& path, common::BoundedFile read)
{
    if (!read)
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(path, read.error).toStdString());
    return std::move(*read.bytes);
}

} // namespace

std::optional<QByteArray> readCappedFile(const QString& path, std::int64_t cap)
{
    auto read = common::readBoundedFile(path, cap);
    if (!read && read.refusal == common::FileRefusal::tooLarge)
        return std::nullopt;
    return bytesOrThrow(path, std::move(read));
}

QByteArray readIconFile(const QString& path)
{
    return bytesOrThrow(path, common::readBoundedFile(path, kMaxPictureBytes));
}

QString folderLeafName(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const auto pieces = path.split(separators, Qt::SkipEmptyParts);
    return pieces.isEmpty() ? path : pieces.last();
}

QStringList sortedLocalSetupNames(QStringList names)
{
    // QString's < compares UTF-16 code units; the lower-case forms are made once.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(static_cast<std::size_t>(names.size()));
    for (auto& name : names)
        keyed.emplace_back(name.toLower(), std::move(name));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList sorted;
    sorted.reserve(static_cast<qsizetype>(keyed.size()));
    for (auto& [key, name] : keyed)
        sorted << std::move(name);
    return sorted;
}

FolderSelector folderSelectorOf(const shell::SetupsFolderState& folder)
{
    FolderSelector selector;
    const bool custom = folder.choice == shell::SetupsFolderChoice::custom && folder.customPath;
    selector.value = QString::fromLatin1(custom ? kCustomFolderValue : kAppDocumentsValue);
    selector.items.push_back(
        {QString::fromLatin1(kAppDocumentsValue), shell::AppLocalizations::appDocuments});
    if (folder.customPath)
        selector.items.push_back(
            {QString::fromLatin1(kCustomFolderValue), folderLeafName(*folder.customPath)});
    selector.items.push_back(
        {QString::fromLatin1(kChangeFolderValue), shell::AppLocalizations::changeFolder, true});
    selector.tooltip = folder.effectiveRoot();
    return selector;
}

std::vector<SetupMenuItem> localSetupMenuItems(const LocalMenuContext& context)
{
    std::vector<SetupMenuItem> items;
    if (!context.viewOnlyClient) {
        items.push_back({QStringLiteral("apply"), shell::AppLocalizations::menuApplyToDevice});
        items.push_back({QStringLiteral("save"), shell::AppLocalizations::menuSave});
    }
    if (context.canImportViews)
        items.push_back({QStringLiteral("load_views"), shell::AppLocalizations::menuLoadViews});
    items.push_back({QStringLiteral("export"), shell::AppLocalizations::menuExportQms});
    items.push_back({QStringLiteral("set_icon"), shell::AppLocalizations::menuSetIcon});
    if (context.withIcon)
        items.push_back({QStringLiteral("remove_icon"), shell::AppLocalizations::menuRemoveIcon});
    if (!context.viewOnlyClient) {
        items.push_back({QStringLiteral("rename"), shell::AppLocalizations::menuRename});
        items.push_back({QStringLiteral("delete"), shell::AppLocalizations::menuDelete, true});
    }
    return items;
}

bool isValidSetupFileName(const QString& name)
{
    return !name.trimmed().isEmpty() && !setupFileNameError(name) && isSafeSetupName(name);
}

} // namespace setups
