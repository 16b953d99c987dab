#include "quorvane_m/config/sub_devices_section.h"

#include "config_texts.h"
#include "quorvane_m/config/config_page.h"
#include "quorvane_m/connection/add_subdevice_page.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvanem/ui_kit/collapsible_section.h"
#include "quorvanem/ui_kit/detail/dialog_card.h"
#include "quorvanem/ui_kit/dialog_button.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace config {

namespace {

// What the section's rows, dialog and actions need of one drawing, without
// the structure's other maps.
struct SubDeviceScope
{
    QPointer<ConfigPage> page;
    QString resolvedId;
    QString deviceName;
    bool locked = false;
    bool disconnected = false;
    bool viewOnly = false;
    bool mayAdd = false;
    std::optional<connection::OpenDAQDevice> device;
    bridge::ComponentNames subDevices;

    static SubDeviceScope of(const TopologyContext& context)
    {
        SubDeviceScope scope;
        scope.page = &context.page;
        scope.resolvedId = context.resolvedId;
        scope.deviceName = context.deviceName;
        scope.locked = context.locked;
        scope.disconnected = context.disconnected;
        scope.viewOnly =
            context.device && context.device->clientType == connection::ClientType::viewOnly;
        scope.mayAdd = context.mayAddSubDevices;
        scope.device = context.device;
        scope.subDevices = context.structure.subDevices;
        return scope;
    }
};

void openSubdeviceIn(const SubDeviceScope& scope, const QString& id, const QString& name)
{
    if (!scope.page)
        return;
    ConfigPageInputs inputs;
    inputs.deviceId = id;
    inputs.parentId =
        scope.resolvedId == QLatin1String(ConfigPage::kRootDeviceId) ? QString() : scope.resolvedId;
    inputs.title = name;
    inputs.parentName = scope.deviceName;
    scope.page->openMemberPage(inputs);
}

void addSubdeviceIn(const SubDeviceScope& scope)
{
    if (!scope.page)
        return;
    auto* stack = ui_kit::NavigationStack::of(scope.page);
    if (!stack)
        return;
    QMap<QString, QString> existing;
    for (const auto& [id, name] : scope.subDevices)
        existing.insert(id, name);
    // The page owns its discovery and starts it itself.
    auto* page = new connection::AddSubdevicePage(
        scope.page->deps().repository,
        scope.device ? scope.device->deviceSerialNumber.value_or(QString()) : QString(),
        scope.resolvedId, scope.device ? scope.device->clientType : connection::ClientType::control,
        existing);
    shell::fireAndForget([](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
        co_await std::move(closing);
    }(stack->push(page)));
}

QCoro::Task<> removeSubdeviceRun(SubDeviceScope scope, QString id,
                                 QPointer<ui_kit::NoticeHost> notices,
                                 QPointer<ui_kit::ModalOverlay> dialog)
{
    if (!scope.page)
        co_return;
    connection::OpenDAQRepository& repository = scope.page->deps().repository;
    // An error raised here is not caught: it goes to the log and the dialog stays.
    const bool removed = co_await repository.removeSubdevice(scope.resolvedId, id);
    if (notices) {
        if (removed)
            notices->show(Texts::successfulyRemovedASubDevice, ui_kit::NoticeColor::green);
        else
            notices->show(Texts::failedToRemoveASubDevice, ui_kit::NoticeColor::red);
    }
    if (dialog)
        dialog->finish();
}

// The removal of one group member once it is confirmed: `remove` answers
// whether it went; `label` names the member in the notices.
QCoro::Task<> removeMemberRun(std::function<QCoro::Task<bool>()> remove, GroupSetupCalls calls,
                              QString serialNumber, QString label,
                              QPointer<ui_kit::NoticeHost> notices)
{
    const bool removed = co_await remove();
    if (!removed) {
        if (notices)
            notices->show(Texts::removeSubdeviceFailed(label), ui_kit::NoticeColor::red);
        co_return;
    }
    if (notices)
        notices->show(Texts::removeSubdeviceDone(label), ui_kit::NoticeColor::green);
    if (!calls.removeMemberFromLoadedGroupSetup)
        co_return;
    const std::optional<QString> setup =
        co_await calls.removeMemberFromLoadedGroupSetup(serialNumber);
    if (setup && notices)
        notices->show(Texts::removeSubdeviceSetupUpdated(*setup), ui_kit::NoticeColor::green);
}

// Asks with `message`; CONFIRM takes the page's notice host and the group
// setup's routines at once, then runs the removal after the dialog has gone.
void confirmMemberRemoval(
    const SubDeviceScope& scope, const QString& message, const QString& serialNumber,
    const QString& label,
    std::function<std::function<QCoro::Task<bool>()>(const GroupSetupCalls&)> removal)
{
    if (!scope.page)
        return;
    const QPointer<ConfigPage> page = scope.page;
    shell::fireAndForget(ui_kit::showConfirmationNotification(
        page.data(), Texts::removeFromGroup,
        [page, serialNumber, label, removal = std::move(removal)] {
            if (!page)
                return;
            const QPointer<ui_kit::NoticeHost> notices = ui_kit::NoticeHost::of(page);
            const GroupSetupCalls calls =
                page->deps().readGroupSetup ? page->deps().readGroupSetup(page) : GroupSetupCalls{};
            shell::fireAndForget(
                removeMemberRun(removal(calls), calls, serialNumber, label, notices));
        },
        message));
}

// A sub-device's row: a tap opens it while the connection is up; the
// trailing mark is the dialog's button, a chevron or nothing.
class SubDeviceRow : public QWidget
{
public:
    SubDeviceRow(const SubDeviceScope& scope, const QString& id, const QString& name,
                 QWidget* parent)
        : QWidget(parent), m_scope(scope), m_id(id), m_name(name)
    {
        setObjectName("SubDeviceRow");
        setProperty("subDeviceId", id);
        setMinimumHeight(ui_kit::kTouchTarget);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(16, 0, 4, 0);
        auto* title = new QLabel(name, this);
        title->setObjectName("SubDeviceName");
        title->setTextFormat(Qt::PlainText);
        line->addWidget(title, 1);
        QString trailing = QStringLiteral("none");
        if (!scope.disconnected && scope.mayAdd) {
            trailing = QStringLiteral("more");
            auto* more = new QPushButton(QStringLiteral("more_vert"), this);
            more->setObjectName("SubDeviceMoreButton");
            more->setFont(ui_kit::iconFont(24));
            more->setFlat(true);
            more->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
            connect(more, &QPushButton::clicked, this, [this] { openDialog(); });
            line->addWidget(more);
        } else if (!scope.disconnected) {
            trailing = QStringLiteral("chevron");
            auto* chevron = new QLabel(QStringLiteral("chevron_right"), this);
            chevron->setObjectName("SubDeviceChevron");
            chevron->setFont(ui_kit::iconFont(22));
            chevron->setFixedWidth(ui_kit::kTouchTarget);
            chevron->setAlignment(Qt::AlignCenter);
            line->addWidget(chevron);
        }
        setProperty("trailing", trailing);
        if (!scope.disconnected)
            setCursor(Qt::PointingHandCursor);
    }

    void openDialog();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && !m_scope.disconnected &&
            rect().contains(event->pos())) {
            const SubDeviceScope scope = m_scope;
            openSubdeviceIn(scope, m_id, m_name);
        }
    }

private:
    SubDeviceScope m_scope;
    QString m_id;
    QString m_name;
};

void openSubDeviceDialog(const SubDeviceScope& scope, const QString& id, const QString& name)
{
    if (!scope.page)
        return;
    auto* card = new ui_kit::detail::DialogCard(name);
    auto* configure = ui_kit::dialogButton(Texts::configureCaps, Texts::configureCaps, card,
                                           ui_kit::DialogButtonKind::raised);
    auto* remove = ui_kit::dialogButton(Texts::removeCaps, Texts::removeCaps, card,
                                        ui_kit::DialogButtonKind::raised);
    // The kit's raised buttons draw no disabled look of their own.
    for (QPushButton* button : {configure, remove})
        button->setStyleSheet(
            button->styleSheet() +
            QStringLiteral(" QPushButton:disabled { background: %1; color: %2; }")
                .arg(ui_kit::colors::disabledFill.name(), ui_kit::colors::disabledText.name()));
    configure->setEnabled(!scope.disconnected);
    remove->setEnabled(!scope.disconnected && !scope.locked && !scope.viewOnly);
    // The buttons follow a connection or lock change while the dialog is open.
    const auto follow = [configure, remove, scope](const auto&) {
        if (!scope.page)
            return;
        const bool down = scope.page->screenLocked();
        const bool locked = scope.page->deps().devices.isDeviceLocked(scope.resolvedId);
        configure->setEnabled(!down);
        remove->setEnabled(!down && !locked && !scope.viewOnly);
    };
    scope.page->deps().status.listen(card, follow);
    scope.page->deps().locks.listen(card, follow);
    card->body()->addWidget(configure);
    card->body()->addSpacing(SubDevicesSection::kButtonGap);
    card->body()->addWidget(remove);
    auto* overlay =
        ui_kit::detail::openDialogCard(scope.page, card, ui_kit::detail::DialogPlacement::centred);
    const QPointer<ui_kit::ModalOverlay> dialog(overlay);
    QObject::connect(configure, &QPushButton::clicked, card, [scope, id, name, dialog] {
        if (dialog)
            dialog->finish();
        openSubdeviceIn(scope, id, name);
    });
    QObject::connect(remove, &QPushButton::clicked, card, [scope, id, dialog] {
        if (!scope.page)
            return;
        const QPointer<ui_kit::NoticeHost> notices = ui_kit::NoticeHost::of(scope.page);
        shell::fireAndForget(removeSubdeviceRun(scope, id, notices, dialog));
    });
}

void SubDeviceRow::openDialog()
{
    openSubDeviceDialog(m_scope, m_id, m_name);
}

} // namespace

SubDevicesSection::SubDevicesSection(const TopologyContext& context, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("SubDevicesSection");
    const SubDeviceScope scope = SubDeviceScope::of(context);

    auto* title = new QWidget();
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    titleRow->addWidget(
        ui_kit::CollapsibleSection::titleLabel(Texts::subDevices, ui_kit::colors::white, 16));
    auto* count = ui_kit::CollapsibleSection::titleLabel(QString::number(scope.subDevices.size()),
                                                         ui_kit::colors::grey, 16);
    count->setObjectName("SubDevicesCount");
    titleRow->addWidget(count);
    titleRow->addStretch(1);

    auto* body = new QWidget();
    body->setObjectName("SubDevicesBody");
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (const auto& [id, name] : scope.subDevices)
        rows->addWidget(new SubDeviceRow(scope, id, name, body));
    if (scope.mayAdd) {
        auto* add = new QPushButton(body);
        add->setObjectName("AddSubDeviceRow");
        add->setFlat(true);
        add->setMinimumHeight(ui_kit::kTouchTarget);
        add->setEnabled(!scope.disconnected && !scope.viewOnly);
        auto* line = new QHBoxLayout(add);
        line->setContentsMargins(16, 0, 8, 0);
        auto* plus = new QLabel(QStringLiteral("add"), add);
        plus->setFont(ui_kit::iconFont(22));
        plus->setStyleSheet(QStringLiteral("color: %1; background: transparent")
                                .arg(add->isEnabled() ? ui_kit::colors::primary.name()
                                                      : ui_kit::colors::disabledText.name()));
        line->addWidget(plus);
        auto* text = new QLabel(Texts::addSubDevice, add);
        text->setEnabled(add->isEnabled());
        line->addWidget(text, 1);
        connect(add, &QPushButton::clicked, this, [scope] { addSubdeviceIn(scope); });
        rows->addWidget(add);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new ui_kit::CollapsibleSection(QStringLiteral("SubDevices:") + scope.resolvedId,
                                                   title, body, false, nullptr, {}, this);
    section->setObjectName("SubDevicesCollapsible");
    column->addWidget(section);
}

QWidget* SubDevicesSection::build(const TopologyContext& context, QWidget* parent)
{
    return new SubDevicesSection(context, parent);
}

void SubDevicesSection::addGroupActions(const TopologyContext& context,
                                        connection::GroupedDeviceConfigCard::Actions& actions)
{
    const SubDeviceScope scope = SubDeviceScope::of(context);
    if (context.mayAddSubDevices)
        actions.addSubdevice = [scope] {
            addSubdeviceIn(scope);
        };
    if (!context.mayRemoveGroupMembers)
        return;
    actions.removeConnectedMember = [scope](const QString& componentId, const QString& serialNumber,
                                            const QString& label) {
        const QString resolvedId = scope.resolvedId;
        const QPointer<ConfigPage> page = scope.page;
        confirmMemberRemoval(scope, Texts::removeSubdeviceConfirmation(label), serialNumber, label,
                             [page, resolvedId, componentId](const GroupSetupCalls&) {
                                 return [page, resolvedId, componentId]() -> QCoro::Task<bool> {
                                     if (!page)
                                         co_return false;
                                     co_return co_await page->deps().repository.removeSubdevice(
                                         resolvedId, componentId);
                                 };
                             });
    };
    actions.removeOfflineMember = [scope](const QString& serialNumber) {
        confirmMemberRemoval(
            scope, Texts::removeSubdeviceOfflineConfirmation(serialNumber), serialNumber,
            serialNumber, [serialNumber](const GroupSetupCalls& calls) {
                return [remove = calls.removeGroupMember, serialNumber]() -> QCoro::Task<bool> {
                    if (!remove)
                        co_return false;
                    co_return co_await remove(serialNumber);
                };
            });
    };
}

} // namespace config
