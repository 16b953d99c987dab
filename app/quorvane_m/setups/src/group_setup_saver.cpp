/*
 * Handles setups for a whole device group: it finds the members, saves, retrieves and applies a
 * configuration for each, and keeps track of which setup is loaded. resolveGroupMembers joins the
 * group's serial numbers with known devices and component ids, and the device calls then address
 * the members by component path. The name of the loaded setup is stored under the group's current
 * configuration name and can be worked out again from the members. Applying goes through one SFTP
 * repository that is pointed at one member at a time, so the members are handled in sequence.
 */
#include "quorvane_m/setups/group_setup_saver.h"

#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/config_device_retarget.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/setup_saver.h"
#include "quorvane_m/setups/sftp_repository.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/json.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <map>

namespace setups {

namespace {

using connection::OpenDAQDevice;
using connection::PropertyWriteFailed;
using connection::PropertyWriteOk;
using shell::AppLocalizations;

constexpr int kMaxStorableNameLength = 64;

QString failureText(const connection::PropertyWriteResult& result)
{
    if (const auto* failed = std::get_if<PropertyWriteFailed>(&result))
        return failed->message;
    return QStringLiteral("ok");
}

// The reply's text, or none for a refused call or a reply that is not a text.
std::optional<QString> replyText(const connection::PropertyWriteResult& result)
{
    const auto* ok = std::get_if<PropertyWriteOk>(&result);
    // The type is tested because toString() would also turn a number into text, and that would
    // then pass for a configuration name.
    if (!ok || ok->value.typeId() != QMetaType::QString)
        return std::nullopt;
    return ok->value.toString();
}

// A member without a component id yields the path of an empty id, so callers test isConnected()
// before they use this.
QString memberPath(const GroupSetupMember& member)
{
    return componentPath(member.componentGlobalId.value_or(QString()));
}

// The name of the configuration the member has loaded; none when it gives no
// text.
QCoro::Task<std::optional<QString>> memberCurrentConfiguration(connection::OpenDAQRepository& daq,
                                                               GroupSetupMember member)
{
    const QString path = memberPath(member);
    const QString function = QStringLiteral("Configuration.GetCurrentConfiguration");
    const QString noArguments;
    const auto reply = co_await daq.runFunction(path, function, noArguments);
    const auto text = replyText(reply);
    if (!text)
        co_return std::nullopt;
    co_return configurationName(*text);
}

// Not one of the maker's devices: neither saved, nor retrieved, nor listed.
bool isForeignDevice(const GroupSetupMember& member)
{
    // A member whose device is unknown does not count as foreign, so it can still show up among
    // the skipped ones.
    return member.device && !connection::isQuorvaneDevice(*member.device);
}

QString originLabel(const QmsOrigin& origin)
{
    const QString serial = origin.serialNumber.value_or(QStringLiteral("?"));
    // With a model the label reads like "M1 (123)", or "M1 (?)" when the serial is absent.
    if (origin.model)
        return *origin.model + QStringLiteral(" (") + serial + QStringLiteral(")");
    return serial;
}

} // namespace

QString GroupSetupMember::label() const
{
    if (device && device->deviceName && !device->deviceName->isEmpty())
        return *device->deviceName;
    return serialNumber;
}

QString groupSetupsRootOf(const QString& effectiveRoot)
{
    return effectiveRoot + QStringLiteral("/groups");
}

// The result follows the order of the group's serial list and includes members that are not
// connected. Those have no component id and may have no device.
QCoro::Task<std::vector<GroupSetupMember>> resolveGroupMembers(GroupSetupDeps deps)
{
    const auto info = co_await deps.daq.getGroupDeviceInfo();
    const auto group = deps.devices.device();
    const auto clientType = group ? group->clientType : connection::ClientType::control;
    const auto& connected = info.connectedSerialNumbers.values_container();
    const auto& ids = info.connectedDeviceIds.values_container();
    std::vector<GroupSetupMember> members;
    for (const auto& serial : info.serialNumbers.values_container()) {
        // A connected sub-device is preferred; discovery is asked only when there is none for the
        // serial.
        GroupSetupMember member{serial, deps.devices.getConnectedSubDevice(serial), std::nullopt};
        if (!member.device)
            member.device = deps.discovery.findBySerialNumber(serial);
        // The client type is replaced by that of the group, whichever source the device came from,
        // or by control when there is no group device.
        if (member.device)
            member.device->clientType = clientType;
        // The connected serials and ids are parallel lists, so the serial at position 2 belongs to
        // the id at position 2. If the id list is shorter, the member stays without an id.
        const auto at = std::find(connected.begin(), connected.end(), serial);
        const auto index = std::size_t(at - connected.begin());
        if (at != connected.end() && index < ids.size())
            member.componentGlobalId = ids[index];
        members.push_back(std::move(member));
    }
    co_return members;
}

// The name serves as the storage key for the loaded setup. An empty name and a failed call give
// the same empty result, so callers cannot tell them apart.
QCoro::Task<std::optional<QString>> currentGroupName(GroupSetupDeps deps)
{
    try {
        const QString anyDevice;
        const QString name =
            configurationName(co_await deps.daq.getCurrentConfiguration(anyDevice));
        if (name.isEmpty())
            co_return std::nullopt;
        co_return name;
    } catch (...) {
        qDebug().noquote() << "currentGroupName: " +
                                  QString::fromStdString(
                                      common::describeException(std::current_exception()));
        co_return std::nullopt;
    }
}

// Gives the one configuration name the members agree on. Members that are not connected or give no
// text are passed over, but an empty name counts as a disagreement: "A", no text, "A" gives "A",
// while "A", "B" or "A", "" gives none.
QCoro::Task<std::optional<QString>> currentGroupSetupName(connection::OpenDAQRepository& daq,
                                                          std::vector<GroupSetupMember> members)
{
    std::optional<QString> common;
    for (const auto& member : members) {
        if (!member.isConnected())
            continue;
        const auto name = co_await memberCurrentConfiguration(daq, member);
        if (!name)
            continue;
        if (name->isEmpty() || (common && *common != *name))
            co_return std::nullopt;
        common = *name;
    }
    co_return common;
}

// Answers from storage when it can, without asking the members, so the name may lag behind what
// they have loaded. reconcileLoadedGroupSetup is the one that compares the two.
QCoro::Task<std::optional<QString>>
loadedGroupSetup(GroupSetupDeps deps, std::optional<std::vector<GroupSetupMember>> members)
{
    if (const auto group = co_await currentGroupName(deps)) {
        if (auto hint = deps.storage.getLoadedGroupSetup(*group))
            co_return hint;
    }
    if (!members)
        members = co_await resolveGroupMembers(deps);
    auto common = co_await currentGroupSetupName(deps.daq, std::move(*members));
    // Remembering the name lets the next call answer from storage. When the members do not agree,
    // nothing is written.
    if (common)
        co_await rememberLoadedGroupSetup(deps, *common);
    co_return common;
}

// The group's name is read afresh, and without one nothing is stored and the caller is not told.
QCoro::Task<> rememberLoadedGroupSetup(GroupSetupDeps deps, QString name)
{
    if (const auto group = co_await currentGroupName(deps))
        deps.storage.setLoadedGroupSetup(*group, name);
}

// Here the members have the last word. Storage is written only on a difference, and an absent
// result replaces a remembered name, which also happens when no member gives a text.
QCoro::Task<std::optional<QString>> reconcileLoadedGroupSetup(GroupSetupDeps deps,
                                                              std::vector<GroupSetupMember> members)
{
    const auto group = co_await currentGroupName(deps);
    if (!group)
        co_return std::nullopt;
    const auto remembered = deps.storage.getLoadedGroupSetup(*group);
    auto common = co_await currentGroupSetupName(deps.daq, std::move(members));
    if (remembered != common)
        deps.storage.setLoadedGroupSetup(*group, common);
    co_return common;
}

// Without force, a member that has another configuration loaded keeps it. The report names the
// members kept and those that refused, and one refusal does not stop the rest.
QCoro::Task<GroupMemberSaveReport> saveGroupMemberConfigs(connection::OpenDAQRepository& daq,
                                                          std::vector<GroupSetupMember> members,
                                                          QString name, bool force)
{
    GroupMemberSaveReport report;
    for (const auto& member : members) {
        if (isForeignDevice(member) || !member.isConnected())
            continue;
        if (!force) {
            const auto current = co_await memberCurrentConfiguration(daq, member);
            // A member that gives no text is neither saved nor put in the report.
            if (!current)
                continue;
            // For the name "demo", a member that has "lab" loaded is kept, while one with "demo"
            // or an empty name is saved.
            if (!current->isEmpty() && *current != name) {
                report.kept << member.label();
                continue;
            }
        }
        const auto saved =
            co_await daq.runProcedure(memberPath(member), QStringLiteral("Configuration.Save"),
                                      quotedConfigurationArgument(name));
        if (!std::holds_alternative<PropertyWriteOk>(saved)) {
            qDebug().noquote() << "saveGroupMemberConfigs: Configuration.Save('" + name +
                                      "') refused by " + member.serialNumber + ": " +
                                      failureText(saved);
            report.refused << member.label();
        }
    }
    co_return report;
}

// A refused call and a reply that is not text both come back as empty text, which callers treat as
// nothing to store.
QCoro::Task<QString> retrieveConfig(connection::OpenDAQRepository& daq, QString path)
{
    const QString noArguments;
    const auto reply = replyText(
        co_await daq.runFunction(path, QStringLiteral("Configuration.Retrieve"), noArguments));
    co_return reply ? unwrapConfigJsonText(*reply) : QString();
}

// Sorts the members into those with a configuration, those skipped because they are not connected
// or returned nothing, and those without a serial of their own. Foreign devices appear in none of
// these.
QCoro::Task<GroupMemberConfigs> retrieveGroupMemberConfigs(connection::OpenDAQRepository& daq,
                                                           std::vector<GroupSetupMember> members)
{
    GroupMemberConfigs configs;
    QSet<QString> serials;
    for (const auto& member : members) {
        if (isForeignDevice(member))
            continue;
        if (!member.isConnected()) {
            configs.skipped << member.label();
            continue;
        }
        const QString text = co_await retrieveConfig(daq, memberPath(member));
        if (text.isEmpty()) {
            configs.skipped << member.label();
            continue;
        }
        // One configuration per serial: a second one would replace the first.
        const QString serial = member.serialNumber.trimmed();
        // Of two members with the same serial the first is kept and the second is reported.
        // Serials are compared without surrounding spaces.
        if (serial.isEmpty() || serials.contains(serial)) {
            configs.withoutOwnSerial << member.label();
            continue;
        }
        serials.insert(serial);
        configs.members.push_back(
            {QmsOrigin::fromDevice(*member.device, member.serialNumber), text});
    }
    co_return configs;
}

// A group without a usable name gives no record; a blank name counts as missing.
std::optional<QmsGroup> groupRecordFor(const std::optional<OpenDAQDevice>& device)
{
    if (!device || !device->deviceName)
        return std::nullopt;
    const QString name = device->deviceName->trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return QmsGroup{name, device->deviceSerialNumber};
}

// Returns a single warning even when several lists are filled, so the order of the tests is the
// order of importance. With both skipped and refused members, only the skipped ones are named.
std::optional<QString> groupSaveWarning(const QString& name, const QStringList& kept,
                                        bool nameNotStorable, const QStringList& refused,
                                        const QStringList& skipped,
                                        const QStringList& withoutOwnSerial)
{
    const QString separator = QStringLiteral(", ");
    if (!skipped.isEmpty())
        return AppLocalizations::setupsGroupSavedPartial(name, skipped.join(separator));
    if (nameNotStorable)
        return AppLocalizations::setupsGroupNotStoredBadName(name);
    if (!refused.isEmpty())
        return AppLocalizations::setupsGroupNotStored(name, refused.join(separator));
    if (!kept.isEmpty())
        return AppLocalizations::setupsGroupKeptOwnConfig(name, kept.join(separator));
    if (!withoutOwnSerial.isEmpty())
        return AppLocalizations::setupsGroupNoOwnSerial(name, withoutOwnSerial.join(separator));
    return std::nullopt;
}

// Length and characters are both checked: 64 characters pass and 65 do not, and an empty name
// fails because the pattern needs at least one character.
bool isStorableConfigurationName(const QString& name)
{
    static const QRegularExpression allowed(QStringLiteral("^[a-zA-Z0-9_\\-\\.]+$"));
    // "." and ".." name no folder of their own on the device.
    return name.size() <= kMaxStorableNameLength && allowed.match(name).hasMatch() &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// A blank name gives no error, so the caller has to deal with it separately. The name is judged
// after trimming, so the trimmed form is the one that must be stored.
std::optional<QString> setupNameError(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.size() > kMaxStorableNameLength)
        return AppLocalizations::useAtMost64Characters;
    // The special cases come before the general test so that the user gets the more exact message:
    // "my setup" is told about spaces, while "a/b" falls through to the allowed characters.
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); }))
        return AppLocalizations::spacesAreNotAllowed;
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return AppLocalizations::nameCannotBeDot;
    if (!isStorableConfigurationName(trimmed))
        return AppLocalizations::useOnlyLettersDigits;
    return std::nullopt;
}

// Looser than setupNameError: there is no length limit, and spaces inside the name and letters
// outside ASCII are accepted. "my setup" passes here but not there.
std::optional<QString> setupFileNameError(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return forbidden.contains(c); }))
        return AppLocalizations::nameCannotContain;
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return AppLocalizations::nameCannotBeDot;
    return std::nullopt;
}

QString groupSerialListText(const QStringList& serials)
{
    // Starting from an explicit array keeps an empty list as [] instead of null. Two serials give
    // {"__type":"List","values":["A1","B2"]}.
    common::Json values = common::Json::array();
    for (const auto& serial : serials)
        values.push_back(serial.toStdString());
    common::Json list = common::Json::object();
    list["__type"] = "List";
    list["values"] = std::move(values);
    return QString::fromStdString(list.dump());
}

// True means that the shortened list was written and the configuration saved. False does not prove
// that nothing changed, because the list may already be written when the save fails.
QCoro::Task<bool> removeGroupMember(GroupSetupDeps deps, QString serialNumber)
{
    try {
        // Read before any change, because the save at the end needs this name.
        const auto group = co_await currentGroupName(deps);
        if (!group)
            co_return false;
        const auto info = co_await deps.daq.getGroupDeviceInfo();
        QStringList remaining;
        bool found = false;
        for (const auto& serial : info.serialNumbers.values_container()) {
            if (serial == serialNumber)
                found = true;
            else
                remaining << serial;
        }
        // An unknown serial ends here, before anything is written to the device.
        if (!found)
            co_return false;
        // The local root device: the group's members are its properties.
        const QString rootPath;
        const auto written =
            co_await deps.daq.setProperty(rootPath, QStringLiteral("GroupDeviceSerialNumberList"),
                                          groupSerialListText(remaining));
        if (!std::holds_alternative<PropertyWriteOk>(written)) {
            qDebug().noquote()
                << "removeGroupMember: writing GroupDeviceSerialNumberList failed: " +
                       failureText(written);
            co_return false;
        }
        // This has to follow the write, so that the configuration saved under the group's current
        // name holds the shortened list.
        const auto saved = co_await deps.daq.runProcedure(
            rootPath, QStringLiteral("Configuration.Save"), quotedConfigurationArgument(*group));
        if (!std::holds_alternative<PropertyWriteOk>(saved)) {
            qDebug().noquote() << "removeGroupMember: Configuration.Save('" + *group +
                                      "') failed: " + failureText(saved);
            co_return false;
        }
        co_return true;
    } catch (...) {
        qDebug().noquote() << "removeGroupMember: " +
                                  QString::fromStdString(
                                      common::describeException(std::current_exception()));
        co_return false;
    }
}

// Changes the local copy of the setup, not the group on the device. The name comes from what the
// members agree on, and a member still in the group's list takes part in that. It is returned only
// if the removal succeeded.
QCoro::Task<std::optional<QString>> removeMemberFromLoadedGroupSetup(GroupSetupDeps deps,
                                                                     QString serialNumber)
{
    auto members = co_await resolveGroupMembers(deps);
    const auto name = co_await currentGroupSetupName(deps.daq, std::move(members));
    if (!name)
        co_return std::nullopt;
    if (!QmsRepository::removeLocalMember(*name, serialNumber, deps.groupSetupsRoot))
        co_return std::nullopt;
    co_return name;
}

std::optional<std::size_t> groupMemberOwning(const QString& componentId,
                                             const std::vector<QString>& memberIds)
{
    std::optional<std::size_t> owner;
    for (std::size_t i = 0; i < memberIds.size(); ++i) {
        const QString& id = memberIds[i];
        // Below /Dev/ab/ is /Dev/ab's, not /Dev/a's.
        const bool owns = componentId == id || componentId.startsWith(id + QLatin1Char('/'));
        // The longest matching id wins, so nested devices go to the innermost owner: with /Dev/a
        // and /Dev/a/Dev/b, the component /Dev/a/Dev/b/ch belongs to the second. Between equal ids
        // the first stays.
        if (owns && (!owner || id.size() > memberIds[*owner].size()))
            owner = i;
    }
    return owner;
}

QCoro::Task<std::optional<OpenDAQDevice>>
resolveGroupMemberByComponentId(QString componentId, connection::OpenDAQDeviceRepository& devices,
                                connection::DiscoveryRepository& discovery,
                                connection::OpenDAQRepository& daq)
{
    try {
        // Tries the devices at hand first. The group is asked for its lists only if that fails and
        // there is a group at all.
        if (auto direct = devices.getConnectedSubDeviceById(componentId))
            co_return direct;
        if (!devices.deviceGroupId())
            co_return std::nullopt;
        const auto info = co_await daq.getGroupDeviceInfo();
        const auto& ids = info.connectedDeviceIds.values_container();
        const auto& serials = info.connectedSerialNumbers.values_container();
        const auto owner = groupMemberOwning(componentId, ids);
        // The owner is an index into the ids but is used on the serials, so it is checked against
        // the length of that list as well.
        if (!owner || *owner >= serials.size())
            co_return std::nullopt;
        if (auto member = devices.getConnectedSubDevice(serials[*owner]))
            co_return member;
        co_return discovery.findBySerialNumber(serials[*owner]);
    } catch (...) {
        qDebug().noquote() << "resolveGroupMemberByComponentId: " +
                                  QString::fromStdString(
                                      common::describeException(std::current_exception()));
        co_return std::nullopt;
    }
}

// Works in three stages: check that the members are present, check that each can be reached, then
// upload and load. A problem in the first two stages ends the work before any configuration has
// been uploaded. The page and the SFTP repository are references and have to stay valid while the
// coroutine uses them.
QCoro::Task<> applyGroupSetup(QPointer<QWidget> screen, GroupSetupsPage& page, GroupSetupDeps deps,
                              SftpRepository& sftp, QString name, QuorvaneMSetup setup)
{
    // The screen is tested first, so the page is not called once its widget is gone. This has to
    // be repeated after a wait before the page is touched.
    const auto shown = [&] {
        return screen && page.isStillShown();
    };
    if (setup.members.empty()) {
        page.showNotice(AppLocalizations::setupContainsNoConfigurationData,
                        ui_kit::NoticeColor::orange);
        co_return;
    }
    // Holds copies, so the references taken in the loops below stay valid even if the page's
    // member list changes during a wait.
    std::map<QString, GroupSetupMember> connected;
    for (auto& member : page.groupMembers())
        if (member.isConnected())
            connected.emplace(member.serialNumber, member);
    // One absent member stops the whole setup. Past this check each entry has a serial found in
    // the map, which is what lets the loops below use at() and read the serial without testing.
    QStringList missing;
    for (const auto& member : setup.members)
        if (!member.origin.serialNumber || !connected.count(*member.origin.serialNumber))
            missing << originLabel(member.origin);
    if (!missing.isEmpty()) {
        page.showNotice(AppLocalizations::setupsGroupMissingMembers(name, missing.join(", ")),
                        ui_kit::NoticeColor::orange);
        co_return;
    }
    // A member without a host of its own is reached through the page's host.
    const auto hostOf = [&](const GroupSetupMember& member) {
        auto host = member.device ? member.device->sftpHost() : std::nullopt;
        return host ? host : page.ownHost();
    };

    // A trial run that only lists the setups on each member. It goes through all of them before
    // giving up, so the notice can name all that failed.
    QStringList failed;
    for (const auto& configuration : setup.members) {
        const auto& member = connected.at(*configuration.origin.serialNumber);
        page.setStatusLine(AppLocalizations::checkingMember(member.label()));
        const auto host = hostOf(member);
        if (!host) {
            failed << member.label();
            continue;
        }
        // The listing takes no host, so the connection must be pointed at the member before the
        // call.
        sftp.connectTo(*host, true);
        const auto listing = co_await deps.qms.listDeviceSetups();
        if (!shown())
            co_return;
        const auto* failure = std::get_if<SftpFailure>(&listing);
        // A missing file still means that the member answered, so it does not count as a failure.
        if (failure && !std::holds_alternative<SftpNoSuchFileException>(failure->exception))
            failed << member.label();
    }
    if (!failed.isEmpty()) {
        page.setStatusLine({});
        page.showNotice(AppLocalizations::setupsGroupApplyFailed(name, failed.join(", ")),
                        ui_kit::NoticeColor::red);
        co_return;
    }

    // A failure here neither stops the loop nor undoes the members already done, so part of the
    // group may have the new setup when the red notice appears.
    for (const auto& configuration : setup.members) {
        const auto& member = connected.at(*configuration.origin.serialNumber);
        page.setStatusLine(AppLocalizations::applyingToMember(member.label()));
        if (const auto host = hostOf(member))
            sftp.connectTo(*host, true);
        const auto uploaded = co_await deps.qms.uploadConfigJson(
            name, unwrapConfigJsonText(configuration.configJson));
        if (!shown())
            co_return;
        // Loading is skipped after a failed upload, since the device could otherwise load an older
        // configuration of the same name.
        if (!isSuccess(uploaded)) {
            failed << member.label();
            continue;
        }
        const auto loaded =
            co_await deps.daq.runProcedure(memberPath(member), QStringLiteral("Configuration.Load"),
                                           quotedConfigurationArgument(name));
        if (!shown())
            co_return;
        if (!std::holds_alternative<PropertyWriteOk>(loaded)) {
            qDebug().noquote() << "DeviceSetupsPage: Configuration.Load failed for " +
                                      member.serialNumber + ": " + failureText(loaded);
            failed << member.label();
        }
    }
    page.setStatusLine({});
    if (!failed.isEmpty()) {
        page.showNotice(AppLocalizations::setupsGroupApplyFailed(name, failed.join(", ")),
                        ui_kit::NoticeColor::red);
        co_return;
    }
    // Reached only when no member failed. The structure is reloaded before the next wait, after
    // which the page may no longer be shown.
    page.reloadDeviceStructure();
    co_await rememberLoadedGroupSetup(deps, name);
    if (!shown())
        co_return;
    page.markCurrentSetup(name);
    page.showNotice(AppLocalizations::setupsGroupApplied(name, int(setup.members.size())),
                    ui_kit::NoticeColor::green);
}

// Refreshes one member's entry in the local copy of a setup from what the device now holds. It
// ends without a notice when the page has no member serial or device id, or when there is no local
// copy.
QCoro::Task<> syncGroupSetupMember(QPointer<QWidget> screen, GroupSetupsPage& page,
                                   GroupSetupDeps deps, QString name)
{
    const auto serial = page.memberSerialNumber();
    const auto device = page.pageDevice();
    if (!serial || !device || !device->id)
        co_return;
    // Tested before the device is asked, so a setup without a local copy costs no request.
    if (!QmsRepository::localSetupExists(name, deps.groupSetupsRoot))
        co_return;
    const QString text = co_await retrieveConfig(deps.daq, componentPath(*device->id));
    // Empty text means the retrieval failed, and storing it would replace the member's existing
    // entry with nothing.
    if (!screen || !page.isStillShown() || text.isEmpty())
        co_return;
    const QmsSetupMember member{QmsOrigin::fromDevice(*device, *serial), text};
    if (QmsRepository::upsertLocalMember(name, member, deps.groupSetupsRoot))
        page.showNotice(AppLocalizations::setupsGroupMemberSynced(name),
                        ui_kit::NoticeColor::green);
}

} // namespace setups
