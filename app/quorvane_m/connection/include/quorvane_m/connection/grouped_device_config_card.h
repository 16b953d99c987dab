#pragma once

// The card of a connected device group: its members online and offline, a
// member's configuration page on tap, and the optional actions to add a
// device and remove a connected or an offline member.

#include "quorvane_m/connection/opendaq_device.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace connection {

class OpenDAQDeviceRepository;

class GroupedDeviceConfigCard : public QWidget
{
    Q_OBJECT

public:
    struct MemberPage
    {
        QString deviceId;
        // Empty for a member of the local root "/quorvanem".
        QString parentId;
        QString title;
        QString serialNumber;
        QString parentName;
    };
    struct Actions
    {
        std::function<void()> addSubdevice;
        std::function<void(const QString& componentId, const QString& serialNumber,
                           const QString& label)>
            removeConnectedMember;
        std::function<void(const QString& serialNumber)> removeOfflineMember;
        // Opens the member's configuration page.
        std::function<void(const MemberPage& page)> openConfig;
    };

    // Takes ownership of `statusTile` (may be null).
    GroupedDeviceConfigCard(OpenDAQDeviceRepository& devices, OpenDAQDevice group, QString deviceId,
                            QWidget* statusTile, Actions actions, QWidget* parent = nullptr);

    QStringList onlineSerials() const { return m_online; }
    QStringList offlineSerials() const { return m_offline; }

private:
    void rebuild();

    OpenDAQDeviceRepository& m_devices;
    OpenDAQDevice m_group;
    QString m_deviceId;
    Actions m_actions;
    QWidget* m_members;
    QStringList m_online;
    QStringList m_offline;
};

} // namespace connection
