// The operations that write the archives of the local setups folder (its
// "groups" folder in group mode): save, create, rename, delete, set and
// remove the icon, export, import, and copying a device setup into it.
//
// Each one starts a new generation before it touches an archive (so a
// picture stream in progress stops), keeps the page busy while it works and
// ends with the local listing or with the pictures still missing read again.

#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/setup_name_dialogs.h"
#include "quorvane_m/setups/setup_question.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/question_card.h"

#include <QDebug>
#include <QFileInfo>

namespace setups {

namespace {

using shell::AppLocalizations;

QString operationError(const std::exception_ptr& error)
{
    return QString::fromStdString(common::describeException(error));
}

} // namespace

void DeviceSetupsPage::failLocalOperation(const QString& text)
{
    changeState([](auto& state) { state.loading = false; });
    notice(text, ui_kit::NoticeColor::red);
    maybeResumeThumbnails();
}

void DeviceSetupsPage::endBusy()
{
    changeState([](auto& state) { state.loading = false; });
    maybeResumeThumbnails();
}

QCoro::Task<bool> DeviceSetupsPage::confirmOverwriteLocal(QString name)
{
    const auto answer = co_await askCancelOr(
        AppLocalizations::overwriteSetup, AppLocalizations::overwriteSetupMessage(name),
        AppLocalizations::overwriteCaps, QStringLiteral("overwriteSetupQuestion"));
    co_return answer == 1;
}

// Save and create.

QCoro::Task<> DeviceSetupsPage::saveLocalSetup(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    const bool save = co_await askSetupQuestion(
        this, AppLocalizations::saveSetupTitle, AppLocalizations::saveConfigurationMessage(name),
        AppLocalizations::cancelCaps, AppLocalizations::saveCaps);
    if (!self || !save)
        co_return;
    co_await writeLocalSetup(name, true);
}

QCoro::Task<> DeviceSetupsPage::createLocalSetup(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    if (!isValidSetupFileName(name)) {
        notice(AppLocalizations::invalidSetupName, ui_kit::NoticeColor::red);
        co_return;
    }
    if (groupMode() && !isStorableConfigurationName(name)) {
        notice(AppLocalizations::groupSetupNameNotStorable, ui_kit::NoticeColor::red);
        co_return;
    }
    if (m_state.localSetups.contains(name)) {
        const bool overwrite = co_await confirmOverwriteLocal(name);
        if (!self || !overwrite)
            co_return;
    }
    co_await writeLocalSetup(name, false, true);
}

QCoro::Task<> DeviceSetupsPage::writeLocalSetup(QString name, bool keepIcon, bool creating)
{
    QPointer<DeviceSetupsPage> self(this);
    const bool group = groupMode();
    const auto deps = groupDeps();
    const QString root = setupsRoot();
    beginBusyRun(AppLocalizations::savingSetup(name));
    std::exception_ptr failure;
    try {
        co_await m_deps.views.captureCurrentThumbnail();
        if (!self)
            co_return;
        QString config;
        bool badName = false;
        GroupMemberSaveReport report;
        GroupMemberConfigs configs;
        if (group) {
            // A name the devices cannot store is kept by the archive alone.
            badName = !isStorableConfigurationName(name);
            if (!badName) {
                report =
                    co_await saveGroupMemberConfigs(m_deps.daq, groupMembers(), name, creating);
                if (!self)
                    co_return;
            }
            configs = co_await retrieveGroupMemberConfigs(m_deps.daq, groupMembers());
        } else {
            config = co_await retrieveConfig(m_deps.daq, functionPath());
        }
        if (!self)
            co_return;
        if (group ? configs.members.empty() : config.isEmpty()) {
            failLocalOperation(AppLocalizations::saveSetupFailed(name));
            co_return;
        }
        const bool includeViews = (co_await askIncludeViews(this)).value_or(false);
        if (!self)
            co_return;
        // Saving over a setup keeps its own icon, read from the archive itself:
        // its picture may not have arrived on the page yet.
        std::optional<QByteArray> icon;
        if (keepIcon) {
            icon = co_await QmsRepository::readLocalSetupIcon(name, root);
            if (!self)
                co_return;
        }
        QuorvaneMSetup setup;
        setup.name = name;
        setup.configJson = config;
        if (includeViews)
            setup.views = m_deps.views.currentViews();
        setup.icon = std::move(icon);
        if (group) {
            setup.members = std::move(configs.members);
            setup.group = groupRecordFor(m_inputs.device);
        } else {
            setup.origin = originOfDevice();
        }
        if (!QmsRepository::saveLocally(setup, viewsKey(), root)) {
            failLocalOperation(AppLocalizations::saveSetupFailed(name));
            co_return;
        }
        std::optional<QString> warning;
        if (group) {
            co_await rememberLoadedGroupSetup(deps, name);
            if (!self)
                co_return;
            changeState([&](auto& state) { state.loadedGroupSetup = name; });
            warning = groupSaveWarning(name, report.kept, badName, report.refused, configs.skipped,
                                       configs.withoutOwnSerial);
        }
        if (warning)
            notice(*warning, ui_kit::NoticeColor::orange);
        else
            notice(AppLocalizations::localSetupSaved(name), ui_kit::NoticeColor::green);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failedWrite(self, failure, QStringLiteral("Save local setup"),
                    &AppLocalizations::saveSetupFailedWith))
        co_return;
    co_await loadLocalAll();
}

// Rename and delete.

QCoro::Task<> DeviceSetupsPage::renameLocalSetup(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    // Group setup names are stored on the members too: the device rule applies.
    const auto renamed = co_await openRenameSetupDialog(this, name, groupMode());
    if (!self || !renamed || *renamed == name)
        co_return;
    const QString newName = *renamed;
    if (!isValidSetupFileName(newName)) {
        notice(AppLocalizations::invalidSetupName, ui_kit::NoticeColor::red);
        co_return;
    }
    if (m_state.localSetups.contains(newName)) {
        const bool overwrite = co_await confirmOverwriteLocal(newName);
        if (!self || !overwrite)
            co_return;
    }
    beginBusyRun();
    std::exception_ptr failure;
    try {
        if (!QmsRepository::renameLocally(name, newName, setupsRoot())) {
            failLocalOperation(AppLocalizations::renameSetupFailed);
            co_return;
        }
        notice(AppLocalizations::renamedTo(newName), ui_kit::NoticeColor::green);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failedWrite(self, failure, QStringLiteral("Rename local setup"),
                    &AppLocalizations::failedToRenameSetup))
        co_return;
    co_await loadLocalAll();
}

QCoro::Task<> DeviceSetupsPage::deleteLocalSetup(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    const auto answer = co_await askCancelOr(
        AppLocalizations::deleteSetup, AppLocalizations::deleteSetupMessage(name),
        AppLocalizations::deleteCaps, QStringLiteral("deleteSetupQuestion"));
    if (!self || answer != 1)
        co_return;
    beginBusyRun();
    std::exception_ptr failure;
    try {
        if (!QmsRepository::deleteLocally(name, setupsRoot())) {
            failLocalOperation(AppLocalizations::deleteLocalSetupFailed(name));
            co_return;
        }
        notice(AppLocalizations::setupDeleted(name), ui_kit::NoticeColor::green);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failedWrite(self, failure, QStringLiteral("Delete local setup"),
                    &AppLocalizations::failedToDeleteSetup))
        co_return;
    co_await loadLocalAll();
}

// Icons.

QCoro::Task<> DeviceSetupsPage::setLocalIcon(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    const auto picked = co_await m_deps.fileDialogs.pickFile(this, platform::FileKind::image);
    if (!self || !picked)
        co_return;
    writeLocalIcon(name, &*picked);
}

QCoro::Task<> DeviceSetupsPage::removeLocalIcon(QString name)
{
    writeLocalIcon(name, nullptr);
    co_return;
}

void DeviceSetupsPage::writeLocalIcon(const QString& name, const QString* pickedPath)
{
    using L = AppLocalizations;
    const bool setting = pickedPath != nullptr;
    beginBusyRun(setting ? L::updatingIconFor(name) : L::removingIconFor(name));
    try {
        std::optional<QByteArray> icon;
        if (setting) {
            if (pickedPath->isEmpty())
                throw std::runtime_error("the picked file has no path");
            icon = readIconFile(*pickedPath);
        }
        if (!QmsRepository::setLocalIcon(name, icon, setupsRoot())) {
            failLocalOperation(setting ? L::setLocalIconFailed(name)
                                       : L::removeLocalIconFailed(name));
            return;
        }
        showIconOnPage(name, icon);
        notice(setting ? L::iconSetFor(name) : L::iconRemovedFor(name), ui_kit::NoticeColor::green);
        changeState([](auto& state) { state.loading = false; });
        // Without an icon, the archive's first view picture, if it has one, becomes its picture.
        maybeResumeThumbnails();
    } catch (...) {
        const QString error = operationError(std::current_exception());
        qDebug().noquote() << (setting ? "DeviceSetupsPage: Set local icon failed: "
                                       : "DeviceSetupsPage: Remove local icon failed: ") +
                                  error;
        failLocalOperation(setting ? L::failedToSetIcon(error) : L::failedToRemoveIcon(error));
    }
}

// Files in and out.

QCoro::Task<> DeviceSetupsPage::exportLocalQms(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    try {
        const auto bytes = QmsRepository::readLocalQms(name, setupsRoot());
        if (!bytes) {
            notice(AppLocalizations::exportFailed(name), ui_kit::NoticeColor::red);
            co_return;
        }
        const auto written = co_await m_deps.fileDialogs.saveFile(
            this, AppLocalizations::exportTitle(name), name + QStringLiteral(".qms"), *bytes);
        // Written or cancelled: nothing to say. A place that took no file is.
        if (self && written.failed())
            notice(AppLocalizations::failedToSaveFile, ui_kit::NoticeColor::red);
    } catch (...) {
        const QString error = operationError(std::current_exception());
        qDebug().noquote() << "DeviceSetupsPage: Export QMS failed: " + error;
        if (self)
            notice(AppLocalizations::exportFailedWith(error), ui_kit::NoticeColor::red);
    }
}

QCoro::Task<> DeviceSetupsPage::importLocalQms()
{
    QPointer<DeviceSetupsPage> self(this);
    const auto picked = co_await m_deps.fileDialogs.pickFile(this, platform::FileKind::any);
    if (!self || !picked || picked->isEmpty())
        co_return;
    const QString fileName = QFileInfo(*picked).fileName();
    std::exception_ptr failure;
    try {
        const auto bytes = readCappedFile(*picked, QmsLimits{}.maxTotalBytes);
        const auto invalid = bytes ? validateQmsBytes(*bytes)
                                   : std::optional<QString>(AppLocalizations::invalidQmsArchive);
        if (invalid) {
            notice(*invalid, ui_kit::NoticeColor::red);
            co_return;
        }
        const QString name = setupNameFromFileName(fileName);
        // The name becomes the archive's file name: one plain segment only.
        if (!isSafeSetupName(name)) {
            notice(AppLocalizations::invalidSetupName, ui_kit::NoticeColor::red);
            co_return;
        }
        if (m_state.localSetups.contains(name)) {
            const bool overwrite = co_await confirmOverwriteLocal(name);
            if (!self || !overwrite)
                co_return;
        }
        beginBusyRun(AppLocalizations::importingFile(fileName));
        if (!QmsRepository::writeLocalQms(name, *bytes, setupsRoot())) {
            failLocalOperation(AppLocalizations::importFailed(fileName));
            co_return;
        }
        notice(AppLocalizations::setupImported(name), ui_kit::NoticeColor::green);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failedWrite(self, failure, QStringLiteral("Import QMS"),
                    &AppLocalizations::importFailedWith))
        co_return;
    co_await loadLocalAll();
}

QCoro::Task<> DeviceSetupsPage::copyDeviceSetupToLocal(QString name, bool hasArchive)
{
    QPointer<DeviceSetupsPage> self(this);
    if (!isValidSetupFileName(name)) {
        notice(AppLocalizations::invalidSetupName, ui_kit::NoticeColor::red);
        co_return;
    }
    try {
        co_await m_deps.setupsFolder.ready();
        if (!self)
            co_return;
        if (QmsRepository::localSetupExists(name, setupsRoot())) {
            const bool overwrite = co_await confirmOverwriteLocal(name);
            if (!self || !overwrite)
                co_return;
        }
        beginBusyRun(AppLocalizations::copyingSetup(name));
        bool copied = false;
        if (hasArchive) {
            const auto downloaded = co_await m_deps.qms.downloadQmsFile(name);
            if (!self)
                co_return;
            if (const auto* bytes = std::get_if<SftpSuccess<QByteArray>>(&downloaded))
                copied = QmsRepository::writeLocalQms(name, bytes->value, setupsRoot());
        } else {
            const auto downloaded = co_await m_deps.qms.downloadConfigJson(name);
            if (!self)
                co_return;
            const auto* text = std::get_if<SftpSuccess<QString>>(&downloaded);
            if (text && !text->value.isEmpty()) {
                QuorvaneMSetup setup;
                setup.name = name;
                setup.configJson = text->value;
                setup.origin = originOfDevice();
                copied = QmsRepository::saveLocally(setup, viewsKey(), setupsRoot());
            }
        }
        if (!copied) {
            failLocalOperation(AppLocalizations::copyFailed(name));
            co_return;
        }
        notice(AppLocalizations::setupCopiedToLocal(name), ui_kit::NoticeColor::green);
        endBusy();
    } catch (...) {
        const QString error = operationError(std::current_exception());
        qDebug().noquote() << "DeviceSetupsPage: Copy setup to local failed: " + error;
        if (self)
            failLocalOperation(AppLocalizations::copyFailedWith(error));
    }
}

} // namespace setups
