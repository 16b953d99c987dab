/*
 * Turns an edit, a number write or a run request from a general-property instrument into calls on
 * the device, and reports refusals as notices on the screen it came from. The factories near the
 * end wrap binding, arguments and dependencies into callbacks; an edit first reads the component
 * and then chooses a toggle, a run or an editor dialog, while a number goes straight to the
 * property. Edits of callable properties and explicit run requests meet in one routine that
 * gathers arguments, calls the device and presents the answer. Screens and notice hosts are held
 * as guarded pointers, because either can disappear while a coroutine waits.
 */
#include "quorvane_m/widget_settings/general_property_callbacks.h"

#include "property_editor_dialog.h"
#include "quorvane_m/component/device_components_bloc.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/property_editing/callable_arguments.h"
#include "quorvane_m/property_editing/callable_result.h"
#include "quorvane_m/property_editing/display_routines.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/text_helpers.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QDebug>
#include <QPointer>
#include <utility>

namespace widget_settings {

namespace {

using instruments::PropertyBindingKind;
using Texts = shell::AppLocalizations;

QString callbackText(const std::string& text)
{
    return QString::fromStdString(text);
}

QString errorText(const std::exception_ptr& error)
{
    return callbackText(common::describeException(error));
}

// The global id without its first two "/"-separated segments.
QString componentPathOf(const instruments::PropertyBinding& binding)
{
    // In "/root/Dev/A1" the leading slash makes an empty first segment, so the cut leaves
    // "Dev/A1"; an id with fewer than three segments gives an empty path. Writes and runs take
    // this short path, while reads of a component or of callable arguments take the full global
    // id.
    return callbackText(binding.componentGlobalId).section(QLatin1Char('/'), 2);
}

void notify(const QPointer<ui_kit::NoticeHost>& notices, const QString& text,
            ui_kit::NoticeColor color = ui_kit::NoticeColor::red)
{
    // The guarded pointer is null when there was no screen or the host has been destroyed since;
    // the message is then dropped.
    if (notices)
        notices->show(text, color);
}

QPointer<ui_kit::NoticeHost> noticesOf(QWidget* screen)
{
    // Callers look the host up before their first await, while the screen still exists, so a
    // refusal that arrives after the screen has closed can still be shown if the host is alive.
    return screen ? QPointer<ui_kit::NoticeHost>(ui_kit::NoticeHost::of(screen)) : nullptr;
}

// An Ok answer alone is not enough: its value must be a real boolean and true. An Ok carrying the
// text "true" counts as refused, because the type is compared before the value.
bool isAccepted(const connection::PropertyWriteResult& result)
{
    const auto* ok = std::get_if<connection::PropertyWriteOk>(&result);
    return ok && ok->value.typeId() == QMetaType::Bool && ok->value.toBool();
}

// What a property write is given: a text, number or boolean as itself, a
// typed value as its map, all as JSON text (a text becomes a JSON string).
QString writeForm(const common::Json& value)
{
    return callbackText(common::writeJson(value));
}

// An attribute takes the value's plain text.
QString attributeForm(const common::Json& value)
{
    return value.is_string() ? callbackText(value.get<std::string>())
                             : callbackText(common::jsonTextForm(value));
}

// Attributes and properties go through different calls: an attribute name is lower-cased ("Name"
// becomes "name") and the repository's own yes or no is returned, while a property path keeps its
// case and its answer goes through isAccepted.
QCoro::Task<bool> writeValue(instruments::PropertyBinding binding, common::Json value,
                             GeneralPropertyDeps deps)
{
    const QString path = componentPathOf(binding);
    if (binding.bindingKind == PropertyBindingKind::attribute)
        co_return co_await deps.repository.setAttribute(
            path, callbackText(binding.bindingPath).toLower(), attributeForm(value));
    co_return isAccepted(co_await deps.repository.setProperty(
        path, callbackText(binding.bindingPath), writeForm(value)));
}

// Holds by value what a run needs, so the coroutine depends on nothing in its caller's frame
// across its awaits.
struct RunRequest
{
    QPointer<QWidget> screen;
    instruments::PropertyBinding binding;
    bool isFunction = false;
    // Stored argument texts by name; they replace the dialog only when each argument of the
    // callable has one that parses.
    instruments::ProcedureArguments arguments;
    GeneralPropertyDeps deps;
    QPointer<ui_kit::NoticeHost> notices;
    // Matters for functions alone, and there only for a result that could be returned as plain
    // text; a result that needs a dialog is shown either way.
    bool showResultDialog = false;
};

// The first entry with the name wins. An absent entry gives nullopt, whereas a stored empty text
// is returned and left to the parser to judge.
std::optional<std::string> storedArgument(const instruments::ProcedureArguments& arguments,
                                          const QString& name)
{
    for (const auto& [key, text] : arguments)
        if (callbackText(key) == name)
            return text;
    return std::nullopt;
}

// Gives back a function's text result. Nullopt is no failure mark: it also stands for a procedure
// that ran, a cancelled dialog and a result that was shown in a dialog instead.
QCoro::Task<std::optional<std::string>> runCallableProperty(RunRequest request)
{
    const QString path = callbackText(request.binding.bindingPath);
    const QString displayName = detail::propertyDisplayName(request.binding.bindingPath);
    QPointer<component::DeviceComponentsBloc> structure;
    // Set only for calls that can change the device's configuration, so other runs cause no
    // reload. The guard is needed because the bloc may go away during the awaits below.
    if (connection::OpenDAQRepository::isConfigurationMutator(path))
        structure = request.deps.deviceComponents;

    bridge::CallableArgumentList argumentList;
    std::exception_ptr failure;
    try {
        argumentList = co_await request.deps.repository.getCallableArguments(
            callbackText(request.binding.componentGlobalId), path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qDebug().noquote() << "_runCallableProperty: could not read arguments for " + path + ": " +
                                  errorText(failure);
        notify(request.notices, Texts::deviceRejectedTheValue);
        co_return std::nullopt;
    }

    property_editing::CallableArgumentValues values;
    bool needDialog = false;
    for (const auto& argument : argumentList) {
        // One missing or unparsable argument sends the whole list to the dialog. With "a" stored
        // and "b" missing, the loop stops at "b" and the value already parsed for "a" is replaced
        // by the dialog's list. A callable without arguments skips the loop and runs at once.
        const auto stored = storedArgument(request.arguments, argument.name);
        const auto parsed =
            stored ? property_editing::parseCallableArgument(callbackText(*stored), argument.type)
                   : std::nullopt;
        if (!parsed) {
            needDialog = true;
            break;
        }
        values.push_back(*parsed);
    }
    if (needDialog) {
        if (!request.screen)
            co_return std::nullopt;
        // The stored texts are handed over as they are, including one that failed to parse, so
        // that the dialog can start from them.
        QMap<QString, QString> initial;
        for (const auto& [name, text] : request.arguments)
            initial.insert(callbackText(name), callbackText(text));
        auto entered = co_await property_editing::showCallableArgumentsDialog(
            request.screen, displayName, argumentList, initial);
        // The screen is checked again because it may have closed while the dialog was open;
        // nothing is run then, just as after a cancel.
        if (!entered || !request.screen)
            co_return std::nullopt;
        values = std::move(*entered);
    }

    const QString encoded = property_editing::encodeCallableArguments(values);
    const QString componentPath = componentPathOf(request.binding);
    const auto answer =
        request.isFunction
            ? co_await request.deps.repository.runFunction(componentPath, path, encoded)
            : co_await request.deps.repository.runProcedure(componentPath, path, encoded);
    // Here an Ok answer is enough, unlike in isAccepted, because its value carries the function's
    // result and not a yes or no.
    const auto* ok = std::get_if<connection::PropertyWriteOk>(&answer);
    if (!ok) {
        notify(request.notices, Texts::deviceRejectedTheValue);
        co_return std::nullopt;
    }
    // The reload is queued before the result is presented, so an open result dialog does not hold
    // it back. It is skipped when the bloc is gone or has no current device.
    if (structure && !structure->currentDeviceId().isEmpty())
        structure->add(component::DeviceComponentsGetEvent{structure->currentDeviceId()});
    if (!request.isFunction) {
        notify(request.notices, Texts::procedureExecutedSuccessfully, ui_kit::NoticeColor::green);
        co_return std::nullopt;
    }
    co_return co_await detail::presentFunctionResult(request.screen, displayName, ok->value,
                                                     request.showResultDialog);
}

// The attribute toggles of "Active" and "Visible".
QCoro::Task<> toggleAttribute(instruments::PropertyBinding binding, std::string displayed,
                              GeneralPropertyDeps deps, QPointer<ui_kit::NoticeHost> notices)
{
    // This is the fallback state if the device cannot be read: " True " counts as on, and other
    // text as off.
    bool on = callbackText(displayed).trimmed().toLower() == QLatin1String("true");
    std::exception_ptr failure;
    try {
        const auto node =
            co_await deps.repository.getComponent(callbackText(binding.componentGlobalId));
        // The caller passes "Active" or "Visible" and nothing else, so whatever is not "Active"
        // means the visible flag. The state read here replaces the displayed one, which may be out
        // of date and would then make the toggle write the state the device already has.
        on = binding.bindingPath == "Active" ? node.active : node.visible;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qDebug().noquote() << "createPropertyEditCallback: falling back to the displayed " +
                                  callbackText(displayed) + " for " +
                                  callbackText(binding.bindingPath) + ": " + errorText(failure);
    const bool accepted = co_await deps.repository.setAttribute(
        componentPathOf(binding), callbackText(binding.bindingPath).toLower(),
        on ? QStringLiteral("False") : QStringLiteral("True"));
    if (!accepted)
        notify(notices, Texts::deviceRejectedTheValue);
}

// Decides what an edit means. Toggles and runs finish inside their branches; what remains ends in
// an editor dialog whose write goes through writeValue.
QCoro::Task<> editValue(QPointer<QWidget> screen, instruments::PropertyBinding binding,
                        instruments::ProcedureArguments arguments, GeneralPropertyDeps deps,
                        std::string displayed)
{
    const QPointer<ui_kit::NoticeHost> notices = noticesOf(screen);
    const bool locked = deps.devices.areAnyDevicesLocked();
    const QString displayName = detail::propertyDisplayName(binding.bindingPath);
    std::optional<detail::EditorSpec> editor;

    if (binding.bindingKind == PropertyBindingKind::attribute) {
        // On a locked device attributes are refused without exception; the exemption for const
        // callables further down concerns properties.
        if (locked) {
            notify(notices, Texts::deviceIsLocked);
            co_return;
        }
        if (binding.bindingPath == "Active" || binding.bindingPath == "Visible") {
            co_await toggleAttribute(binding, displayed, deps, notices);
            co_return;
        }
        // Other attributes are edited as free text that starts from the displayed value, without a
        // read of the device.
        editor = detail::stringEditor(callbackText(displayed));
    } else {
        std::exception_ptr failure;
        detail::PropertyAction action;
        try {
            const auto node =
                co_await deps.repository.getComponent(callbackText(binding.componentGlobalId));
            const bridge::NodeProperty* property = property_editing::findNodePropertyByPath(
                node.properties, callbackText(binding.bindingPath));
            if (!property) {
                notify(notices, Texts::propertyIsNoLongerAvailable);
                co_return;
            }
            // A const callable may run on a locked device, which is why the property has to be
            // found before the lock can be judged.
            if (locked && !property_editing::isConstCallable(*property)) {
                notify(notices, Texts::deviceIsLocked);
                co_return;
            }
            // The property pointer leads into the node, which ends with this block, so the action
            // has to be built here.
            action = detail::actionFor(*property, callbackText(displayed));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            qDebug().noquote()
                << "createPropertyEditCallback: falling back to free-text edit for " +
                       callbackText(binding.bindingPath) + ": " + errorText(failure);
            // Without the node nobody can tell whether the property is a const callable, so a
            // locked device refuses the edit altogether.
            if (locked) {
                notify(notices, Texts::deviceIsLocked);
                co_return;
            }
            action = detail::stringEditor(callbackText(displayed));
        }
        if (const auto* run = std::get_if<detail::RunCallable>(&action)) {
            // The result dialog is requested because the returned text is dropped here and a short
            // result would otherwise not be seen.
            RunRequest request{screen, binding, run->isFunction, arguments, deps, notices, true};
            co_await runCallableProperty(std::move(request));
            co_return;
        }
        // The new value is the inverse as JSON text: a current true is written as false.
        if (const auto* toggle = std::get_if<detail::ToggleBool>(&action)) {
            const auto answer = co_await deps.repository.setProperty(
                componentPathOf(binding), callbackText(binding.bindingPath),
                writeForm(!toggle->current));
            if (!isAccepted(answer))
                notify(notices, Texts::deviceRejectedTheValue);
            co_return;
        }
        editor = std::get<detail::EditorSpec>(action);
    }

    // The screen may have closed while the component was being read, and a dialog needs it as
    // parent.
    if (!screen || !editor)
        co_return;
    // The captures live in the closure and not in the frame of the coroutine it starts, so whoever
    // calls it must keep the closure until that write has finished.
    std::function<QCoro::Task<>(common::Json)> write =
        [binding, deps, notices](common::Json value) -> QCoro::Task<> {
        if (!co_await writeValue(binding, std::move(value), deps))
            notify(notices, Texts::deviceRejectedTheValue);
    };
    co_await detail::openEditorDialog(screen, displayName, *editor, std::move(write));
}

// Stricter than an edit: with no readable property there is no fallback, because whether to call a
// function or a procedure depends on the type that was read.
QCoro::Task<std::optional<std::string>> runCallable(QPointer<QWidget> screen,
                                                    instruments::PropertyBinding binding,
                                                    instruments::ProcedureArguments arguments,
                                                    GeneralPropertyDeps deps, bool showResultDialog)
{
    if (binding.bindingKind == PropertyBindingKind::attribute)
        co_return std::nullopt;
    const QPointer<ui_kit::NoticeHost> notices = noticesOf(screen);
    const bool locked = deps.devices.areAnyDevicesLocked();
    // A copy, since the node that owns the property ends with the try block.
    std::optional<bridge::NodeProperty> property;
    std::exception_ptr failure;
    try {
        const auto node =
            co_await deps.repository.getComponent(callbackText(binding.componentGlobalId));
        if (const auto* found = property_editing::findNodePropertyByPath(
                node.properties, callbackText(binding.bindingPath)))
            property = *found;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qDebug().noquote() << "createCallableRunCallback: could not read " +
                                  callbackText(binding.bindingPath) + ": " + errorText(failure);
        notify(notices, Texts::deviceRejectedTheValue);
        co_return std::nullopt;
    }
    if (!property) {
        notify(notices, Texts::deviceRejectedTheValue);
        co_return std::nullopt;
    }
    // The type text picks the repository call later: "func" runs as a function, "proc" as a
    // procedure, and other types are refused.
    const bool isFunction = property->valueType == QLatin1String("func");
    if (!isFunction && property->valueType != QLatin1String("proc")) {
        notify(notices, Texts::deviceRejectedTheValue);
        co_return std::nullopt;
    }
    if (locked && !property_editing::isConstCallable(*property)) {
        notify(notices, Texts::deviceIsLocked);
        co_return std::nullopt;
    }
    if (!screen)
        co_return std::nullopt;
    RunRequest request{screen, binding, isFunction, arguments, deps, notices, showResultDialog};
    co_return co_await runCallableProperty(std::move(request));
}

} // namespace

namespace detail {

// Returns the text when the result fits in one, after the optional dialog has finished; otherwise
// shows the dialog and returns nullopt. Without a screen the dialogs are skipped, but a plain text
// is still returned.
QCoro::Task<std::optional<std::string>> presentFunctionResult(QPointer<QWidget> screen,
                                                              QString displayName, QVariant raw,
                                                              bool showResultDialog)
{
    const auto result = property_editing::parseCallableResult(raw);
    if (!result.needsDialog()) {
        if (showResultDialog && screen)
            co_await property_editing::showCallableResultDialog(screen, displayName, result);
        co_return result.text.toStdString();
    }
    if (screen)
        co_await property_editing::showCallableResultDialog(screen, displayName, result);
    co_return std::nullopt;
}

// Serves properties that are edited in a dialog. If the action is a toggle or a run, it ends
// without a notice and `write` is not called.
QCoro::Task<> openPropertyEditorDialog(QPointer<QWidget> screen, bridge::NodeProperty property,
                                       QString shownText,
                                       std::function<QCoro::Task<>(common::Json)> write)
{
    const auto action = actionFor(property, shownText);
    const auto* editor = std::get_if<EditorSpec>(&action);
    if (!editor)
        co_return;
    co_await openEditorDialog(screen, propertyDisplayName(property.name.toStdString()), *editor,
                              std::move(write));
}

// Uses the last dot-separated part: "Filter.CutOff" is reduced to "CutOff" before the case
// conversion, and a path without a dot is taken whole.
QString propertyDisplayName(const std::string& bindingPath)
{
    return shell::convertPascalCase(callbackText(bindingPath).section(QLatin1Char('.'), -1));
}

} // namespace detail

// The callback owns its copies, and each call copies them again into the coroutine, so an edit in
// progress survives the destruction of the callback.
PropertyEditCallback createPropertyEditCallback(instruments::PropertyBinding binding,
                                                instruments::ProcedureArguments procedureArguments,
                                                GeneralPropertyDeps deps)
{
    return [binding = std::move(binding), arguments = std::move(procedureArguments),
            deps](QWidget* screen, std::string displayed) {
        return editValue(screen, binding, arguments, deps, std::move(displayed));
    };
}

PropertyWriteCallback createPropertyWriteCallback(instruments::PropertyBinding binding,
                                                  GeneralPropertyDeps deps)
{
    return [binding = std::move(binding), deps](QWidget* screen,
                                                instruments::GeneralPropertyNumber number) {
        // The visitor keeps the type of the number held, so an integer reaches the JSON value as
        // an integer and not as a floating-point number.
        common::Json value = std::visit([](auto n) { return common::Json(n); }, number);
        return writePropertyValue(screen, binding, std::move(value), deps);
    };
}

CallableRunCallback createCallableRunCallback(instruments::PropertyBinding binding,
                                              instruments::ProcedureArguments procedureArguments,
                                              GeneralPropertyDeps deps)
{
    return [binding = std::move(binding), arguments = std::move(procedureArguments),
            deps](QWidget* screen, bool showResultDialog) {
        return runCallable(screen, binding, arguments, deps, showResultDialog);
    };
}

instruments::GeneralPropertyCallbacks
generalPropertyCallbacks(const instruments::PropertyBinding& binding,
                         const instruments::ProcedureArguments& procedureArguments,
                         GeneralPropertyDeps deps)
{
    instruments::GeneralPropertyCallbacks callbacks;
    callbacks.onEditValue = createPropertyEditCallback(binding, procedureArguments, deps);
    callbacks.onWriteValue = createPropertyWriteCallback(binding, deps);
    callbacks.onRunCallable = createCallableRunCallback(binding, procedureArguments, deps);
    return callbacks;
}

// Writes without reading the component first, so a locked device refuses the write whatever the
// property is. Attributes are ignored without a notice. The bare screen pointer is used before the
// first await and not after it.
QCoro::Task<> writePropertyValue(QWidget* screen, instruments::PropertyBinding binding,
                                 common::Json value, GeneralPropertyDeps deps)
{
    if (binding.bindingKind == PropertyBindingKind::attribute)
        co_return;
    const QPointer<ui_kit::NoticeHost> notices = noticesOf(screen);
    if (deps.devices.areAnyDevicesLocked()) {
        notify(notices, Texts::deviceIsLocked);
        co_return;
    }
    const auto answer = co_await deps.repository.setProperty(
        componentPathOf(binding), callbackText(binding.bindingPath), writeForm(value));
    if (!isAccepted(answer))
        notify(notices, Texts::deviceRejectedTheValue);
}

} // namespace widget_settings
