#pragma once

// Group setups: the members of the connected group, saving and retrieving
// their configurations, applying a group setup member by member, bringing one
// member's configuration into a group setup, taking a member out of the group,
// the loaded group setup per group, and the name rules of setups.

#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/setups/quorvane_m_setup.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace connection {
class DiscoveryRepository;
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection
namespace shell {
class LocalStorageRepository;
}

namespace setups {

class QmsRepository;
class SftpRepository;

struct GroupSetupMember
{
    QString serialNumber;
    std::optional<connection::OpenDAQDevice> device;
    std::optional<QString> componentGlobalId;

    bool isConnected() const { return device.has_value() && componentGlobalId.has_value(); }
    // The device's name, else the serial number.
    QString label() const;
};

struct GroupSetupDeps
{
    connection::OpenDAQRepository& daq;
    connection::OpenDAQDeviceRepository& devices;
    connection::DiscoveryRepository& discovery;
    QmsRepository& qms;
    shell::LocalStorageRepository& storage;
    // The effective setups folder and "/groups".
    QString groupSetupsRoot;
};

// The effective setups folder's "groups" folder.
QString groupSetupsRootOf(const QString& effectiveRoot);

QCoro::Task<std::vector<GroupSetupMember>> resolveGroupMembers(GroupSetupDeps deps);
QCoro::Task<std::optional<QString>> currentGroupName(GroupSetupDeps deps);
QCoro::Task<std::optional<QString>> currentGroupSetupName(connection::OpenDAQRepository& daq,
                                                          std::vector<GroupSetupMember> members);
QCoro::Task<std::optional<QString>>
loadedGroupSetup(GroupSetupDeps deps, std::optional<std::vector<GroupSetupMember>> members);
inline QCoro::Task<std::optional<QString>> loadedGroupSetup(GroupSetupDeps deps)
{
    return loadedGroupSetup(std::move(deps), std::nullopt);
}
QCoro::Task<> rememberLoadedGroupSetup(GroupSetupDeps deps, QString name);
QCoro::Task<std::optional<QString>>
reconcileLoadedGroupSetup(GroupSetupDeps deps, std::vector<GroupSetupMember> members);

struct GroupMemberSaveReport
{
    QStringList kept;
    QStringList refused;
};
QCoro::Task<GroupMemberSaveReport> saveGroupMemberConfigs(connection::OpenDAQRepository& daq,
                                                          std::vector<GroupSetupMember> members,
                                                          QString name, bool force = false);

QCoro::Task<QString> retrieveConfig(connection::OpenDAQRepository& daq, QString path);

struct GroupMemberConfigs
{
    std::vector<QmsSetupMember> members;
    QStringList skipped;
    // Members whose serial is empty or repeats an earlier member's: the
    // archive keeps one configuration per serial, so theirs are not stored.
    QStringList withoutOwnSerial;
};
QCoro::Task<GroupMemberConfigs> retrieveGroupMemberConfigs(connection::OpenDAQRepository& daq,
                                                           std::vector<GroupSetupMember> members);

std::optional<QmsGroup> groupRecordFor(const std::optional<connection::OpenDAQDevice>& device);

// The first warning that applies, in this order: skipped members, a name the
// devices cannot store, refused members, members that kept their own
// configuration, members without a serial of their own.
std::optional<QString> groupSaveWarning(const QString& name, const QStringList& kept,
                                        bool nameNotStorable, const QStringList& refused,
                                        const QStringList& skipped,
                                        const QStringList& withoutOwnSerial = {});

bool isStorableConfigurationName(const QString& name);
std::optional<QString> setupNameError(const QString& name);
std::optional<QString> setupFileNameError(const QString& name);

// The text written to "GroupDeviceSerialNumberList".
QString groupSerialListText(const QStringList& serials);

QCoro::Task<bool> removeGroupMember(GroupSetupDeps deps, QString serialNumber);
QCoro::Task<std::optional<QString>> removeMemberFromLoadedGroupSetup(GroupSetupDeps deps,
                                                                     QString serialNumber);
// The member whose id is the component's or an ancestor of it; the longest
// wins, the first of equal length.
std::optional<std::size_t> groupMemberOwning(const QString& componentId,
                                             const std::vector<QString>& memberIds);
QCoro::Task<std::optional<connection::OpenDAQDevice>>
resolveGroupMemberByComponentId(QString componentId, connection::OpenDAQDeviceRepository& devices,
                                connection::DiscoveryRepository& discovery,
                                connection::OpenDAQRepository& daq);

// The device setups page of a group or of one member, as applying and
// syncing group setups see it.
class GroupSetupsPage
{
public:
    virtual ~GroupSetupsPage() = default;
    // The group's members (on a group's page).
    virtual std::vector<GroupSetupMember> groupMembers() const = 0;
    // The page's own SFTP host, for members without one.
    virtual std::optional<QString> ownHost() const = 0;
    // The status line under the page's title; empty clears it.
    virtual void setStatusLine(const QString& text) = 0;
    virtual void showNotice(const QString& text, ui_kit::NoticeColor color) = 0;
    virtual bool isStillShown() const = 0;
    // Marks the setup as the one loaded, and has the device structure read again.
    virtual void markCurrentSetup(const QString& name) = 0;
    virtual void reloadDeviceStructure() = 0;
    // On a member's page: its group serial, its device and component id.
    virtual std::optional<QString> memberSerialNumber() const = 0;
    virtual std::optional<connection::OpenDAQDevice> pageDevice() const = 0;
};

// `screen` is the page's widget: once it is gone the routines end silently.
QCoro::Task<> applyGroupSetup(QPointer<QWidget> screen, GroupSetupsPage& page, GroupSetupDeps deps,
                              SftpRepository& sftp, QString name, QuorvaneMSetup setup);
QCoro::Task<> syncGroupSetupMember(QPointer<QWidget> screen, GroupSetupsPage& page,
                                   GroupSetupDeps deps, QString name);

} // namespace setups
