#include "quorvane_m/setups/setup_connector.h"

#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connect_page.h"
#include "quorvane_m/connection/discovery_bloc.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/opened_setup_files.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/setup_question.h"
#include "quorvane_m/setups/setup_target.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/bottom_navigation_page.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/bounded_file.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QDebug>
#include <QTimer>
#include <memory>

namespace setups {

namespace {

using shell::AppLocalizations;

void notify(const QPointer<connection::ConnectPage>& page, const QString& text,
            ui_kit::NoticeColor color)
{
    if (page)
        ui_kit::NoticeHost::of(page)->show(text, color);
}

std::optional<QByteArray> readFile(const QString& path)
{
    // Never more than an archive may hold, and never a pipe, which would block.
    auto read = common::readBoundedFile(path, QmsLimits{}.maxTotalBytes);
    if (!read)
        qDebug().noquote() << "openSetupFile: cannot read" << path << read.error;
    return std::move(read.bytes);
}

QString originLabel(const std::optional<QmsOrigin>& origin)
{
    for (const auto* text : {&origin->deviceName, &origin->model, &origin->serialNumber}) {
        if (*text && !(*text)->isEmpty())
            return **text;
    }
    return QStringLiteral("an unknown device");
}

void runRoad(QPointer<connection::ConnectPage> page, QString path, SetupConnectorDependencies deps)
{
    common::runDetached(
        [](QPointer<connection::ConnectPage> page, QString path,
           SetupConnectorDependencies deps) -> QCoro::Task<> {
            auto road = openSetupFile(page, std::move(path), deps);
            co_await std::move(road);
        }(std::move(page), std::move(path), deps),
        [](const std::exception_ptr& error) { shell::logError(error); });
}

QString connectedDeviceLabel(const connection::ConnectBloc& bloc)
{
    if (const auto* connected = bloc.stateAs<connection::ConnectToDeviceSuccessState>()) {
        const auto& device = connected->device;
        for (const auto* text :
             {&device.deviceName, &device.deviceSerialNumber, &device.deviceConnectionString}) {
            if (*text && !(*text)->isEmpty())
                return **text;
        }
    }
    return QStringLiteral("a device");
}

// The device to connect for a target, or none after telling the operator why.
QCoro::Task<std::optional<connection::OpenDAQDevice>>
deviceToConnect(QPointer<connection::ConnectPage> page, SetupTarget target,
                SetupConnectorDependencies deps, OpenedSetupOutcome& refusal)
{
    if (const auto* device = std::get_if<SetupTargetDevice>(&target))
        co_return device->device;
    if (const auto* unknown = std::get_if<SetupTargetUnknown>(&target)) {
        refusal = OpenedSetupOutcome::deviceNotFound;
        notify(page, AppLocalizations::setupDeviceNotFound(originLabel(unknown->origin)),
               ui_kit::NoticeColor::orange);
        co_return std::nullopt;
    }
    const auto& group = std::get<SetupTargetGroup>(target);
    if (group.groupDevice)
        co_return group.groupDevice;
    if (group.reachable()) {
        // Rebuilt on this computer from its members, which are all listed.
        auto creating = deps.repository.createMultidevice(group.name, group.members);
        const qint64 created = co_await std::move(creating);
        if (created == 0)
            co_return deviceForGroup(group.name, std::nullopt);
        qDebug().noquote() << "openSetupFile: the group" << group.name
                           << "could not be made:" << created;
    }
    refusal = OpenedSetupOutcome::groupNotReachable;
    const QStringList missing = group.missing.isEmpty() ? group.members : group.missing;
    notify(page, AppLocalizations::setupGroupNotReachable(group.name, missing.join(", ")),
           ui_kit::NoticeColor::orange);
    co_return std::nullopt;
}

} // namespace

void attachOpenedSetupOffer(shell::BottomNavigationPage& page, SetupConnectorDependencies deps)
{
    QPointer<shell::BottomNavigationPage> guard(&page);
    auto asking = std::make_shared<bool>(false);
    page.setSetupFileOpenedHandler([guard, deps, asking](const QString& path) {
        if (!deps.connectBloc.isConnected())
            return; // the connect page's road has it
        if (*asking) {
            qDebug().noquote() << "offerOpenedSetup: still asking about another file; dropped"
                               << path;
            return;
        }
        *asking = true;
        common::runDetached(
            [](QPointer<shell::BottomNavigationPage> page, QString path,
               SetupConnectorDependencies deps, std::shared_ptr<bool> asking) -> QCoro::Task<> {
                auto offer = offerOpenedSetup(page, std::move(path), deps);
                co_await std::move(offer);
                *asking = false;
            }(guard, path, deps, asking),
            [asking](const std::exception_ptr& error) {
                *asking = false;
                shell::logError(error);
            });
    });
}

QCoro::Task<OpenedSetupOutcome> offerOpenedSetup(QPointer<shell::BottomNavigationPage> page,
                                                 QString path, SetupConnectorDependencies deps)
{
    if (!page)
        co_return OpenedSetupOutcome::screenGone;
    auto asking =
        askSetupQuestion(QPointer<QWidget>(page.data()), AppLocalizations::openSetup,
                         AppLocalizations::openSetupWhileConnectedMessage(
                             setupNameOfPath(path), connectedDeviceLabel(deps.connectBloc)),
                         AppLocalizations::cancel.toUpper(), AppLocalizations::disconnectCaps);
    const bool open = co_await std::move(asking);
    if (!page)
        co_return OpenedSetupOutcome::screenGone;
    if (!open)
        co_return OpenedSetupOutcome::keptDevice;
    // The operator may have disconnected while the question was up.
    if (deps.connectBloc.isConnected()) {
        auto disconnecting = deps.connectBloc.add(connection::DisconnectEvent{});
        co_await std::move(disconnecting);
        if (!page)
            co_return OpenedSetupOutcome::screenGone;
        // The connect page shows why.
        if (!deps.connectBloc.holds<connection::DisconnectSuccessState>())
            co_return OpenedSetupOutcome::disconnectFailed;
    }
    auto selecting = page->selectPage(shell::QvmNavigationPage::setup);
    co_await std::move(selecting);
    if (!page)
        co_return OpenedSetupOutcome::screenGone;
    QPointer<connection::ConnectPage> connectPage = page->findChild<connection::ConnectPage*>();
    if (!connectPage) {
        qDebug().noquote() << "offerOpenedSetup: no connect page for" << path;
        co_return OpenedSetupOutcome::screenGone;
    }
    auto road = openSetupFile(connectPage, std::move(path), deps);
    co_return co_await std::move(road);
}

void attachOpenedSetupRoad(connection::ConnectPage& page, SetupConnectorDependencies deps)
{
    QPointer<connection::ConnectPage> guard(&page);
    if (auto path = deps.opened.takeLaunchPath()) {
        // After the first frame, so that its notices have a window.
        QTimer::singleShot(0, &page, [guard, path = *path, deps] { runRoad(guard, path, deps); });
    }
    QObject::connect(&deps.opened, &OpenedSetupFiles::opened, &page,
                     [guard, deps](const QString& path) {
                         if (!deps.connectBloc.isConnected())
                             runRoad(guard, path, deps);
                     });
}

QCoro::Task<OpenedSetupOutcome> openSetupFile(QPointer<connection::ConnectPage> page, QString path,
                                              SetupConnectorDependencies deps)
{
    const auto bytes = readFile(path);
    co_await deps.folder.ready();
    if (!page)
        co_return OpenedSetupOutcome::screenGone;
    // A file handed over at start comes before the first discovery has listed a device: a
    // group's members would all be missing.
    if (deps.discoveryBloc.isRunning() ||
        deps.discoveryBloc.holds<connection::DiscoveryInitialState>()) {
        auto discovering = deps.discoveryBloc.add(connection::DiscoveryStartEvent{});
        co_await std::move(discovering);
        if (!page)
            co_return OpenedSetupOutcome::screenGone;
    }
    const SetupTarget target = bytes ? resolveSetupTarget(*bytes, deps.discovery, deps.storage)
                                     : SetupTarget{SetupTargetUnknown{}};
    if (const auto* unknown = std::get_if<SetupTargetUnknown>(&target);
        unknown && !unknown->origin) {
        notify(page, AppLocalizations::setupFileCouldNotBeRead, ui_kit::NoticeColor::red);
        co_return OpenedSetupOutcome::unreadable;
    }

    const bool group = std::holds_alternative<SetupTargetGroup>(target);
    const QString name = setupNameOfPath(path);
    QString root = deps.folder.state().effectiveRoot();
    if (group)
        root += QStringLiteral("/groups");
    if (QmsRepository::localSetupExists(name, root) &&
        QmsRepository::readLocalQms(name, root) != bytes) {
        auto asking =
            askSetupQuestion(QPointer<QWidget>(page.data()), AppLocalizations::overwriteSetup,
                             AppLocalizations::overwriteSetupMessage(name),
                             AppLocalizations::cancel.toUpper(), AppLocalizations::overwriteCaps);
        const bool overwrite = co_await std::move(asking);
        if (!page)
            co_return OpenedSetupOutcome::screenGone;
        if (!overwrite)
            co_return OpenedSetupOutcome::declined;
    }
    if (!QmsRepository::writeLocalQms(name, *bytes, root)) {
        notify(page, AppLocalizations::saveSetupFailed(name), ui_kit::NoticeColor::red);
        co_return OpenedSetupOutcome::notStored;
    }

    OpenedSetupOutcome refusal = OpenedSetupOutcome::connectFailed;
    auto finding = deviceToConnect(page, target, deps, refusal);
    const auto device = co_await std::move(finding);
    if (!page)
        co_return OpenedSetupOutcome::screenGone;
    if (!device)
        co_return refusal;

    const PendingApply pending{group, name, root};
    deps.qms.pendingApply = pending;
    connection::ConnectToDeviceEvent event;
    event.device = device;
    event.connectionString = device->deviceConnectionString.value_or(QString());
    event.clientType = page->selectedClientType();
    event.grouped = device->isGroupedDevice;
    // The setups page takes the pending apply once it is shown.
    event.page = shell::QvmNavigationPage::setups;
    auto connecting = deps.connectBloc.add(std::move(event));
    co_await std::move(connecting);
    if (deps.connectBloc.isConnected())
        co_return OpenedSetupOutcome::connected;
    // Left pending, the setup would be applied to whatever device comes next.
    if (deps.qms.pendingApply && deps.qms.pendingApply->name == pending.name &&
        deps.qms.pendingApply->root == pending.root)
        deps.qms.pendingApply.reset();
    co_return OpenedSetupOutcome::connectFailed;
}

} // namespace setups
