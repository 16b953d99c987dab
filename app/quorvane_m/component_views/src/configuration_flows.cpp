// The section's device steps: load, new, save, save as and export, each a
// call of the device component's "Configuration" functions.

#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/component/device_components_bloc.h"
#include "quorvane_m/component_views/configuration_controls.h"
#include "quorvane_m/component_views/configuration_name_dialog.h"
#include "quorvane_m/component_views/configuration_section.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/config_device_retarget.h"
#include "quorvane_m/setups/setup_saver.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/question_card.h"

#include <QDebug>

namespace component_views {

namespace {

using shell::AppLocalizations;

// Reads std::current_exception(), so it has a failure to describe only when called from inside a
// catch block.
QString configurationFailureText()
{
    return QString::fromStdString(common::describeException(std::current_exception()));
}

} // namespace

// Resolves to true only when the operator picks the confirm button. The section is the parent of
// the question and can be destroyed while it is open, so callers hold a QPointer to themselves and
// test it before they look at the answer.
QCoro::Task<bool> ConfigurationSection::confirm(QString title, QString message,
                                                QString confirmLabel)
{
    co_return co_await ui_kit::askQuestion(this, std::move(title), std::move(message),
                                           AppLocalizations::cancelCaps, std::move(confirmLabel),
                                           QStringLiteral("configurationQuestion"));
}

// Common frame for load, new, save and save as. True means the device accepted the action, the
// section still exists and fetch() has ended. False covers a refusal, an exception and a section
// that has gone; the first two have already shown their notice, so callers just stop. fetch()
// handles its own read errors, so true does not promise that the names were read again.
QCoro::Task<bool> ConfigurationSection::runMutation(
    std::function<QCoro::Task<connection::PropertyWriteResult>()> action)
{
    // Taken before the first suspension. After each co_await the section may have been deleted,
    // and members may be touched only once this pointer has been tested.
    QPointer<ConfigurationSection> self(this);
    setBusy(true);
    try {
        const connection::PropertyWriteResult result = co_await action();
        if (!self)
            co_return false;
        // A refusal comes back as a value, while other failures arrive as exceptions. Both end in
        // the same red notice, but only the exception leaves a debug line.
        if (!std::holds_alternative<connection::PropertyWriteOk>(result)) {
            setBusy(false);
            notice(AppLocalizations::configurationActionFailed, ui_kit::NoticeColor::red);
            co_return false;
        }
        // Posted without waiting for its effect. Of the two refreshes, only the section's own
        // names are awaited before the flow goes on.
        m_deps.components.add(
            component::DeviceComponentsGetEvent{m_deps.components.currentDeviceId()});
        co_await fetch();
        if (!self)
            co_return false;
        // Cleared after fetch(), so the controls come back with the new names and not with those
        // from before the action.
        setBusy(false);
        co_return true;
    } catch (...) {
        qDebug().noquote() << QStringLiteral(
                                  "ConfigurationSection: configuration action failed: ") +
                                  configurationFailureText();
        // The exception can surface after the section is gone. The debug line is written either
        // way, the notice only while there is a section to show it.
        if (self) {
            setBusy(false);
            notice(AppLocalizations::configurationActionFailed, ui_kit::NoticeColor::red);
        }
        co_return false;
    }
}

// Confirm, adapt the stored file, load, then offer views. Adapting has to come before the load,
// because the device reads its stored file at that moment and a later rewrite would not reach what
// it loaded. The upload flow ends here as well, with the name it has just stored.
QCoro::Task<> ConfigurationSection::loadConfiguration(QString name)
{
    QPointer<ConfigurationSection> self(this);
    const bool yes = co_await confirm(AppLocalizations::loadConfigurationTitle,
                                      AppLocalizations::loadConfigurationMessage(name),
                                      AppLocalizations::loadCaps);
    if (!self || !yes)
        co_return;
    // False means the section is gone or the question about the device got no usable answer. A
    // file that could not be read still gives true, and the device loads it as stored.
    const bool goOn = co_await retargetStoredConfiguration(name);
    if (!self || !goOn)
        co_return;
    // The action gets its own copies of the path and name and a reference to the repository, so it
    // does not reach through the section. The repository has to outlive the call.
    const QString path = m_devicePath;
    auto& daq = m_deps.daq;
    std::function<QCoro::Task<connection::PropertyWriteResult>()> action = [&daq, path, name] {
        return daq.runProcedure(path, QStringLiteral("Configuration.Load"),
                                detail::configurationNameArgument(name));
    };
    const bool loaded = co_await runMutation(std::move(action));
    if (!self || !loaded)
        co_return;
    co_await loadSetupViews(name);
}

// Starts an empty configuration on the device and then, as a separate choice, clears the views.
// The second question comes only after the device has accepted, so a refusal by the device leaves
// the views alone.
QCoro::Task<> ConfigurationSection::createNew()
{
    QPointer<ConfigurationSection> self(this);
    const bool yes =
        co_await confirm(AppLocalizations::newConfigurationTitle,
                         AppLocalizations::newConfigurationMessage, AppLocalizations::createCaps);
    if (!self || !yes)
        co_return;
    const QString path = m_devicePath;
    auto& daq = m_deps.daq;
    std::function<QCoro::Task<connection::PropertyWriteResult>()> action = [&daq, path] {
        // This function takes no name, so the argument string stays empty; load and save pass the
        // name as a JSON string.
        return daq.runProcedure(path, QStringLiteral("Configuration.New"), QString());
    };
    const bool created = co_await runMutation(std::move(action));
    if (!self || !created)
        co_return;
    const bool clear =
        co_await setups::resolveClearViewsOnNewConfig(this, m_deps.views, m_deps.storage);
    // Answering no keeps the views although the new configuration is already in place.
    // clearAllViews is an optional callback, and calling an unset std::function would throw.
    if (!self || !clear || !m_deps.clearAllViews)
        co_return;
    co_await m_deps.clearAllViews();
}

// Stores under the name that is already running, so without one there is nothing to do. The main
// button goes to saveAs() in that case, but the menu's save entry calls this directly and relies
// on the check.
QCoro::Task<> ConfigurationSection::save()
{
    if (!m_running)
        co_return;
    QPointer<ConfigurationSection> self(this);
    // Copied before the question opens: a refresh may replace m_running in the meantime, and the
    // name saved must be the one the operator confirmed.
    const QString name = *m_running;
    const bool yes = co_await confirm(AppLocalizations::saveConfigurationTitle,
                                      AppLocalizations::saveConfigurationMessage(name),
                                      AppLocalizations::saveCaps);
    if (!self || !yes)
        co_return;
    const QString path = m_devicePath;
    auto& daq = m_deps.daq;
    std::function<QCoro::Task<connection::PropertyWriteResult>()> action = [&daq, path, name] {
        return daq.runProcedure(path, QStringLiteral("Configuration.Save"),
                                detail::configurationNameArgument(name));
    };
    co_await runMutation(std::move(action));
}

// Looks the name up in the list held since the last successful read, with an exact, case-sensitive
// match. With "Line1" stored, "line1" counts as free and raises no question.
QCoro::Task<bool> ConfigurationSection::mayOverwrite(QString name)
{
    if (!m_names.contains(name))
        co_return true;
    co_return co_await confirm(AppLocalizations::overwriteConfigurationTitle,
                               AppLocalizations::overwriteConfigurationMessage(name),
                               AppLocalizations::overwriteCaps);
}

// Calls the same device function as save(); the difference is that the name comes from the dialog
// and is checked against the known names first.
QCoro::Task<> ConfigurationSection::saveAs()
{
    QPointer<ConfigurationSection> self(this);
    const auto name = co_await askConfigurationName(this);
    if (!self || !name)
        co_return;
    const bool yes = co_await mayOverwrite(*name);
    if (!self || !yes)
        co_return;
    const QString path = m_devicePath;
    auto& daq = m_deps.daq;
    std::function<QCoro::Task<connection::PropertyWriteResult>()> action = [&daq, path,
                                                                            name = *name] {
        return daq.runProcedure(path, QStringLiteral("Configuration.Save"),
                                detail::configurationNameArgument(name));
    };
    co_await runMutation(std::move(action));
}

// Fetches the configuration from the device as text and writes it to a file the operator chooses.
// Nothing changes on the device, so this bypasses runMutation() and reads no names again
// afterwards.
QCoro::Task<> ConfigurationSection::saveToFile()
{
    QPointer<ConfigurationSection> self(this);
    const QString stem = detail::exportStem(m_running, m_devicePath);
    try {
        setBusy(true);
        const QString noArguments;
        const auto reply = co_await m_deps.daq.runFunction(
            m_devicePath, QStringLiteral("Configuration.Retrieve"), noArguments);
        if (!self)
            co_return;
        setBusy(false);
        // A refused call and a reply that is not a string both become empty text here, so the
        // single emptiness check below covers them together with an empty configuration.
        const auto* ok = std::get_if<connection::PropertyWriteOk>(&reply);
        const QString text = setups::unwrapConfigJsonText(
            ok && ok->value.typeId() == QMetaType::QString ? ok->value.toString() : QString());
        if (text.isEmpty()) {
            notice(AppLocalizations::errorExportingConfigurationToFile, ui_kit::NoticeColor::red);
            co_return;
        }
        const QString untitled;
        const platform::SaveFileResult written = co_await m_deps.files.saveFile(
            this, untitled, stem + QStringLiteral(".json"), text.toUtf8());
        if (!self || !written.failed())
            co_return;
        // Thrown so that a failed write shares the debug line and notice of the catch below.
        // Outcomes that are not failed() have already ended quietly.
        throw std::runtime_error(written.error.toStdString());
    } catch (...) {
        qDebug().noquote() << QStringLiteral(
                                  "ConfigurationSection: exporting configuration failed: ") +
                                  configurationFailureText();
        if (self) {
            // Needed when runFunction throws, as the busy state is still on then. After a failed
            // write it is already off and this changes nothing.
            setBusy(false);
            notice(AppLocalizations::errorExportingConfigurationToFile, ui_kit::NoticeColor::red);
        }
    }
}

} // namespace component_views
