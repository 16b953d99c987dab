/*
 * Adapts a configuration, a QMS file or a set of views to the device it is meant for, asking the
 * user when the data came from a different one. The three resolvers follow one path: build the
 * destination's identity, run the matching retarget function, ask on a mismatch, and after a yes
 * run the function again with the mismatch allowed. An empty optional tells the caller to stop,
 * while a filled one carries either the adapted data or the input unchanged. The screen is held in
 * a QPointer because it can be destroyed while a coroutine waits, so it is tested again after the
 * waits.
 */
#include "quorvane_m/setups/config_retarget_dialog.h"

#include "quorvane_m/setups/qms_device_retarget.h"
#include "quorvane_m/setups/setup_question.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QDebug>

namespace setups {

namespace {

using shell::AppLocalizations;

const QString kUnknownDevice = QStringLiteral("an unknown device");

// Falls back from the display name to the manufacturer and then to the placeholder, so the
// messages built from it have a device to name.
QString labelOf(const ConfigDeviceIdentity& identity)
{
    if (const auto name = identity.displayName())
        return *name;
    return identity.manufacturer.value_or(kUnknownDevice);
}

QString modulesSummary(const ConfigDeviceIdentity& identity)
{
    // An absent list and an empty one read the same here, so modules that could not be listed are
    // also shown as "no modules".
    if (!identity.subdevices || identity.subdevices->empty())
        return QStringLiteral("no modules");
    QStringList parts;
    for (const auto& subdevice : *identity.subdevices)
        parts << subdevice.toString();
    return parts.join(QStringLiteral(", "));
}

// The two identities are references into the caller's frame. The resolvers keep them valid by
// awaiting the answer before they overwrite the result that holds the mismatch.
QCoro::Task<bool> confirmOtherDevice(QPointer<QWidget> screen,
                                     const ConfigDeviceIdentity& destination,
                                     DeviceMismatchKind kind, const ConfigDeviceIdentity& source,
                                     bool views)
{
    const QString sourceLabel = labelOf(source);
    QString message;
    // A module mismatch is explained by listing the modules on both sides, whatever kind of data
    // is loaded. The other kinds name the source's label and serial number and the destination's
    // label.
    if (kind == DeviceMismatchKind::subdevices)
        message = AppLocalizations::configurationOtherModulesMessage(
            sourceLabel, modulesSummary(source), modulesSummary(destination));
    else if (views)
        message = AppLocalizations::viewsOtherModelMessage(
            sourceLabel, source.serialNumber.value_or(kUnknownDevice), labelOf(destination));
    else
        message = AppLocalizations::configurationOtherModelMessage(
            sourceLabel, source.serialNumber.value_or(kUnknownDevice), labelOf(destination));
    auto asking =
        askSetupQuestion(std::move(screen), QStringLiteral("Different Device"), message,
                         AppLocalizations::cancel.toUpper(), QStringLiteral("LOAD ANYWAY"));
    co_return co_await std::move(asking);
}

void reportRetargetFailure(QWidget* screen, ConfigRetargetFailure failure)
{
    qDebug().noquote() << "resolveForDevice: retarget failed (" + toString(failure) + ")";
    if (screen)
        ui_kit::NoticeHost::of(screen)->show(
            QStringLiteral("Could not adapt this configuration to the device \u2014 some inputs "
                           "may not connect"),
            ui_kit::NoticeColor::orange);
}

QCoro::Task<ConfigDeviceIdentity> destinationIdentity(const connection::OpenDAQDevice& device,
                                                      const SubdeviceLister& lister)
{
    std::optional<std::vector<QmsSubdevice>> subdevices;
    // An empty lister is allowed and leaves the list absent, which gives the same identity as the
    // lister from noSubdeviceListing().
    if (lister) {
        auto listing = lister(device);
        subdevices = co_await std::move(listing);
    }
    co_return ConfigDeviceIdentity::fromDevice(device, subdeviceIdentities(subdevices));
}

} // namespace

// Stands in where modules cannot or need not be listed. It answers with an absent list, not an
// empty one, so the modules count as unknown.
SubdeviceLister noSubdeviceListing()
{
    return [](const connection::OpenDAQDevice&)
               -> QCoro::Task<std::optional<std::vector<QmsSubdevice>>> {
        co_return std::nullopt;
    };
}

// The serial is the one the configuration came from, not that of the device it was adapted to. A
// null screen makes the call do nothing.
void showConfigRetargetedSnackBar(QWidget* screen, const QString& serial)
{
    if (screen)
        ui_kit::NoticeHost::of(screen)->show(AppLocalizations::configurationRetargeted(serial),
                                             ui_kit::NoticeColor::green);
}

QCoro::Task<std::optional<ConfigForDevice>>
resolveConfigForDevice(QPointer<QWidget> screen, QString json,
                       std::optional<connection::OpenDAQDevice> device, SubdeviceLister subdevices,
                       bool silentOnApplied)
{
    // Without a device there is nothing to compare with, so the text goes back unchanged and the
    // last field, the confirmation of the model, is false.
    if (!device)
        co_return ConfigForDevice{false, std::nullopt, json, false};
    const auto destination = co_await destinationIdentity(*device, subdevices);
    // Listing the modules may have outlived the screen. The original text is returned instead of
    // an empty optional, which would read as a refusal.
    if (!screen)
        co_return ConfigForDevice{false, std::nullopt, json, false};
    auto result = retargetConfigToDevice(json, destination);
    if (const auto* mismatch = std::get_if<ConfigRetargetMismatch>(&result)) {
        auto asking =
            confirmOtherDevice(screen, destination, mismatch->kind, mismatch->source, false);
        // A yes does not count once the screen is gone; both cases end as a refusal.
        if (!co_await std::move(asking) || !screen)
            co_return std::nullopt;
        // The second run starts again from the original text. Assigning the result destroys the
        // mismatch found above, so that pointer must not be used after this line.
        result = retargetConfigToDevice(json, destination, true);
    }
    // Turned off where no comparison of the devices was possible: the text could not be parsed, or
    // one side has no serial number. A configuration without a serial, for example, ends as not
    // needed with noSerialInConfig, so its text is returned unchanged with false.
    bool modelConfirmed = true;
    if (const auto* failed = std::get_if<ConfigRetargetFailed>(&result))
        modelConfirmed = failed->failure != ConfigRetargetFailure::unparseable;
    if (const auto* skipped = std::get_if<ConfigRetargetNotNeeded>(&result))
        modelConfirmed = skipped->skip != ConfigRetargetSkip::noSerialInConfig &&
                         skipped->skip != ConfigRetargetSkip::noDestinationSerial;
    const auto* applied = std::get_if<ConfigRetargetApplied>(&result);
    if (applied) {
        // The silent option suppresses the success notice alone; a failure is still reported
        // below.
        if (screen && !silentOnApplied)
            showConfigRetargetedSnackBar(screen, applied->fromSerial);
        co_return ConfigForDevice{true, applied->fromSerial, applied->text, modelConfirmed};
    }
    if (const auto* failed = std::get_if<ConfigRetargetFailed>(&result); failed && screen)
        reportRetargetFailure(screen, failed->failure);
    // A failed retarget and an unneeded one both end here with the original text, so the caller
    // can still go on with it.
    co_return ConfigForDevice{false, std::nullopt, json, modelConfirmed};
}

QCoro::Task<std::optional<QmsRepointed>>
resolveQmsForDevice(QPointer<QWidget> screen, std::optional<connection::OpenDAQDevice> device,
                    QByteArray bytes, SubdeviceLister subdevices, bool modelMismatchConfirmed,
                    bool silentOnApplied)
{
    if (!device)
        co_return QmsRepointed{bytes, false, std::nullopt, std::nullopt};
    const auto destination = co_await destinationIdentity(*device, subdevices);
    if (!screen)
        co_return QmsRepointed{bytes, false, std::nullopt, std::nullopt};
    // Unlike the configuration path, the first run already takes the caller's flag, so a consent
    // given earlier can be handed in.
    auto result = retargetQmsToDevice(bytes, destination, modelMismatchConfirmed);
    if (const auto* mismatch = std::get_if<QmsRetargetMismatch>(&result)) {
        auto asking =
            confirmOtherDevice(screen, destination, mismatch->kind, mismatch->source, false);
        if (!co_await std::move(asking) || !screen)
            co_return std::nullopt;
        result = retargetQmsToDevice(bytes, destination, true);
    }
    if (const auto* applied = std::get_if<QmsRetargetApplied>(&result)) {
        if (screen && !silentOnApplied)
            showConfigRetargetedSnackBar(screen, applied->fromSerial);
        co_return QmsRepointed{applied->bytes, true, applied->fromSerial, applied->viewsJson};
    }
    if (const auto* failed = std::get_if<QmsRetargetFailed>(&result); failed && screen)
        reportRetargetFailure(screen, failed->failure);
    // The bytes stay as they were, but the views are still taken from the result, so the caller
    // gets them even when nothing was adapted.
    co_return QmsRepointed{bytes, false, std::nullopt, retargetResultViews(result)};
}

QCoro::Task<std::optional<ViewsForDevice>>
resolveViewsForDevice(QPointer<QWidget> screen, std::optional<connection::OpenDAQDevice> device,
                      QString views)
{
    if (!device)
        co_return ViewsForDevice{false, std::nullopt, views};
    // No lister is involved here, so the identity is built without a module list and nothing is
    // awaited before the question.
    const auto destination = ConfigDeviceIdentity::fromDevice(*device);
    auto result = retargetViewsToDevice(views, destination);
    if (const auto* mismatch = std::get_if<ConfigRetargetMismatch>(&result)) {
        auto asking =
            confirmOtherDevice(screen, destination, mismatch->kind, mismatch->source, true);
        if (!co_await std::move(asking) || !screen)
            co_return std::nullopt;
        result = retargetViewsToDevice(views, destination, true);
    }
    if (const auto* applied = std::get_if<ConfigRetargetApplied>(&result)) {
        // This needs no test of the screen, since the notice function does its own. There is no
        // silent option for views.
        showConfigRetargetedSnackBar(screen, applied->fromSerial);
        co_return ViewsForDevice{true, applied->fromSerial, applied->text};
    }
    if (const auto* failed = std::get_if<ConfigRetargetFailed>(&result); failed && screen)
        reportRetargetFailure(screen, failed->failure);
    co_return ViewsForDevice{false, std::nullopt, views};
}

QmsRetargetStep retargetQmsWithPrompts(QPointer<QWidget> screen,
                                       std::optional<connection::OpenDAQDevice> device,
                                       SubdeviceLister subdevices)
{
    // The step owns copies of the screen pointer, device and lister and can be run for several
    // files. They are copied into the call's parameters before the lambda first waits, which
    // matters because a coroutine lambda does not keep its captures alive.
    return [screen, device = std::move(device), subdevices = std::move(subdevices)](
               QByteArray bytes,
               QmsRetargetOptions options) -> QCoro::Task<std::optional<QmsRepointed>> {
        auto resolving = resolveQmsForDevice(screen, device, std::move(bytes), subdevices,
                                             options.modelConfirmed, options.silentOnApplied);
        co_return co_await std::move(resolving);
    };
}

} // namespace setups
