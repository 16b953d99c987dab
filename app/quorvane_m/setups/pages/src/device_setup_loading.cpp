// Putting a setup onto the device: loading one of the device's own setups,
// uploading an archive file, and the steps both share with the local half
// (retargeting, storing the archive and its configuration, the Load, the
// views question), and loading the views of a device setup.

#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/config_device_retarget.h"
#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_parse_exception.h"
#include "quorvane_m/setups/qms_views_loader.h"
#include "quorvane_m/setups/setup_question.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace setups {

namespace {

using shell::AppLocalizations;

QString quotedName(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString describe(const std::exception_ptr& error)
{
    return QString::fromStdString(common::describeException(error));
}

// The operator's text of the QmsParseException a failure carries as its cause.
std::optional<QString> parseMessageOf(const SftpFailure& failure)
{
    const auto* general = std::get_if<SftpGeneralException>(&failure.exception);
    if (!general || !general->cause)
        return std::nullopt;
    try {
        std::rethrow_exception(general->cause);
    } catch (const QmsParseException& parse) {
        return qmsParseMessage(parse);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> deviceSetupNameRefusal(const QString& name)
{
    std::optional<QString> refusal = setupNameError(name);
    if (!refusal && name.trimmed().isEmpty())
        refusal = shell::AppLocalizations::fileGivesNoSetupName;
    if (!refusal && name != name.trimmed())
        refusal = AppLocalizations::spacesAreNotAllowed;
    if (!refusal && !isSafeSetupName(name))
        refusal = AppLocalizations::nameCannotBeDot;
    return refusal;
}

QString DeviceSetupsPage::failureCause(const SftpFailure& failure) const
{
    if (const auto* general = std::get_if<SftpGeneralException>(&failure.exception))
        return general->message();
    return std::visit(
        [](const auto& kind) -> QString {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, SftpAuthException>)
                return QStringLiteral("SftpAuthException");
            else if constexpr (std::is_same_v<Kind, SftpNoSuchFileException>)
                return QStringLiteral("SftpNoSuchFileException");
            else if constexpr (std::is_same_v<Kind, SftpPermissionException>)
                return QStringLiteral("SftpPermissionException: ") + kind.path;
            else if constexpr (std::is_same_v<Kind, SftpSocketException>)
                return QStringLiteral("SftpSocketException");
            else if constexpr (std::is_same_v<Kind, SftpHostKeyChangedException>)
                return QStringLiteral("SftpHostKeyChangedException: ") + kind.host;
            else
                return kind.message();
        },
        failure.exception);
}

QString DeviceSetupsPage::qmsFailureText(const SftpFailure& failure, const QString& fallback) const
{
    return qmsFailureMessage(failure, fallback);
}

QString DeviceSetupsPage::configFailureText(const SftpFailure& failure) const
{
    return configFailureMessage(failure.exception,
                                shell::AppLocalizations::setupConfigurationNotWritten);
}

std::optional<QString> DeviceSetupsPage::parseFailureText(const SftpFailure& failure) const
{
    return parseMessageOf(failure);
}

QCoro::Task<std::pair<bool, bool>> DeviceSetupsPage::retargetDeviceConfig(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    if (m_inputs.device.deviceSerialNumber.value_or(QString()).isEmpty() ||
        !seedSftpCredentials(false))
        co_return std::pair{false, true};
    const auto downloaded = co_await m_deps.qms.downloadConfigJson(name);
    if (!self)
        co_return std::pair{false, false};
    const auto* text = std::get_if<SftpSuccess<QString>>(&downloaded);
    if (!text) {
        qDebug().noquote() << QStringLiteral("DeviceSetupsPage: configuration file of %1 not "
                                             "read, loading it unchecked: %2")
                                  .arg(quotedName(name),
                                       failureCause(std::get<SftpFailure>(downloaded)));
        co_return std::pair{false, true};
    }
    const auto resolved = co_await resolveConfigForDevice(this, unwrapConfigJsonText(text->value),
                                                          m_inputs.device, m_deps.subdevices, true);
    if (!self || !resolved)
        co_return std::pair{false, false};
    if (resolved->changed) {
        const auto uploaded = co_await m_deps.qms.uploadConfigJson(name, resolved->json);
        if (!self)
            co_return std::pair{false, false};
        if (const auto* refused = std::get_if<SftpFailure>(&uploaded)) {
            qDebug().noquote() << "DeviceSetupsPage: adapted configuration not written: " +
                                      failureCause(*refused);
            notice(shell::AppLocalizations::adaptedConfigurationNotWritten,
                   ui_kit::NoticeColor::orange);
        } else {
            showConfigRetargetedSnackBar(this, resolved->fromSerial.value_or(QString()));
        }
    }
    co_return std::pair{resolved->modelConfirmed, true};
}

QCoro::Task<> DeviceSetupsPage::storeRepointedQms(QString name, QByteArray bytes)
{
    QPointer<DeviceSetupsPage> self(this);
    const auto uploaded = co_await m_deps.qms.uploadQmsFile(name, std::move(bytes));
    if (!self)
        co_return;
    if (const auto* refused = std::get_if<SftpFailure>(&uploaded)) {
        qDebug().noquote() << "DeviceSetupsPage: could not write the adapted " +
                                  quotedName(name + QStringLiteral(".qms")) + ": " +
                                  failureCause(*refused);
        notice(shell::AppLocalizations::adaptedArchiveNotStored, ui_kit::NoticeColor::orange);
    }
}

QCoro::Task<> DeviceSetupsPage::loadSetup(QString name, bool hasArchive, bool sftpEnabled)
{
    QPointer<DeviceSetupsPage> self(this);
    const bool load = co_await askSetupQuestion(
        this, shell::AppLocalizations::loadSetup, shell::AppLocalizations::loadSetupMessage(name),
        AppLocalizations::cancelCaps, shell::AppLocalizations::loadCaps);
    if (!self || !load)
        co_return;
    beginBusyRun();
    std::exception_ptr failure;
    try {
        bool modelConfirmed = false;
        if (sftpEnabled && m_state.sftpConnected) {
            const auto [confirmed, proceed] = co_await retargetDeviceConfig(name);
            if (!self)
                co_return;
            if (!proceed) {
                endBusy();
                co_return;
            }
            modelConfirmed = confirmed;
        }
        m_deps.qms.forgetConfigurationDeleted(name);
        const auto loaded =
            co_await m_deps.daq.runProcedure(functionPath(), QStringLiteral("Configuration.Load"),
                                             quotedConfigurationArgument(name));
        if (!self)
            co_return;
        if (const auto* refused = std::get_if<connection::PropertyWriteFailed>(&loaded)) {
            qDebug().noquote() << "DeviceSetupsPage: Configuration.Load failed: " +
                                      refused->message;
            changeState([](auto& state) { state.loading = false; });
            notice(AppLocalizations::setupDeviceLoadFailed(name), ui_kit::NoticeColor::red);
            co_return;
        }
        reloadDeviceStructure();
        if (hasArchive && m_state.sftpConnected) {
            auto downloaded = co_await m_deps.qms.downloadQmsFile(name);
            if (!self)
                co_return;
            if (auto* bytes = std::get_if<SftpSuccess<QByteArray>>(&downloaded)) {
                OfferViewsOptions options;
                options.retarget = {modelConfirmed, true};
                const bool storeBack = !readOnlyDevice() && !m_state.readOnlySetups.contains(name);
                co_await offerDeviceViews(name, std::move(bytes->value), std::move(options),
                                          storeBack);
                if (!self)
                    co_return;
            } else {
                const auto& refused = std::get<SftpFailure>(downloaded);
                notice(parseFailureText(refused).value_or(
                           shell::AppLocalizations::failedToLoadSetupFileFor(name)),
                       ui_kit::NoticeColor::red);
            }
        }
        m_state.activeConfiguration = name;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failedWrite(self, failure, QStringLiteral("Load setup"),
                    &shell::AppLocalizations::failedToLoadSetupWith))
        co_return;
    co_await loadAll(sftpEnabled);
}

QCoro::Task<> DeviceSetupsPage::offerDeviceViews(QString name, QByteArray bytes,
                                                 OfferViewsOptions options, bool storeBack)
{
    QPointer<DeviceSetupsPage> self(this);
    if (storeBack) {
        options.storeRepointed = [self, name](QByteArray adapted) -> QCoro::Task<> {
            if (self)
                co_await self->storeRepointedQms(name, std::move(adapted));
        };
    }
    QPointer<QWidget> screen(this);
    QmsRetargetStep retarget = retargetQmsWithPrompts(this, m_inputs.device, m_deps.subdevices);
    std::optional<QString> parseText;
    try {
        co_await offerViewsFromQms(screen, std::move(bytes), name, m_deps.views, m_deps.viewRebuild,
                                   std::move(retarget), std::move(options));
    } catch (const QmsParseException& parse) {
        parseText = qmsParseMessage(parse);
    }
    if (!self)
        co_return;
    if (parseText)
        notice(*parseText, ui_kit::NoticeColor::red);
}

QCoro::Task<std::optional<QmsRepointed>> DeviceSetupsPage::retargetQms(QByteArray bytes,
                                                                       QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    auto result = co_await resolveQmsForDevice(this, m_inputs.device, std::move(bytes),
                                               m_deps.subdevices, false, true);
    QString outcome = QStringLiteral("left as it was");
    if (!result)
        outcome = QStringLiteral("cancelled at the other-device prompt");
    else if (result->changed)
        outcome = QStringLiteral("repointed from ") + result->fromSerial.value_or(QString());
    qDebug().noquote() << "DeviceSetupsPage: retarget " + quotedName(name) + " — " + outcome;
    if (!self)
        co_return std::nullopt;
    co_return result;
}

QCoro::Task<bool> DeviceSetupsPage::applySetupToDevice(QString name, QmsRepointed result,
                                                       QuorvaneMSetup setup)
{
    QPointer<DeviceSetupsPage> self(this);
    // Nothing goes onto the device under a name it cannot load.
    if (const auto refusal = deviceSetupNameRefusal(name)) {
        endBusy();
        notice(AppLocalizations::cannotApplySetup(name, *refusal), ui_kit::NoticeColor::red);
        co_return false;
    }
    if (!seedSftpCredentials(false)) {
        endBusy();
        showNoIpAddressSnackBar();
        co_return false;
    }
    // The archive first, then its configuration file, then the Load.
    const auto stored = co_await m_deps.qms.uploadQmsFile(name, result.bytes);
    if (!self)
        co_return false;
    const auto* storeFailure = std::get_if<SftpFailure>(&stored);
    qDebug().noquote() << "DeviceSetupsPage: apply " + quotedName(name) + " — .qms upload " +
                              (storeFailure ? "failed: " + failureCause(*storeFailure)
                                            : QStringLiteral("ok"));
    if (storeFailure) {
        notice(qmsFailureText(*storeFailure, shell::AppLocalizations::failedToUploadQmsFile),
               ui_kit::NoticeColor::red);
        co_return true;
    }
    const QString text = unwrapConfigJsonText(setup.configJson);
    if (text.trimmed().isEmpty()) {
        notice(AppLocalizations::setupContainsNoConfigurationData, ui_kit::NoticeColor::orange);
        co_return true;
    }
    const auto written = co_await m_deps.qms.uploadConfigJson(name, text);
    if (!self)
        co_return false;
    const auto* writeFailure = std::get_if<SftpFailure>(&written);
    qDebug().noquote() << "DeviceSetupsPage: apply " + quotedName(name) + " — <name>.json upload " +
                              (writeFailure ? "failed: " + failureCause(*writeFailure)
                                            : QStringLiteral("ok"));
    if (writeFailure) {
        notice(configFailureText(*writeFailure), ui_kit::NoticeColor::red);
        co_return true;
    }
    const QString path = functionPath();
    const auto loaded = co_await m_deps.daq.runProcedure(path, QStringLiteral("Configuration.Load"),
                                                         quotedConfigurationArgument(name));
    if (!self)
        co_return false;
    if (const auto* refused = std::get_if<connection::PropertyWriteFailed>(&loaded)) {
        qDebug().noquote() << "DeviceSetupsPage: Configuration.Load failed: " + refused->message;
        notice(shell::AppLocalizations::deviceRejectedTheSetupConfiguration,
               ui_kit::NoticeColor::red);
        co_return true;
    }
    qDebug().noquote() << "DeviceSetupsPage: apply " + quotedName(name) +
                              " — Configuration.Load ok on " + quotedName(path);
    reloadDeviceStructure();
    notice(AppLocalizations::setupApplied(name), ui_kit::NoticeColor::green);
    if (result.changed)
        showConfigRetargetedSnackBar(this, result.fromSerial.value_or(QString()));
    co_return true;
}

QCoro::Task<bool> DeviceSetupsPage::promptLoadViews(ParsedQmsSetup setup)
{
    co_return co_await promptReplaceViews(this, std::move(setup.setup.views),
                                          std::move(setup.pictures), m_deps.views);
}

QCoro::Task<> DeviceSetupsPage::uploadQms(bool sftpEnabled)
{
    if (!sftpEnabled)
        co_return;
    // It ends in a Load: refused as a tap is, before anything is picked or written.
    if (const auto reason = loadBlockedReason()) {
        notice(*reason, ui_kit::NoticeColor::orange);
        co_return;
    }
    QPointer<DeviceSetupsPage> self(this);
    const auto picked = co_await m_deps.fileDialogs.pickFile(this, platform::FileKind::any);
    if (!self || !picked || picked->isEmpty())
        co_return;
    const QString fileName = QFileInfo(*picked).fileName();
    const QString name = setupNameFromFileName(fileName);
    if (const auto refusal = deviceSetupNameRefusal(name)) {
        notice(shell::AppLocalizations::cannotUploadFile(fileName, *refusal),
               ui_kit::NoticeColor::red);
        co_return;
    }
    beginBusyRun(shell::AppLocalizations::uploadingFile(fileName));
    std::exception_ptr failure;
    std::optional<QString> parseText;
    try {
        // Never more than an archive may hold: a larger file is no setup archive.
        const auto read = readCappedFile(*picked, QmsLimits{}.maxTotalBytes);
        const auto invalid = read ? validateQmsBytes(*read)
                                  : std::optional<QString>(AppLocalizations::invalidQmsArchive);
        if (invalid) {
            changeState([](auto& state) { state.loading = false; });
            notice(*invalid, ui_kit::NoticeColor::red);
            co_return;
        }
        const auto repointed = co_await retargetQms(*read, name);
        if (!self)
            co_return;
        if (!repointed) {
            endBusy();
            co_return;
        }
        auto parsed = parseQmsBytes(repointed->bytes, name, m_deps.viewRebuild);
        m_deps.qms.forgetConfigurationDeleted(name);
        const bool carryOn = co_await applySetupToDevice(name, *repointed, parsed.setup);
        if (!self || !carryOn)
            co_return;
        co_await promptLoadViews(std::move(parsed));
        if (!self)
            co_return;
    } catch (const QmsParseException& parse) {
        failure = std::current_exception();
        parseText = qmsParseMessage(parse);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qDebug().noquote() << "DeviceSetupsPage: Upload QMS failed: " + describe(failure);
        if (self) {
            changeState([](auto& state) { state.loading = false; });
            notice(parseText ? *parseText
                             : shell::AppLocalizations::failedToUploadWith(describe(failure)),
                   ui_kit::NoticeColor::red);
        }
        co_return;
    }
    co_await loadAll(sftpEnabled);
}

QCoro::Task<> DeviceSetupsPage::loadViewsFromQms(QString name)
{
    QPointer<DeviceSetupsPage> self(this);
    beginBusyRun(shell::AppLocalizations::loadingViewsFrom(name));
    std::exception_ptr failure;
    try {
        auto downloaded = co_await m_deps.qms.downloadQmsFile(name);
        if (!self)
            co_return;
        if (auto* bytes = std::get_if<SftpSuccess<QByteArray>>(&downloaded)) {
            OfferViewsOptions options;
            const bool storeBack =
                !viewOnlyClient() && !readOnlyDevice() && !m_state.readOnlySetups.contains(name);
            co_await offerDeviceViews(name, std::move(bytes->value), std::move(options), storeBack);
            if (!self)
                co_return;
        } else {
            notice(parseFailureText(std::get<SftpFailure>(downloaded))
                       .value_or(shell::AppLocalizations::failedToLoadViewsFrom(name)),
                   ui_kit::NoticeColor::red);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qDebug().noquote() << "DeviceSetupsPage: Load views from QMS failed: " + describe(failure);
        if (self)
            notice(shell::AppLocalizations::failedToLoadViewsWith(describe(failure)),
                   ui_kit::NoticeColor::red);
    }
    if (!self)
        co_return;
    endBusy();
}

} // namespace setups
