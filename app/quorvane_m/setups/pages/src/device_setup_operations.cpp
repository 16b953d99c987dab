// The device source's operations that change or export a setup without
// loading it: save, create, rename, delete, set and remove the icon, and
// download the archive to a file.

#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_encoder.h"
#include "quorvane_m/setups/setup_name_dialogs.h"
#include "quorvane_m/setups/setup_question.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/common/async.h"
#include "quorvanem/pictures/picture_reader.h"
#include "quorvanem/ui_kit/question_card.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace setups {

namespace {

using shell::AppLocalizations;

QString errorText(const std::exception_ptr& error)
{
    return QString::fromStdString(common::describeException(error));
}

const connection::PropertyWriteFailed* refusalOf(const connection::PropertyWriteResult& result)
{
    return std::get_if<connection::PropertyWriteFailed>(&result);
}

} // namespace

void DeviceSetupsPage::beginBusyRun(std::optional<QString> loadingText)
{
    beginRun();
    changeState([&](auto& state) {
        state.loading = true;
        if (loadingText)
            state.loadingText = *loadingText;
    });
}

void DeviceSetupsPage::showIconOnPage(const QString& name, const std::optional<QByteArray>& icon)
{
    if (icon) {
        m_state.thumbnails.insert(name, *icon);
        m_images.insert(name, pictures::pictureOrNull(*icon));
        m_state.withIcon.insert(name);
    } else {
        m_state.thumbnails.remove(name);
        m_images.remove(name);
        m_state.withIcon.remove(name);
    }
}

bool DeviceSetupsPage::failedWrite(const QPointer<DeviceSetupsPage>& page,
                                   const std::exception_ptr& failure, const QString& what,
                                   QString (*failedWith)(const QString&))
{
    if (!failure)
        return false;
    qDebug().noquote() << "DeviceSetupsPage: " + what + " failed: " + errorText(failure);
    if (page) {
        page->changeState([](auto& state) { state.loading = false; });
        page->notice(failedWith(errorText(failure)), ui_kit::NoticeColor::red);
    }
    return true;
}

QCoro::Task<> DeviceSetupsPage::saveSetup(QString name, bool sftpEnabled)
{
    QPointer<DeviceSetupsPage> self(this);
    beginBusyRun();
    std::optional<QByteArray> icon;
    if (m_state.withIcon.contains(name) && m_state.thumbnails.contains(name))
        icon = m_state.thumbnails.value(name);
    SetupIconLoader loader = [icon]() -> QCoro::Task<std::optional<QByteArray>> {
        co_return icon;
    };
    m_deps.qms.forgetConfigurationDeleted(name);
    SetupSaveDependencies deps{m_deps.daq, m_deps.sftp, m_deps.qms, m_deps.views};
    const bool saved =
        co_await saveDeviceSetup(this, std::move(deps), m_inputs.componentGlobalId,
                                 std::move(loader), name, originOfDevice(), sftpHost());
    if (!self)
        co_return;
    if (!saved) {
        changeState([](auto& state) { state.loading = false; });
        co_return;
    }
    co_await syncGroupMember(name);
    if (!self)
        co_return;
    co_await loadAll(sftpEnabled);
}

QCoro::Task<> DeviceSetupsPage::showCreateSetupDialog()
{
    QPointer<DeviceSetupsPage> self(this);
    const bool local = m_state.source == shell::SetupsSource::local;
    const bool storedOnDevices = !local || groupMode();
    const auto answer = co_await openCreateSetupDialog(this, local, storedOnDevices);
    if (!self || !answer)
        co_return;
    if (local)
        co_await createLocalSetup(answer->name);
    else
        co_await createSetup(answer->name, answer->cleanConfig, m_state.sftpEnabled);
}

// Not a coroutine: g++ cannot keep a braced list's array across a co_await.
QCoro::Task<std::optional<int>> DeviceSetupsPage::askCancelOr(QString title, QString text,
                                                              QString action, QString cardName)
{
    return ui_kit::askChoice(this, std::move(title), std::move(text),
                             {{AppLocalizations::cancelCaps}, {std::move(action), true}},
                             std::move(cardName));
}

QCoro::Task<> DeviceSetupsPage::createSetup(QString name, bool cleanConfig, bool sftpEnabled)
{
    QPointer<DeviceSetupsPage> self(this);
    if (m_state.configurations.contains(name) || m_state.deviceSetups.contains(name)) {
        const auto overwrite = co_await askCancelOr(
            AppLocalizations::overwriteSetup, AppLocalizations::overwriteSetupMessage(name),
            AppLocalizations::overwriteCaps, QStringLiteral("overwriteSetupQuestion"));
        if (!self || overwrite != 1)
            co_return;
    }
    beginBusyRun();
    std::exception_ptr failure;
    try {
        const auto views = m_deps.views.currentViews();
        const QString key = viewsKey();
        co_await m_deps.views.captureCurrentThumbnail();
        if (!self)
            co_return;
        const QString path = functionPath();
        bool cleared = false;
        if (cleanConfig) {
            const QString noArguments;
            const auto created = co_await m_deps.daq.runProcedure(
                path, QStringLiteral("Configuration.New"), noArguments);
            if (!self)
                co_return;
            if (const auto* refused = refusalOf(created)) {
                qDebug().noquote()
                    << "DeviceSetupsPage: Configuration.New failed: " + refused->message;
                changeState([](auto& state) { state.loading = false; });
                notice(shell::AppLocalizations::failedToCreateSetup(refused->message),
                       ui_kit::NoticeColor::red);
                co_return;
            }
            cleared = co_await resolveClearViewsOnNewConfig(this, m_deps.views, m_deps.storage);
            if (!self)
                co_return;
            if (cleared && m_deps.clearAllViews) {
                co_await m_deps.clearAllViews();
                if (!self)
                    co_return;
            }
        }
        const auto stored = co_await m_deps.daq.runProcedure(
            path, QStringLiteral("Configuration.Save"), quotedConfigurationArgument(name));
        if (!self)
            co_return;
        if (const auto* refused = refusalOf(stored)) {
            // Nothing was stored under the name, so no archive goes beside it.
            qDebug().noquote() << "DeviceSetupsPage: Configuration.Save failed: " +
                                      refused->message;
            changeState([](auto& state) { state.loading = false; });
            notice(shell::AppLocalizations::failedToCreateSetup(refused->message),
                   ui_kit::NoticeColor::red);
            co_return;
        }
        reloadDeviceStructure();
        m_deps.qms.forgetConfigurationDeleted(name);
        if (seedSftpCredentials(false)) {
            const auto downloaded = co_await m_deps.qms.downloadConfigJson(name);
            if (!self)
                co_return;
            if (const auto* text = std::get_if<SftpSuccess<QString>>(&downloaded)) {
                bool includeViews = false;
                if (!cleared) {
                    const auto answer = co_await askIncludeViews(this);
                    if (!self)
                        co_return;
                    includeViews = answer.value_or(false);
                }
                QuorvaneMSetup setup;
                setup.name = name;
                setup.configJson = text->value;
                if (includeViews)
                    setup.views = views;
                setup.origin = originOfDevice();
                const auto saved = co_await m_deps.qms.saveToDevice(std::move(setup), key);
                if (!self)
                    co_return;
                if (const auto* refused = std::get_if<SftpFailure>(&saved))
                    notice(qmsFailureText(*refused, AppLocalizations::saveSetupFileFailed(name)),
                           ui_kit::NoticeColor::red);
                else
                    notice(shell::AppLocalizations::setupCreated(name), ui_kit::NoticeColor::green);
            } else {
                // An archive without the configuration it names would be an empty setup.
                notice(AppLocalizations::saveSetupFileFailed(name), ui_kit::NoticeColor::orange);
            }
        } else {
            notice(shell::AppLocalizations::setupCreated(name), ui_kit::NoticeColor::green);
        }
        if (cleanConfig && !cleared && m_deps.clearThumbnails) {
            co_await m_deps.clearThumbnails();
            if (!self)
                co_return;
        }
        co_await syncGroupMember(name);
        if (!self)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failedWrite(self, failure, QStringLiteral("Create setup"),
                    &shell::AppLocalizations::failedToCreateSetup))
        co_return;
    co_await loadAll(sftpEnabled);
}

QCoro::Task<> DeviceSetupsPage::renameSetup(QString name, bool hasArchive, bool sftpEnabled)
{
    QPointer<DeviceSetupsPage> self(this);
    const auto newName = co_await openRenameSetupDialog(this, name, true);
    if (!self || !newName || *newName == name)
        co_return;
    // Save and the upload under the new name would replace that setup's
    // configuration and archive.
    if (m_state.configurations.contains(*newName) || m_state.deviceSetups.contains(*newName)) {
        const QString title = AppLocalizations::overwriteSetup;
        const QString text = AppLocalizations::overwriteSetupMessage(*newName);
        const QString button = AppLocalizations::overwriteCaps;
        const QString questionName = QStringLiteral("overwriteSetupQuestion");
        const auto overwrite = co_await askCancelOr(title, text, button, questionName);
        if (!self || overwrite != 1)
            co_return;
    }
    beginBusyRun();
    std::exception_ptr failure;
    const auto stop = [&](const QString& message) {
        qDebug().noquote() << "DeviceSetupsPage: Rename setup failed: " + message;
        changeState([](auto& state) { state.loading = false; });
        notice(shell::AppLocalizations::failedToRenameSetup(message), ui_kit::NoticeColor::red);
    };
    try {
        if (sftpEnabled && m_state.sftpConnected) {
            const auto [confirmed, proceed] = co_await retargetDeviceConfig(name);
            if (!self)
                co_return;
            if (!proceed) {
                endBusy();
                co_return;
            }
        }
        const QString path = functionPath();
        // The old name goes only once the new one holds the configuration.
        const auto loaded = co_await m_deps.daq.runProcedure(
            path, QStringLiteral("Configuration.Load"), quotedConfigurationArgument(name));
        if (!self)
            co_return;
        if (const auto* refused = refusalOf(loaded)) {
            stop(refused->message);
            co_return;
        }
        const auto saved = co_await m_deps.daq.runProcedure(
            path, QStringLiteral("Configuration.Save"), quotedConfigurationArgument(*newName));
        if (!self)
            co_return;
        if (const auto* refused = refusalOf(saved)) {
            stop(refused->message);
            co_return;
        }
        m_deps.qms.forgetConfigurationDeleted(*newName);
        const auto removed = co_await m_deps.daq.runProcedure(
            path, QStringLiteral("Configuration.Delete"), quotedConfigurationArgument(name));
        if (!self)
            co_return;
        const auto* notRemoved = refusalOf(removed);
        bool archiveMoved = !hasArchive;
        bool archiveFailed = false;
        if (hasArchive && m_state.sftpConnected) {
            // The archive moves as it is: icon, pictures, images and origin stay.
            const auto downloaded = co_await m_deps.qms.downloadQmsFile(name);
            if (!self)
                co_return;
            if (const auto* bytes = std::get_if<SftpSuccess<QByteArray>>(&downloaded)) {
                const auto uploaded = co_await m_deps.qms.uploadQmsFile(*newName, bytes->value);
                if (!self)
                    co_return;
                if (const auto* refused = std::get_if<SftpFailure>(&uploaded)) {
                    archiveFailed = true;
                    notice(
                        qmsFailureText(*refused, AppLocalizations::saveSetupFileFailed(*newName)),
                        ui_kit::NoticeColor::red);
                } else {
                    archiveMoved = true;
                    if (!notRemoved) {
                        co_await m_deps.qms.deleteFromDevice(name);
                        if (!self)
                            co_return;
                    }
                }
            }
        }
        // An archive left under the old name must not bring its configuration back.
        if (!notRemoved && hasArchive && !archiveMoved)
            m_deps.qms.markConfigurationDeleted(name);
        if (notRemoved)
            notice(shell::AppLocalizations::failedToRenameSetup(notRemoved->message),
                   ui_kit::NoticeColor::red);
        else if (!archiveFailed)
            notice(shell::AppLocalizations::renamedTo(*newName), ui_kit::NoticeColor::green);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failedWrite(self, failure, QStringLiteral("Rename setup"),
                    &shell::AppLocalizations::failedToRenameSetup))
        co_return;
    co_await loadAll(sftpEnabled);
}

QCoro::Task<> DeviceSetupsPage::deleteSetup(QString name, bool hasArchive, bool sftpEnabled)
{
    QPointer<DeviceSetupsPage> self(this);
    bool deleteArchive = false;
    if (hasArchive && m_state.sftpConnected) {
        // Built before the wait: g++ cannot keep a braced list's array across a co_await.
        std::vector<ui_kit::QuestionAnswer> answers{{AppLocalizations::cancelCaps},
                                                    {shell::AppLocalizations::configOnlyCaps, true},
                                                    {shell::AppLocalizations::deleteAllCaps, true}};
        const auto choice =
            co_await ui_kit::askChoice(this, shell::AppLocalizations::deleteSetup,
                                       shell::AppLocalizations::deleteSetupBothMessage(name),
                                       std::move(answers), QStringLiteral("deleteSetupQuestion"));
        if (!self || !choice || *choice == 0)
            co_return;
        deleteArchive = *choice == 2;
    } else {
        const auto choice = co_await askCancelOr(
            shell::AppLocalizations::deleteSetup, shell::AppLocalizations::deleteSetupMessage(name),
            AppLocalizations::deleteCaps, QStringLiteral("deleteSetupQuestion"));
        if (!self || choice != 1)
            co_return;
    }
    beginBusyRun();
    std::exception_ptr failure;
    try {
        const auto removed =
            co_await m_deps.daq.runProcedure(functionPath(), QStringLiteral("Configuration.Delete"),
                                             quotedConfigurationArgument(name));
        if (!self)
            co_return;
        // An entry that is only an archive has no configuration to delete.
        if (const auto* refused = refusalOf(removed);
            refused && m_state.configurations.contains(name)) {
            qDebug().noquote() << "DeviceSetupsPage: Configuration.Delete failed: " +
                                      refused->message;
            changeState([](auto& state) { state.loading = false; });
            notice(shell::AppLocalizations::failedToDeleteSetup(refused->message),
                   ui_kit::NoticeColor::red);
            co_return;
        }
        bool archiveKept = hasArchive;
        if (deleteArchive) {
            const auto deleted = co_await m_deps.qms.deleteFromDevice(name);
            if (!self)
                co_return;
            if (const auto* refused = std::get_if<SftpFailure>(&deleted)) {
                notice(shell::AppLocalizations::failedToDeleteSetup(failureCause(*refused)),
                       ui_kit::NoticeColor::red);
            } else {
                archiveKept = false;
                notice(shell::AppLocalizations::setupDeleted(name), ui_kit::NoticeColor::green);
            }
        } else {
            notice(shell::AppLocalizations::setupDeleted(name), ui_kit::NoticeColor::green);
        }
        // "CONFIG ONLY": the archive stays, and the sync must not undo the deletion.
        if (archiveKept)
            m_deps.qms.markConfigurationDeleted(name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failedWrite(self, failure, QStringLiteral("Delete setup"),
                    &shell::AppLocalizations::failedToDeleteSetup))
        co_return;
    co_await loadAll(sftpEnabled);
}

QCoro::Task<> DeviceSetupsPage::setIcon(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    const auto picked = co_await m_deps.fileDialogs.pickFile(this, platform::FileKind::image);
    if (!self || !picked)
        co_return;
    beginBusyRun();
    setStatus(shell::AppLocalizations::updatingIconFor(name));
    std::exception_ptr failure;
    try {
        const QByteArray bytes = readIconFile(*picked);
        co_await changeIcon(name, bytes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qDebug().noquote() << "DeviceSetupsPage: Set icon failed: " + errorText(failure);
        if (self) {
            changeState([](auto& state) { state.loading = false; });
            notice(shell::AppLocalizations::failedToSetIcon(errorText(failure)),
                   ui_kit::NoticeColor::red);
            maybeResumeThumbnails();
        }
    }
}

QCoro::Task<> DeviceSetupsPage::removeIcon(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    beginBusyRun();
    setStatus(shell::AppLocalizations::removingIconFor(name));
    std::exception_ptr failure;
    try {
        co_await changeIcon(name, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qDebug().noquote() << "DeviceSetupsPage: Remove icon failed: " + errorText(failure);
        if (self) {
            changeState([](auto& state) { state.loading = false; });
            notice(shell::AppLocalizations::failedToRemoveIcon(errorText(failure)),
                   ui_kit::NoticeColor::red);
            maybeResumeThumbnails();
        }
    }
}

// Replaces only "icon.png" of the archive on the device; every other entry
// keeps its bytes. Throws what the caller reports in red.
QCoro::Task<> DeviceSetupsPage::changeIcon(QString name, std::optional<QByteArray> icon)
{
    QPointer<DeviceSetupsPage> self(this);
    const bool setting = icon.has_value();
    if (!m_state.sftpConnected) {
        // Nothing can be stored: the page alone shows it until its next full load.
        showIconOnPage(name, icon);
        if (setting)
            notice(shell::AppLocalizations::iconShownUntilRefresh(name),
                   ui_kit::NoticeColor::orange);
        endBusy();
        co_return;
    }
    const auto downloaded = co_await m_deps.qms.downloadQmsFile(name);
    if (!self)
        co_return;
    QByteArray rebuilt;
    if (const auto* archive = std::get_if<SftpSuccess<QByteArray>>(&downloaded)) {
        // A broken archive throws here and stays as it is on the device.
        const auto opened = openQms(archive->value);
        QmsReplacements replacements;
        QSet<QString> removals;
        if (setting)
            replacements.emplace_back(QStringLiteral("icon.png"), *icon);
        else
            removals.insert(QStringLiteral("icon.png"));
        rebuilt = rebuildQmsArchive(opened, replacements, removals);
    } else {
        const auto& refused = std::get<SftpFailure>(downloaded);
        if (!std::holds_alternative<SftpNoSuchFileException>(refused.exception))
            throw std::runtime_error(failureCause(refused).toStdString());
        // No archive yet: a new one with the configuration file and the icon.
        const auto config = co_await m_deps.qms.downloadConfigJson(name);
        if (!self)
            co_return;
        QuorvaneMSetup setup;
        setup.name = name;
        if (const auto* text = std::get_if<SftpSuccess<QString>>(&config))
            setup.configJson = text->value;
        setup.icon = icon;
        setup.origin = originOfDevice();
        rebuilt = encodeQms(setup, QString::fromLatin1(kPlaceholderViewsKey));
    }
    const auto uploaded = co_await m_deps.qms.uploadQmsFile(name, rebuilt);
    if (!self)
        co_return;
    if (const auto* refused = std::get_if<SftpFailure>(&uploaded)) {
        const QString cause = failureCause(*refused);
        if (setting) {
            qDebug().noquote() << "DeviceSetupsPage: saveToDevice failed: " + cause;
            changeState([](auto& state) { state.loading = false; });
            notice(qmsFailureText(*refused, shell::AppLocalizations::failedToSaveIcon(cause)),
                   ui_kit::NoticeColor::red);
        } else {
            changeState([](auto& state) { state.loading = false; });
            notice(qmsFailureText(*refused, shell::AppLocalizations::failedToRemoveIconFromDevice),
                   ui_kit::NoticeColor::red);
        }
        maybeResumeThumbnails();
        co_return;
    }
    showIconOnPage(name, icon);
    notice((setting ? shell::AppLocalizations::iconSetFor(name)
                    : shell::AppLocalizations::iconRemovedFor(name)),
           ui_kit::NoticeColor::green);
    endBusy();
}

QCoro::Task<> DeviceSetupsPage::downloadQms(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    beginBusyRun(shell::AppLocalizations::downloadingSetup(name));
    std::exception_ptr failure;
    std::optional<QByteArray> bytes;
    try {
        if (!seedSftpCredentials(false)) {
            changeState([](auto& state) { state.loading = false; });
            showNoIpAddressSnackBar();
            co_return;
        }
        auto downloaded = co_await m_deps.qms.downloadQmsFile(name);
        if (!self)
            co_return;
        changeState([](auto& state) { state.loading = false; });
        if (auto* success = std::get_if<SftpSuccess<QByteArray>>(&downloaded))
            bytes = std::move(success->value);
        else
            notice(shell::AppLocalizations::failedToDownload(name), ui_kit::NoticeColor::red);
        maybeResumeThumbnails();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qDebug().noquote() << "DeviceSetupsPage: Download QMS failed: " + errorText(failure);
        if (self) {
            changeState([](auto& state) { state.loading = false; });
            notice(shell::AppLocalizations::failedToDownloadWith(errorText(failure)),
                   ui_kit::NoticeColor::red);
            maybeResumeThumbnails();
        }
        co_return;
    }
    if (!bytes)
        co_return;
    const auto written = co_await m_deps.fileDialogs.saveFile(
        this, QStringLiteral("Save ") + name + QStringLiteral(".qms"),
        name + QStringLiteral(".qms"), *bytes);
    if (self && written.failed())
        notice(AppLocalizations::failedToSaveFile, ui_kit::NoticeColor::red);
}

} // namespace setups
