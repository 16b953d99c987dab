// The section's steps that reach the device's files over SFTP: retargeting a
// stored configuration before it loads, offering the views of the setup
// archive of the same name after it, and uploading a local file as a stored
// configuration. Every path is built by the setup repository, which takes a
// name only as one safe segment.

#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/component_views/configuration_section.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/config_device_retarget.h"
#include "quorvane_m/setups/config_retarget_dialog.h"
#include "quorvane_m/setups/device_subdevices.h"
#include "quorvane_m/setups/group_setup_saver.h"
#include "quorvane_m/setups/qms_parse_exception.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/qms_views_loader.h"
#include "quorvane_m/setups/setup_saver.h"
#include "quorvane_m/setups/sftp_login_answer.h"
#include "quorvane_m/setups/sftp_login_dialog.h"
#include "quorvane_m/setups/sftp_repository.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QDebug>
#include <QFile>
#include <stdexcept>

namespace component_views {

namespace {

using shell::AppLocalizations;

QString quotedConfigurationName(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// For debug lines: the kind of an SFTP failure and what it carries.
QString describeSftpFailure(const setups::SftpException& exception)
{
    // The kinds carry different members (path, host, message()), so the branches must be chosen at
    // compile time. The last one takes whatever is left; a new kind without message() would fail
    // to compile there.
    return std::visit(
        [](const auto& kind) -> QString {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, setups::SftpAuthException>)
                return QStringLiteral("SftpAuthException");
            else if constexpr (std::is_same_v<Kind, setups::SftpNoSuchFileException>)
                return QStringLiteral("SftpNoSuchFileException");
            else if constexpr (std::is_same_v<Kind, setups::SftpPermissionException>)
                return QStringLiteral("SftpPermissionException(%1)").arg(kind.path);
            else if constexpr (std::is_same_v<Kind, setups::SftpSocketException>)
                return QStringLiteral("SftpSocketException");
            else if constexpr (std::is_same_v<Kind, setups::SftpHostKeyChangedException>)
                return QStringLiteral("SftpHostKeyChangedException(%1)").arg(kind.host);
            else
                return QStringLiteral("SftpGeneralException(%1)").arg(kind.message());
        },
        exception);
}

// Null means success. The pointer leads into the given result, so the result has to stay alive and
// unchanged while the pointer is in use.
template <typename T>
const setups::SftpException* sftpFailureOf(const setups::SftpResult<T>& result)
{
    const auto* failure = std::get_if<setups::SftpFailure>(&result);
    return failure ? &failure->exception : nullptr;
}

} // namespace

// Prefers the group member that owns this component and falls back to the repository's current
// device. The result can be empty, which callers treat as having no SFTP host.
QCoro::Task<std::optional<connection::OpenDAQDevice>> ConfigurationSection::destinationDevice()
{
    // The repository outlives the section; the section may be gone after the wait.
    connection::OpenDAQDeviceRepository& devices = m_deps.devices;
    auto member = co_await setups::resolveGroupMemberByComponentId(m_inputs.componentId, devices,
                                                                   m_deps.discovery, m_deps.daq);
    if (member)
        co_return member;
    co_return devices.device();
}

// Adapts the stored file to the device before it is loaded. True means the load may go on, even
// when nothing was checked or rewritten: no host or serial number, an unreadable file, nothing to
// change, or a failed write. False is left for a section that has gone and for a question that
// yielded no result.
QCoro::Task<bool> ConfigurationSection::retargetStoredConfiguration(QString name)
{
    QPointer<ConfigurationSection> self(this);
    const auto device = co_await destinationDevice();
    if (!self)
        co_return false;
    const auto host = device ? device->sftpHost() : std::nullopt;
    if (!host || device->deviceSerialNumber.value_or(QString()).isEmpty())
        co_return true;
    // Points the shared SFTP repository at this device. It has to come before the download, since
    // an earlier step may have left it on another host.
    m_deps.sftp.connectTo(*host);
    setBusy(true);
    const auto downloaded = co_await m_deps.qms.downloadConfigJson(name);
    if (!self)
        co_return false;
    // Ended before resolveConfigForDevice(), which may put a question to the operator and should
    // not do so over a progress mark.
    setBusy(false);
    if (const auto* failure = sftpFailureOf(downloaded)) {
        // The device loads what it stores, unchanged.
        qDebug().noquote() << QStringLiteral("ConfigurationSection: could not read ") +
                                  quotedConfigurationName(name) +
                                  QStringLiteral(" to check its device: ") +
                                  describeSftpFailure(*failure);
        co_return true;
    }
    const QString text =
        setups::unwrapConfigJsonText(std::get<setups::SftpSuccess<QString>>(downloaded).value);
    const auto resolved = co_await setups::resolveConfigForDevice(
        this, text, device, setups::subdeviceListing(m_deps.daq), true);
    if (!self || !resolved)
        co_return false;
    // An unchanged configuration is not written back, so the stored file is left as it was.
    if (!resolved->changed)
        co_return true;
    setBusy(true);
    const auto uploaded = co_await m_deps.qms.uploadConfigJson(name, resolved->json);
    if (!self)
        co_return false;
    setBusy(false);
    // A failed write only warns, in orange. The flow still returns true and the device loads the
    // version it already had.
    if (const auto* failure = sftpFailureOf(uploaded)) {
        qDebug().noquote() << QStringLiteral("ConfigurationSection: could not write the adapted ") +
                                  quotedConfigurationName(name) + QStringLiteral(": ") +
                                  describeSftpFailure(*failure);
        notice(AppLocalizations::adaptedConfigurationNotWritten, ui_kit::NoticeColor::orange);
    } else {
        setups::showConfigRetargetedSnackBar(this, resolved->fromSerial.value_or(QString()));
    }
    co_return true;
}

// An optional step after a successful load. A missing permission, host or setup file ends it
// without a notice, as the configuration itself is already in place; a failed download leaves just
// a debug line.
QCoro::Task<> ConfigurationSection::loadSetupViews(QString name)
{
    if (!m_deps.users.hasPermission(shell::AppPermission::canImportLiveViewsFromQMS))
        co_return;
    QPointer<ConfigurationSection> self(this);
    const auto device = co_await destinationDevice();
    if (!self)
        co_return;
    const auto host = device ? device->sftpHost() : std::nullopt;
    if (!host)
        co_return;
    m_deps.sftp.connectTo(*host);
    setBusy(true);
    const auto downloaded = co_await m_deps.qms.downloadQmsFile(name);
    if (!self)
        co_return;
    setBusy(false);
    if (const auto* failure = sftpFailureOf(downloaded)) {
        qDebug().noquote() << QStringLiteral(
                                  "ConfigurationSection: no setup file to take views from for ") +
                                  quotedConfigurationName(name) + QStringLiteral(": ") +
                                  describeSftpFailure(*failure);
        co_return;
    }
    setups::QmsRepository& qms = m_deps.qms;
    setups::OfferViewsOptions options;
    // The question of another device was asked before the load.
    options.retarget = {true, true};
    // This lambda is a coroutine, so its captures live in the function object and not in the
    // coroutine frame. The options that hold it must stay alive until the store has ended. It uses
    // the repository and a copy of the name, not the section, and a failed store is only logged.
    options.storeRepointed = [&qms, name](QByteArray bytes) -> QCoro::Task<void> {
        const auto stored = co_await qms.uploadQmsFile(name, std::move(bytes));
        if (const auto* failure = sftpFailureOf(stored))
            qDebug().noquote() << QStringLiteral("ConfigurationSection: could not write the "
                                                 "adapted setup file for ") +
                                      quotedConfigurationName(name) + QStringLiteral(": ") +
                                      describeSftpFailure(*failure);
    };
    // Handles only a setup file that cannot be parsed. Other exceptions pass through
    // loadConfiguration() to startFlow(), which logs them.
    try {
        co_await setups::offerViewsFromQms(
            this, std::get<setups::SftpSuccess<QByteArray>>(downloaded).value, name, m_deps.views,
            m_deps.rebuildView,
            setups::retargetQmsWithPrompts(this, device, setups::subdeviceListing(m_deps.daq)),
            std::move(options));
    } catch (const setups::QmsParseException& error) {
        qDebug().noquote() << QStringLiteral("ConfigurationSection: could not read the setup "
                                             "file for ") +
                                  quotedConfigurationName(name) + QStringLiteral(": ") +
                                  QString::fromUtf8(error.what());
        if (self)
            notice(setups::qmsParseMessage(error), ui_kit::NoticeColor::red);
    }
}

// Returns no value both when no file was picked and when reading failed. The failure has already
// shown its notice, so the caller just stops.
QCoro::Task<std::optional<ConfigurationSection::PickedFile>> ConfigurationSection::pickConfigFile()
{
    QPointer<ConfigurationSection> self(this);
    try {
        const std::optional<QString> path = co_await m_deps.files.pickFile(this);
        if (!self || !path)
            co_return std::nullopt;
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        // readAll() reports no failure of its own and returns the bytes it got so far. Without
        // this check a file cut short by a read error would pass as complete.
        if (file.error() != QFileDevice::NoError)
            throw std::runtime_error(file.errorString().toStdString());
        // Malformed sequences become replacement characters.
        co_return PickedFile{QString::fromUtf8(bytes), detail::configurationNameOfFile(*path)};
    } catch (...) {
        qDebug().noquote() << QStringLiteral(
                                  "ConfigurationSection: reading configuration file failed: ") +
                                  QString::fromStdString(
                                      common::describeException(std::current_exception()));
        if (self)
            notice(AppLocalizations::errorReadingConfigurationFromFile, ui_kit::NoticeColor::red);
        co_return std::nullopt;
    }
}

// Only makes sure there is a host and selects it; no login is tried here. Wrong credentials show
// up at the first transfer, where uploadConfiguration() handles them.
bool ConfigurationSection::ensureSftpLogin(const std::optional<connection::OpenDAQDevice>& device)
{
    const auto host = device ? device->sftpHost() : std::nullopt;
    if (!host) {
        notice(AppLocalizations::deviceHasNoIpAddress, ui_kit::NoticeColor::red);
        return false;
    }
    m_deps.sftp.connectTo(*host);
    return true;
}

// True means an answer was given and applied to the SFTP repository, not that the device accepted
// it. The next transfer shows that.
QCoro::Task<bool>
ConfigurationSection::promptSftpLogin(std::optional<connection::OpenDAQDevice> device)
{
    const auto host = device ? device->sftpHost() : std::nullopt;
    if (!host) {
        notice(AppLocalizations::deviceHasNoIpAddress, ui_kit::NoticeColor::red);
        co_return false;
    }
    QPointer<ConfigurationSection> self(this);
    const auto answer = co_await setups::showSftpLoginDialog(this, m_deps.sftp.username());
    if (!self || !answer)
        co_return false;
    setups::applySftpLoginAnswer(m_deps.sftp, *host, answer);
    co_return true;
}

// Reads a local file, checks its name, adapts the text to the device, looks for an existing file
// of that name, stores the result and offers to load it. Nothing is written to the device before
// the name check, the device question and the overwrite question have passed.
QCoro::Task<> ConfigurationSection::uploadConfiguration()
{
    QPointer<ConfigurationSection> self(this);
    const auto picked = co_await pickConfigFile();
    if (!self || !picked)
        co_return;
    const QString name = picked->name;
    const QString text = setups::unwrapConfigJsonText(picked->json);
    // An empty name comes from a file called just ".json". Both cases count as an unusable file.
    if (name.isEmpty() || text.trimmed().isEmpty()) {
        notice(AppLocalizations::errorReadingConfigurationFromFile, ui_kit::NoticeColor::red);
        co_return;
    }
    // A file name is outside input: only a name the device can store goes over SFTP.
    if (const auto refused = setups::setupNameError(name)) {
        notice(*refused, ui_kit::NoticeColor::red);
        co_return;
    }
    const auto device = co_await destinationDevice();
    if (!self)
        co_return;
    // Runs before any transfer, so giving up here leaves the device untouched. The json it returns
    // is what gets uploaded later, not the text read from the file.
    const auto resolved = co_await setups::resolveConfigForDevice(
        this, text, device, setups::subdeviceListing(m_deps.daq), true);
    if (!self || !resolved)
        co_return;
    if (!ensureSftpLogin(device))
        co_return;
    setBusy(true);
    // Serves as a probe; the downloaded text is not used. Success means the name is taken, a
    // missing file means it is free, and a refused login leads to the login dialog.
    auto existing = co_await m_deps.qms.downloadConfigJson(name);
    if (!self)
        co_return;
    // Allows one new login. If the second attempt is refused too, the check further down reports
    // it like other transfer failures.
    if (const auto* failure = sftpFailureOf(existing);
        failure && std::holds_alternative<setups::SftpAuthException>(*failure)) {
        setBusy(false);
        const bool signedIn = co_await promptSftpLogin(device);
        if (!self || !signedIn)
            co_return;
        setBusy(true);
        existing = co_await m_deps.qms.downloadConfigJson(name);
        if (!self)
            co_return;
    }
    setBusy(false);
    // Looked up again because the retry may have replaced the result that the earlier pointer led
    // into.
    const auto* failure = sftpFailureOf(existing);
    if (failure && !std::holds_alternative<setups::SftpNoSuchFileException>(*failure)) {
        notice(setups::configFailureMessage(*failure,
                                            AppLocalizations::errorUploadingConfigurationToDevice),
               ui_kit::NoticeColor::red);
        co_return;
    }
    if (!failure || m_names.contains(name)) {
        const bool yes = co_await confirm(AppLocalizations::overwriteConfigurationTitle,
                                          AppLocalizations::overwriteConfigurationMessage(name),
                                          AppLocalizations::overwriteCaps);
        if (!self || !yes)
            co_return;
    }
    setBusy(true);
    const auto uploaded = co_await m_deps.qms.uploadConfigJson(name, resolved->json);
    if (!self)
        co_return;
    setBusy(false);
    if (const auto* refused = sftpFailureOf(uploaded)) {
        notice(setups::configFailureMessage(*refused,
                                            AppLocalizations::errorUploadingConfigurationToDevice),
               ui_kit::NoticeColor::red);
        co_return;
    }
    // Reads the names again first, so the new one is in the field's list before the load question
    // appears.
    co_await fetch();
    if (!self)
        co_return;
    notice(AppLocalizations::configurationUploaded(name), ui_kit::NoticeColor::green);
    // Goes through the normal load with its own confirmation. Declining there leaves the
    // configuration stored on the device but not loaded.
    co_await loadConfiguration(name);
}

} // namespace component_views
