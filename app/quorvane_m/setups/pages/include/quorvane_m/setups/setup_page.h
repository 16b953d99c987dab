#pragma once

// The SETUPS tab: the setups page of the connected device, or for a device
// group a strip that switches between the group itself (its group setups on
// this computer) and each member (that member's own setups), with the
// members polled every 2 s while the tab is current. Nothing is built before
// the tab was first current.

#include "quorvane_m/setups/device_setups_page.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace common {
class Clock;
class ClockTimer;
} // namespace common
namespace connection {
class DeviceLockCubit;
class OpenDAQDeviceRepository;
} // namespace connection

namespace setups {

class SftpBloc;

struct SetupPageDeps
{
    connection::OpenDAQDeviceRepository& devices;
    QmsRepository& qms;
    // What resolving and reconciling the group's members read.
    std::function<GroupSetupDeps()> groupDeps;
    // The file browser's state holder, reset on a switch between group and member.
    SftpBloc* sftpBloc = nullptr;
    // A setups page for the inputs.
    std::function<DeviceSetupsPage*(DeviceSetupsInputs inputs, QWidget* parent)> makeSetupsPage;
    // The member poll's timer; the system's when null.
    common::Clock* clock = nullptr;
};

class SetupPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kMemberPollInterval{2000};

    explicit SetupPage(SetupPageDeps deps, QWidget* parent = nullptr);
    ~SetupPage() override;

    // Whether the setups tab is the navigation bar's current page.
    void setCurrentPage(bool current);
    bool isCurrentPage() const { return m_current; }
    bool isActivated() const { return m_activated; }

    const std::optional<std::vector<GroupSetupMember>>& members() const { return m_members; }
    const std::optional<QString>& selectedSerial() const { return m_selectedSerial; }
    bool isGroupSelected() const { return m_groupSelected; }
    bool isPolling() const { return m_polling; }
    // Polls started so far.
    int pollCount() const { return m_pollCount; }

    // For screens shown without a group (the gallery): these members, no polling.
    void presentMembers(std::vector<GroupSetupMember> members, std::optional<QString> selected,
                        bool groupSelected);

    // One member poll, as the timer runs it.
    QCoro::Task<> pollMembers();
    void selectGroup();
    void selectMember(const QString& serial);

    // The setups page shown, and its key ("setup-" and a discriminator).
    DeviceSetupsPage* setupsPage() const { return m_setupsPage; }
    QString pageKey() const { return m_pageKey; }
    // The centred text of the body when it shows no setups page.
    QString bodyText() const;

    static constexpr const char* kStripName = "setupsMemberStrip";
    static constexpr const char* kGroupPillName = "setupsGroupPill";
    static constexpr const char* kMemberPillPrefix = "setupsMemberPill_";
    static constexpr const char* kBodyTextName = "setupsBodyText";

signals:
    void rebuilt();

private:
    void rebuild();
    void startPolling();
    void armTimer();
    QWidget* buildStrip(QWidget* parent);
    void showBody(const QString& key, std::function<QWidget*(QWidget*)> make);
    void dropStrip();

    SetupPageDeps m_deps;
    bool m_current = false;
    bool m_activated = false;
    std::optional<std::vector<GroupSetupMember>> m_members;
    std::optional<QString> m_selectedSerial;
    bool m_groupSelected = false;
    bool m_polling = false;
    bool m_pollingStarted = false;
    bool m_openGroupFirst = false;
    int m_pollCount = 0;
    std::unique_ptr<common::ClockTimer> m_timer;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_strip;
    QPointer<QWidget> m_body;
    QPointer<DeviceSetupsPage> m_setupsPage;
    QString m_bodyKey;
    QString m_pageKey;
};

// The app bar content of the tab: "DEVICE SETUPS", with a lock after it
// while the connected device is locked.
class SetupHeader : public QWidget
{
    Q_OBJECT

public:
    SetupHeader(connection::OpenDAQDeviceRepository& devices, connection::DeviceLockCubit& locks,
                QWidget* parent = nullptr);
    bool showsLock() const;

private:
    void refresh();

    connection::OpenDAQDeviceRepository& m_devices;
    QWidget* m_lock = nullptr;
};

} // namespace setups
