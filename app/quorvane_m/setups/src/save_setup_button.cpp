/*
 * A button that saves the setup now loaded on the device, or on a group of devices. Device, tree
 * and configuration changes lead to fetch, which reads the current name, and updateLook turns that
 * name, the lock, the user's role and the saving flag into one of four looks. A click runs save,
 * which reads the name again and then either saves the single device or goes through saveGroup.
 * The work is done in coroutines that can outlive the widget, so they hold a QPointer to it and
 * test it after an await before touching members.
 */
#include "quorvane_m/setups/save_setup_button.h"

#include "quorvane_m/connection/debounced_refresher.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/device_subdevices.h"
#include "quorvane_m/setups/group_setup_saver.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/busy_overlay.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QStackedLayout>
#include <QToolButton>
#include <stdexcept>

namespace setups {

namespace {

using shell::AppLocalizations;

common::Clock& clockOf(const SaveSetupButtonDependencies& deps)
{
    return deps.clock ? *deps.clock : common::SystemClock::instance();
}

} // namespace

SaveSetupButton::SaveSetupButton(SaveSetupButtonDependencies deps, QWidget* parent)
    : QWidget(parent), m_deps(deps)
{
    setObjectName("SaveSetupButton");
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // A page of zero size, shown when the button must not appear at all.
    m_empty = new QWidget(this);
    m_empty->setFixedSize(0, 0);
    m_spinner = new QWidget(this);
    m_spinner->setObjectName("saveSetupProgress");
    m_spinner->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    auto* mark = new QWidget(m_spinner);
    mark->setGeometry(12, 12, 24, 24);
    (new ui_kit::BusyOverlay(mark))->setBusy(true);
    m_button = new QToolButton(this);
    m_button->setObjectName(kButtonName);
    m_button->setText(QStringLiteral("save"));
    m_button->setFont(ui_kit::iconFont(24));
    m_button->setToolTip(AppLocalizations::saveSetup);
    m_button->setAutoRaise(true);
    m_button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_spinner);
    m_stack->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, [this] { shell::fireAndForget(save()); });

    m_refresher = std::make_unique<connection::DebouncedRefresher>(
        [this]() -> QCoro::Task<> { co_await fetch(); },
        connection::DebouncedRefresher::kDefaultDelay, clockOf(m_deps));
    connect(&m_deps.daq, &connection::OpenDAQRepository::configurationsChanged, this,
            [this] { m_refresher->trigger(); });
    connect(&m_deps.daq.facade(), &bridge::OpenDAQFlutter::onTreeChanged, this,
            [this] { m_refresher->trigger(); });
    // The look is updated at once because it depends on the device itself, while the name follows
    // later through the refresher.
    connect(&m_deps.devices, &connection::OpenDAQDeviceRepository::deviceChanged, this, [this] {
        updateLook();
        m_refresher->trigger();
    });
    m_deps.locks.listen(this, [this](const connection::DeviceLockState&) { updateLook(); });
    // Gives the button a valid look before the first read has answered.
    updateLook();
    shell::fireAndForget(fetch());
}

SaveSetupButton::~SaveSetupButton()
{
    // The refresher's callback holds a raw this, so it is shut down before the members it would
    // use are destroyed.
    m_refresher->dispose();
}

// An empty result means that no named setup is loaded, while a failed device call throws, and
// callers treat the two differently. It uses no member after its awaits, so it is up to the caller
// to check that the button still exists.
QCoro::Task<QString> SaveSetupButton::readCurrentName()
{
    const auto device = m_deps.devices.device();
    if (!device)
        co_return QString();
    // A group has no single device to ask, so its name comes from the remembered group setup.
    if (device->isGroupedDevice) {
        const GroupSetupDeps group{
            m_deps.daq,       m_deps.devices,
            m_deps.discovery, m_deps.qms,
            m_deps.storage,   groupSetupsRootOf(m_deps.setupsFolder.state().effectiveRoot())};
        co_return (co_await loadedGroupSetup(group)).value_or(QString());
    }
    const QString noArguments;
    const QString path = componentPath(device->id.value_or(QString()));
    const QString function = QStringLiteral("Configuration.GetCurrentConfiguration");
    const auto reply = co_await m_deps.daq.runFunction(path, function, noArguments);
    const auto* ok = std::get_if<connection::PropertyWriteOk>(&reply);
    if (!ok)
        throw std::runtime_error("Configuration.GetCurrentConfiguration failed");
    // A reply that is not a string counts as no name, which leaves the button disabled and not
    // hidden.
    if (ok->value.typeId() != QMetaType::QString)
        co_return QString();
    co_return configurationName(ok->value.toString());
}

QCoro::Task<> SaveSetupButton::fetch()
{
    // Without a device updateLook shows nothing anyway, so the old name can stay and no signal is
    // sent.
    if (!m_deps.devices.device())
        co_return;
    QPointer<SaveSetupButton> self(this);
    try {
        const QString name = co_await readCurrentName();
        if (!self)
            co_return;
        // An empty name is stored as nullopt, since updateLook only tests whether a name is
        // present.
        m_currentName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        m_hidden = false;
    } catch (...) {
        if (!self)
            co_return;
        qDebug().noquote() << "SaveSetupButton: reading current configuration failed: " +
                                  QString::fromStdString(
                                      common::describeException(std::current_exception()));
        // A failed read hides the button until a later read succeeds; the last known name is left
        // in place.
        m_hidden = true;
    }
    updateLook();
    // Emitted after a failed read as well, so a listener learns that the attempt is over, not that
    // a name was found.
    emit currentNameRead();
}

void SaveSetupButton::updateLook()
{
    const auto device = m_deps.devices.device();
    const auto& user = m_deps.users.currentUser();
    Look look = Look::nothing;
    // The order of these tests sets the priority: hiding wins over saving, and saving wins over
    // the lock and name tests. With no current user the role test does not apply. An unlocked
    // device without a name falls through to disabled.
    if (!device || device->clientType == connection::ClientType::viewOnly ||
        (user && user->role != shell::AppRole::admin) || m_hidden)
        look = Look::nothing;
    else if (m_saving)
        look = Look::saving;
    else if (!m_deps.devices.isDeviceLocked(device->id.value_or(QString())) && m_currentName)
        look = Look::enabled;
    else
        look = Look::disabled;
    m_look = look;
    switch (look) {
    case Look::nothing:
        m_stack->setCurrentWidget(m_empty);
        break;
    case Look::saving:
        m_stack->setCurrentWidget(m_spinner);
        break;
    case Look::enabled:
    case Look::disabled: {
        const bool enabled = look == Look::enabled;
        m_button->setEnabled(enabled);
        m_button->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: transparent; border: none; }")
                .arg((enabled ? ui_kit::colors::white : ui_kit::colors::grey).name()));
        m_stack->setCurrentWidget(m_button);
        break;
    }
    }
    // The widget shrinks together with its page, so a hidden button takes up no room of its own.
    setFixedSize(look == Look::nothing ? QSize(0, 0)
                                       : QSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget));
}

QCoro::Task<> SaveSetupButton::save()
{
    QPointer<SaveSetupButton> self(this);
    const auto device = m_deps.devices.device();
    if (!device || m_saving)
        co_return;
    // Set before the first await, so a second click during a save returns at the check above.
    m_saving = true;
    updateLook();
    // The saving mark goes whatever happens on the way.
    struct SavingMark
    {
        QPointer<SaveSetupButton> button;
        // Runs on every way out of save, including an exception. The button may be gone by then,
        // hence the QPointer test.
        ~SavingMark()
        {
            if (button) {
                button->m_saving = false;
                button->updateLook();
            }
        }
    } mark{self};

    QString name;
    try {
        // The name is read afresh because the one from the last fetch may be out of date. A failed
        // read is handled like a missing name and ends in the red notice.
        name = co_await readCurrentName();
    } catch (...) {
        name.clear();
    }
    if (!self)
        co_return;
    if (name.isEmpty()) {
        // Clearing the name makes the updateLook call in SavingMark settle on disabled instead of
        // enabled.
        m_currentName.reset();
        ui_kit::NoticeHost::of(this)->show(AppLocalizations::thereIsNoNamedSetupToSave,
                                           ui_kit::NoticeColor::red);
        co_return;
    }
    m_currentName = name;
    if (device->isGroupedDevice) {
        // Awaited and not started on its own, so the saving mark stays until the group is done.
        co_await saveGroup(name);
        co_return;
    }
    const QString id = device->id.value_or(QString());
    auto subdevices = co_await readDeviceSubdevices(m_deps.daq, id);
    if (!self)
        co_return;
    auto origin = QmsOrigin::fromDevice(*device, {}, std::move(subdevices));
    QmsRepository& qms = m_deps.qms;
    // Captures the repository and a copy of the name instead of this, so the loader does not reach
    // through the button when it runs.
    SetupIconLoader icon = [&qms, name]() {
        return qms.downloadSetupIcon(name);
    };
    SetupSaveDependencies deps{m_deps.daq, m_deps.sftp, m_deps.qms, m_deps.views};
    // Uses the device taken at the start of save, even if another one has become current during
    // the awaits.
    co_await saveDeviceSetup(this, std::move(deps), id, std::move(icon), name, std::move(origin),
                             device->sftpHost());
}

QCoro::Task<> SaveSetupButton::saveGroup(QString name)
{
    QPointer<SaveSetupButton> self(this);
    const GroupSetupDeps group{
        m_deps.daq, m_deps.devices, m_deps.discovery,
        m_deps.qms, m_deps.storage, groupSetupsRootOf(m_deps.setupsFolder.state().effectiveRoot())};
    auto members = co_await resolveGroupMembers(group);
    if (!self)
        co_return;
    const bool storable = isStorableConfigurationName(name);
    GroupMemberSaveReport report;
    // A name that cannot be stored skips only this step: the report stays empty, the configs are
    // still fetched and saved locally, and the warning below mentions the name.
    if (storable)
        report = co_await saveGroupMemberConfigs(m_deps.daq, members, name);
    if (!self)
        co_return;
    auto configs = co_await retrieveGroupMemberConfigs(m_deps.daq, members);
    if (!self)
        co_return;
    // With no config from any member there is nothing worth saving, so it stops before writing. If
    // only some are missing, the save goes on and the warning lists them.
    if (configs.members.empty()) {
        ui_kit::NoticeHost::of(this)->show(AppLocalizations::saveSetupFailed(name),
                                           ui_kit::NoticeColor::red);
        co_return;
    }
    // The thumbnail is captured before the views are read and saved. The next await uses only
    // locals, so a single check of self after both is enough.
    co_await m_deps.views.captureCurrentThumbnail();
    // Read before saveLocally writes under the same name and root, so an icon already stored there
    // is carried into the new setup.
    auto icon = co_await QmsRepository::readLocalSetupIcon(name, group.groupSetupsRoot);
    if (!self)
        co_return;
    QuorvaneMSetup setup;
    setup.name = name;
    setup.views = m_deps.views.currentViews();
    setup.icon = std::move(icon);
    // The configs of a group travel in its members; configJson is left unset here.
    setup.members = std::move(configs.members);
    setup.group = groupRecordFor(m_deps.devices.device());
    if (!QmsRepository::saveLocally(setup, m_deps.views.viewsKey(), group.groupSetupsRoot)) {
        ui_kit::NoticeHost::of(this)->show(AppLocalizations::saveSetupFailed(name),
                                           ui_kit::NoticeColor::red);
        co_return;
    }
    // Reached only after the local save succeeded, so a failed save does not change which group
    // setup is remembered as loaded.
    co_await rememberLoadedGroupSetup(group, name);
    if (!self)
        co_return;
    const auto warning = groupSaveWarning(name, report.kept, !storable, report.refused,
                                          configs.skipped, configs.withoutOwnSerial);
    // Orange still means that the setup was saved locally, but with something to report about its
    // name or members; green means there was nothing to report.
    if (warning)
        ui_kit::NoticeHost::of(this)->show(*warning, ui_kit::NoticeColor::orange);
    else
        ui_kit::NoticeHost::of(this)->show(AppLocalizations::localSetupSaved(name),
                                           ui_kit::NoticeColor::green);
}

} // namespace setups
