// The property list's edit dialogs: each holds the editor of its value kind
// in a modal dialog, writes what the editor confirms and tells its caller
// whether the device took it.

#include "editor_widgets.h"
#include "quorvane_m/property_editing/callable_arguments.h"
#include "quorvane_m/property_editing/callable_result.h"
#include "quorvane_m/property_editing/container_editors.h"
#include "quorvane_m/property_editing/property_list.h"
#include "quorvane_m/property_editing/value_editors.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <quorvane_m/connection/opendaq_repository.h>
#include <quorvane_m/shell/app_localizations.h>
#include <quorvane_m/shell/error_log.h>
#include <quorvanem/common/async.h>
#include <quorvanem/common/json.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>
#include <quorvanem/ui_kit/busy_overlay.h>
#include <quorvanem/ui_kit/modal_overlay.h>

namespace property_editing {

namespace {

using Texts = shell::AppLocalizations;

// Where a dialog writes, and how it looks.
struct DialogTarget
{
    PropertyListServices services;
    QString path;
    QString name;
};

DialogTarget targetOf(const bridge::NodeProperty& property, const bridge::TreeNode& component,
                      const std::optional<QString>& namePrefix, PropertyListServices services)
{
    const QString name =
        namePrefix && !namePrefix->isEmpty() ? *namePrefix + '.' + property.name : property.name;
    return {std::move(services), devicePath(component.globalId), name};
}

struct DialogLook
{
    QString title;
    int width = 0;
    // The card is at most the window height minus this; none at 0.
    int heightMargin = 0;
    bool dismissible = false;
};

QString titleWithUnit(const bridge::NodeProperty& property)
{
    QString title = shell::convertPascalCase(property.name);
    if (property.unit) {
        const QString symbol = bridge::DaqUnit::fromMap(*property.unit).symbol;
        if (!symbol.isEmpty())
            title += QStringLiteral(" (") + symbol + ')';
    }
    return title;
}

// A value dialog's look; its title is made once the value has read.
enum class ValueTitle
{
    name,
    withUnit
};
struct ValueLook
{
    ValueTitle title = ValueTitle::name;
    int width = 0;
    int heightMargin = 0;
    bool dismissible = false;
};

std::optional<QString> dialogSelection(const bridge::NodeProperty& property)
{
    if (property.selectionValues.isEmpty())
        return std::nullopt;
    return property.selectionValues;
}

// The integer the property holds, with its choices and unit.
std::shared_ptr<const bridge::DaqInteger> dialogInteger(const bridge::NodeProperty& property)
{
    const auto number = common::parseIntegerText(common::encodeUtf8(property.value));
    if (!number)
        throw std::invalid_argument("not an integer: " + common::encodeUtf8(property.value));
    return bridge::DaqInteger::from(*number, dialogSelection(property), property.unit);
}

common::Json decodedText(const QString& text)
{
    return common::parseJson(common::encodeUtf8(text));
}

QString jsonText(const common::Json& value)
{
    return common::decodeUtf8(common::writeJson(value));
}

// The texts the value kinds are written as.
QString integerWriteText(const bridge::DaqInteger& number)
{
    return QString::fromStdString(common::integerText(number.value()));
}

template <typename Value>
QString mapWriteText(const Value& value)
{
    return jsonText(value.toMap());
}

template <typename Value>
QString serializedWriteText(const Value& value)
{
    return jsonText(value.toSerializedMap());
}

// The card of one dialog over the window of `screen`.
struct DialogFrame
{
    QWidget* host = nullptr;
    QWidget* card = nullptr;
    QVBoxLayout* column = nullptr;
};

DialogFrame openFrame(QWidget* screen, const DialogLook& look)
{
    DialogFrame frame;
    frame.host = screen->window();
    frame.card = new QWidget(frame.host);
    detail::styleDialogCard(frame.card, QStringLiteral("propertyEditDialog"));
    frame.column = new QVBoxLayout(frame.card);
    frame.column->setContentsMargins(20, 16, 20, 12);
    frame.column->addWidget(detail::dialogTitle(look.title, frame.card));
    frame.column->addWidget(detail::dialogDivider(frame.card));
    if (look.heightMargin > 0)
        frame.card->setMaximumHeight(
            std::max(160, detail::screenSizeFor(frame.host).height() - look.heightMargin));
    return frame;
}

// Fixes the editor's width when the dialog has one.
void placeEditor(const DialogFrame& frame, QWidget* editor, const DialogLook& look)
{
    if (look.width > 0)
        editor->setFixedWidth(look.width);
    frame.column->addWidget(editor);
}

// What one open dialog shares with the write it starts.
template <typename Answer>
struct DialogState
{
    QPointer<ui_kit::ModalOverlay> overlay;
    QPointer<ui_kit::BusyOverlay> busy;
    QPointer<ui_kit::NoticeHost> notices;
    std::optional<Answer> answer;
    bool writing = false;

    bool open() const { return overlay && !overlay->isFinished(); }
    // The editor covered while the write or call runs.
    void begin()
    {
        writing = true;
        if (busy)
            busy->setBusy(true);
    }
    // Uncovered again; false when the dialog was closed meanwhile, which
    // drops the outcome without a notice.
    bool end()
    {
        writing = false;
        if (!open())
            return false;
        if (busy)
            busy->setBusy(false);
        return true;
    }
    void close(std::optional<Answer> value)
    {
        answer = std::move(value);
        if (overlay)
            overlay->finish(true);
    }
};

void showNotice(const QPointer<ui_kit::NoticeHost>& notices, const QString& text,
                ui_kit::NoticeColor color)
{
    if (notices)
        notices->show(text, color);
}

// An error raised by the call becomes a failure with its text.
QCoro::Task<connection::PropertyWriteResult> guardedWrite(PropertyListServices::Call call,
                                                          QString path, QString name, QString text,
                                                          bool logRaised)
{
    QString raised;
    try {
        co_return co_await call(path, name, text);
    } catch (...) {
        raised = QString::fromStdString(common::describeException(std::current_exception()));
    }
    if (logRaised)
        qWarning().noquote() << raised;
    co_return connection::PropertyWriteFailed{raised, false, false};
}

template <typename Answer>
QCoro::Task<> writeConfirmed(std::shared_ptr<DialogState<Answer>> state, DialogTarget target,
                             QString text, Answer value, ErrorBar errorBar, bool logRaised)
{
    state->begin();
    const auto result = co_await guardedWrite(target.services.setProperty, target.path, target.name,
                                              text, logRaised);
    if (!state->end())
        co_return;
    if (writeAccepted(result)) {
        state->close(std::move(value));
        co_return;
    }
    showNotice(state->notices, errorBar.text, errorBar.color);
    state->close(std::nullopt);
}

void startDetached(QCoro::Task<> task)
{
    common::runDetached(std::move(task),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

template <typename Model>
std::optional<Model> modelOf(std::shared_ptr<const Model> model)
{
    if (!model)
        return std::nullopt;
    return *model;
}

// A value text that does not read in the dialog's type opens nothing.
template <typename Build>
auto readValue(const bridge::NodeProperty& property, Build build) -> decltype(modelOf(build()))
{
    try {
        return modelOf(build());
    } catch (...) {
        qWarning().noquote() << "The value of" << property.name << "does not read:"
                             << QString::fromStdString(
                                    common::describeException(std::current_exception()));
        return std::nullopt;
    }
}

// Opens the dialog over the property's value as `read` gives it, with the
// editor that `makeEditor` builds over that value and the confirm callback;
// writes what it confirms as `writeText` puts it and answers once the dialog
// has closed.
template <typename Answer, typename Read, typename MakeEditor, typename WriteText>
QCoro::Task<std::optional<Answer>>
valueDialog(QPointer<QWidget> screen, const bridge::NodeProperty& property, Read read,
            DialogTarget target, ValueLook valueLook, ErrorBar errorBar, bool logRaised,
            MakeEditor makeEditor, WriteText writeText)
{
    const auto current = readValue(property, std::move(read));
    if (!current || !screen)
        co_return std::nullopt;
    const DialogLook look{valueLook.title == ValueTitle::withUnit
                              ? titleWithUnit(property)
                              : shell::convertPascalCase(property.name),
                          valueLook.width, valueLook.heightMargin, valueLook.dismissible};
    auto state = std::make_shared<DialogState<Answer>>();
    state->notices = ui_kit::NoticeHost::of(screen);
    const DialogFrame frame = openFrame(screen, look);
    auto confirm = [state, target, errorBar, logRaised, writeText](std::optional<Answer> value) {
        if (state->writing || !state->open())
            return;
        if (!value) {
            state->close(std::nullopt);
            return;
        }
        const QString text = writeText(*value);
        startDetached(
            writeConfirmed<Answer>(state, target, text, std::move(*value), errorBar, logRaised));
    };
    QWidget* editor =
        makeEditor(*current, frame, std::function<void(std::optional<Answer>)>(confirm));
    placeEditor(frame, editor, look);
    state->busy = new ui_kit::BusyOverlay(editor);
    state->overlay = ui_kit::OverlayDialog::open(frame.host, frame.card, look.dismissible);
    co_await state->overlay->result();
    co_return std::move(state->answer);
}

// A kind read from its JSON text and written as its map, whose editor takes
// the value alone.
template <typename Value, typename Editor>
QCoro::Task<std::optional<Value>> jsonValueDialog(QWidget* screen,
                                                  const bridge::NodeProperty& property,
                                                  DialogTarget target, ValueLook look)
{
    auto read = [&property] {
        return Value::fromMap(decodedText(property.value));
    };
    auto makeEditor = [](const Value& value, const DialogFrame& frame,
                         ValueConfirm<Value> confirm) {
        return new Editor(value, std::move(confirm), frame.card);
    };
    const ErrorBar errorBar = PropertyList::errorSnackBar();
    co_return co_await valueDialog<Value>(screen, property, std::move(read), std::move(target),
                                          look, errorBar, false, std::move(makeEditor),
                                          mapWriteText<Value>);
}

} // namespace

ErrorBar PropertyList::errorSnackBar()
{
    return {Texts::errorSettingTheProperty, ui_kit::NoticeColor::red};
}

PropertyListServices PropertyListServices::callsOf(connection::OpenDAQRepository& repository)
{
    PropertyListServices services;
    services.setProperty = [&repository](QString path, QString name, QString value) {
        return repository.setProperty(std::move(path), std::move(name), std::move(value));
    };
    services.runFunction = [&repository](QString path, QString name, QString arguments) {
        return repository.runFunction(std::move(path), std::move(name), std::move(arguments));
    };
    services.runProcedure = [&repository](QString path, QString name, QString arguments) {
        return repository.runProcedure(std::move(path), std::move(name), std::move(arguments));
    };
    return services;
}

QCoro::Task<std::optional<std::pair<bridge::DaqString, bool>>>
PropertyList::stringDialog(QWidget* screen, bridge::NodeProperty property,
                           bridge::TreeNode component, std::optional<QString> namePrefix,
                           PropertyListServices repository, ErrorBar errorBar,
                           QStringList suggestedValues, bool showAutoIncrement)
{
    using Answer = std::pair<bridge::DaqString, bool>;
    auto read = [&] {
        return bridge::DaqString::fromMap(property.value, dialogSelection(property), property.unit);
    };
    const ValueLook look{ValueTitle::withUnit, 200, 0, false};
    auto makeEditor = [&](const bridge::DaqString& value, const DialogFrame& frame,
                          std::function<void(std::optional<Answer>)> confirm) {
        return new EditStringProperty(
            value,
            [confirm](std::optional<bridge::DaqString> text, bool increment) {
                confirm(text ? std::optional(Answer(*text, increment)) : std::nullopt);
            },
            showAutoIncrement, suggestedValues, frame.card);
    };
    auto writeText = [](const Answer& answer) {
        return jsonText(common::Json(common::encodeUtf8(answer.first.value())));
    };
    co_return co_await valueDialog<Answer>(
        screen, property, std::move(read),
        targetOf(property, component, namePrefix, std::move(repository)), look, std::move(errorBar),
        false, std::move(makeEditor), std::move(writeText));
}

QCoro::Task<std::optional<bridge::DaqInteger>>
PropertyList::intDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
                        std::optional<QString> namePrefix, PropertyListServices repository,
                        ErrorBar errorBar, QStringList suggestedValues)
{
    auto read = [&] {
        return dialogInteger(property);
    };
    const ValueLook look{ValueTitle::withUnit, 200, 0, false};
    auto makeEditor = [&](const bridge::DaqInteger& value, const DialogFrame& frame,
                          ValueConfirm<bridge::DaqInteger> confirm) {
        return new EditIntProperty(value, std::move(confirm), suggestedValues, frame.card);
    };
    co_return co_await valueDialog<bridge::DaqInteger>(
        screen, property, std::move(read),
        targetOf(property, component, namePrefix, std::move(repository)), look, std::move(errorBar),
        false, std::move(makeEditor), integerWriteText);
}

QCoro::Task<std::optional<bridge::DaqInteger>>
PropertyList::rangeDialog(QWidget* screen, bridge::NodeProperty property,
                          shell::RangeModifiers modifiers, bridge::TreeNode component,
                          std::optional<QString> namePrefix, PropertyListServices repository)
{
    auto read = [&] {
        return dialogInteger(property);
    };
    const ValueLook look{ValueTitle::name, 200, 0, false};
    auto makeEditor = [&](const bridge::DaqInteger& value, const DialogFrame& frame,
                          ValueConfirm<bridge::DaqInteger> confirm) {
        return new EditRangeProperty(value, std::move(confirm), modifiers, frame.card);
    };
    co_return co_await valueDialog<bridge::DaqInteger>(
        screen, property, std::move(read),
        targetOf(property, component, namePrefix, std::move(repository)), look, errorSnackBar(),
        false, std::move(makeEditor), integerWriteText);
}

QCoro::Task<std::optional<bridge::DaqFloat>>
PropertyList::floatDialog(QWidget* screen, bridge::NodeProperty property,
                          QStringList suggestedValues, bridge::TreeNode component,
                          PropertyListServices repository, std::optional<QString> namePrefix,
                          ErrorBar errorBar)
{
    auto read = [&] {
        const auto number = common::parseNumberText(common::encodeUtf8(property.value));
        if (!number)
            throw std::invalid_argument("not a number: " + common::encodeUtf8(property.value));
        return bridge::DaqFloat::fromMap(dialogSelection(property), property.unit, *number);
    };
    const ValueLook look{ValueTitle::withUnit, 200, 0, false};
    auto makeEditor = [&](const bridge::DaqFloat& value, const DialogFrame& frame,
                          ValueConfirm<bridge::DaqFloat> confirm) {
        return new EditFloatProperty(value, suggestedValues, std::move(confirm), frame.card);
    };
    auto writeText = [](const bridge::DaqFloat& number) {
        return QString::fromStdString(common::numberText(number.value()));
    };
    co_return co_await valueDialog<bridge::DaqFloat>(
        screen, property, std::move(read),
        targetOf(property, component, namePrefix, std::move(repository)), look, std::move(errorBar),
        false, std::move(makeEditor), std::move(writeText));
}

QCoro::Task<std::optional<bridge::DaqRatio>>
PropertyList::ratioDialog(QWidget* screen, bridge::NodeProperty property,
                          bridge::TreeNode component, std::optional<QString> namePrefix,
                          PropertyListServices repository)
{
    auto read = [&] {
        return bridge::DaqRatio::fromMap(decodedText(property.value), property.unit);
    };
    const ValueLook look{ValueTitle::name, 0, 100, true};
    auto makeEditor = [](const bridge::DaqRatio& value, const DialogFrame& frame,
                         ValueConfirm<bridge::DaqRatio> confirm) {
        return new EditRatioProperty(value, std::move(confirm), frame.card);
    };
    co_return co_await valueDialog<bridge::DaqRatio>(
        screen, property, std::move(read),
        targetOf(property, component, namePrefix, std::move(repository)), look, errorSnackBar(),
        false, std::move(makeEditor), mapWriteText<bridge::DaqRatio>);
}

QCoro::Task<std::optional<bridge::DaqEnumeration>> PropertyList::enumSelectionValuesDialog(
    QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
    std::optional<QString> namePrefix, PropertyListServices repository)
{
    auto read = [&] {
        return bridge::DaqEnumeration::fromMap(decodedText(property.value),
                                               property.selectionValues.isEmpty()
                                                   ? common::Json::object()
                                                   : decodedText(property.selectionValues));
    };
    const ValueLook look{ValueTitle::name, 300, 100, true};
    auto makeEditor = [](const bridge::DaqEnumeration& value, const DialogFrame& frame,
                         ValueConfirm<bridge::DaqEnumeration> confirm) {
        // Every choice is written at once; "Cancel" closes without a write.
        auto* body = new QWidget(frame.card);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new EditEnumProperty(
            value, [confirm](bridge::DaqEnumeration chosen) { confirm(std::move(chosen)); }, body));
        auto* cancel = detail::textButton(Texts::cancel, editor_names::cancel, body);
        QObject::connect(cancel, &QPushButton::clicked, body, [confirm] { confirm(std::nullopt); });
        column->addWidget(cancel, 0, Qt::AlignLeft);
        return body;
    };
    co_return co_await valueDialog<bridge::DaqEnumeration>(
        screen, property, std::move(read),
        targetOf(property, component, namePrefix, std::move(repository)), look, errorSnackBar(),
        false, std::move(makeEditor), mapWriteText<bridge::DaqEnumeration>);
}

QCoro::Task<std::optional<bridge::DaqComplexNumber>>
PropertyList::complexNumberDialog(QWidget* screen, bridge::NodeProperty property,
                                  bridge::TreeNode component, std::optional<QString> namePrefix,
                                  PropertyListServices repository)
{
    const ValueLook look{ValueTitle::name, 300, 100, true};
    co_return co_await jsonValueDialog<bridge::DaqComplexNumber, EditComplexNumberProperty>(
        screen, property, targetOf(property, component, namePrefix, std::move(repository)), look);
}

QCoro::Task<std::optional<bridge::DaqList>>
PropertyList::listDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
                         std::optional<QString> namePrefix, PropertyListServices repository)
{
    auto read = [&] {
        const common::Json json = decodedText(property.value);
        return json.is_array() ? bridge::DaqList::fromList(json) : bridge::DaqList::fromMap(json);
    };
    const auto kind = kindForCoreType(property.itemType);
    const ValueLook look{ValueTitle::name, 0, 100, true};
    auto makeEditor = [kind](const bridge::DaqList& value, const DialogFrame& frame,
                             ValueConfirm<bridge::DaqList> confirm) {
        return new EditListProperty(value, std::move(confirm), kind, frame.card);
    };
    // The list dialog logs an error the write raises before its notice.
    co_return co_await valueDialog<bridge::DaqList>(
        screen, property, std::move(read),
        targetOf(property, component, namePrefix, std::move(repository)), look, errorSnackBar(),
        true, std::move(makeEditor), serializedWriteText<bridge::DaqList>);
}

QCoro::Task<std::optional<bridge::DaqDictionary>>
PropertyList::dictDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
                         std::optional<QString> namePrefix, PropertyListServices repository)
{
    auto read = [&] {
        return bridge::DaqDictionary::fromMap(decodedText(property.value));
    };
    const auto keyKind = kindForCoreType(property.keyType);
    const auto valueKind = kindForCoreType(property.itemType);
    const ValueLook look{ValueTitle::name, 0, 0, true};
    auto makeEditor = [keyKind, valueKind](const bridge::DaqDictionary& value,
                                           const DialogFrame& frame,
                                           ValueConfirm<bridge::DaqDictionary> confirm) {
        return new EditDictionaryProperty(value, std::move(confirm), keyKind, valueKind,
                                          frame.card);
    };
    co_return co_await valueDialog<bridge::DaqDictionary>(
        screen, property, std::move(read),
        targetOf(property, component, namePrefix, std::move(repository)), look, errorSnackBar(),
        false, std::move(makeEditor), serializedWriteText<bridge::DaqDictionary>);
}

QCoro::Task<std::optional<bridge::DaqStruct>>
PropertyList::structDialog(QWidget* screen, bridge::NodeProperty property,
                           bridge::TreeNode component, std::optional<QString> namePrefix,
                           PropertyListServices repository)
{
    const ValueLook look{ValueTitle::name, 0, 0, true};
    co_return co_await jsonValueDialog<bridge::DaqStruct, EditStructProperty>(
        screen, property, targetOf(property, component, namePrefix, std::move(repository)), look);
}

// ---- Functions and procedures

namespace {

std::shared_ptr<const bridge::DaqCallableInfo> callableInfoOf(const bridge::NodeProperty& property,
                                                              bool function)
{
    try {
        const common::Json json = decodedText(property.value);
        return function ? bridge::DaqFunction::fromMap(json)->callableInfo()
                        : bridge::DaqProcedure::fromMap(json)->callableInfo();
    } catch (...) {
        qWarning().noquote() << "The callable description of" << property.name << "does not read:"
                             << QString::fromStdString(
                                    common::describeException(std::current_exception()));
        return nullptr;
    }
}

struct CallOutcome
{
    std::optional<connection::PropertyWriteResult> result;
    // The text of an error raised while starting the call.
    QString raised;
};

QCoro::Task<CallOutcome> guardedCallableRun(PropertyListServices::Call call, QString path,
                                            QString name, QString arguments)
{
    CallOutcome outcome;
    try {
        outcome.result = co_await call(path, name, arguments);
    } catch (...) {
        outcome.raised =
            QString::fromStdString(common::describeException(std::current_exception()));
    }
    co_return outcome;
}

using CallState = DialogState<QVariant>;

QCoro::Task<> runFunctionCall(std::shared_ptr<CallState> state, DialogTarget target,
                              QString arguments)
{
    state->begin();
    const CallOutcome outcome = co_await guardedCallableRun(target.services.runFunction,
                                                            target.path, target.name, arguments);
    if (!state->end())
        co_return;
    const auto* ok =
        outcome.result ? std::get_if<connection::PropertyWriteOk>(&*outcome.result) : nullptr;
    if (ok) {
        state->close(ok->value);
        co_return;
    }
    showNotice(state->notices, Texts::errorExecutingFunction, ui_kit::NoticeColor::red);
    state->close(std::nullopt);
}

QCoro::Task<> runProcedureCall(std::shared_ptr<CallState> state, DialogTarget target,
                               QString arguments)
{
    state->begin();
    const CallOutcome outcome = co_await guardedCallableRun(target.services.runProcedure,
                                                            target.path, target.name, arguments);
    if (!state->end())
        co_return;
    if (!outcome.result) {
        qWarning().noquote() << outcome.raised;
        showNotice(state->notices, Texts::errorExecutingProcedureWith(outcome.raised),
                   ui_kit::NoticeColor::red);
    } else if (std::holds_alternative<connection::PropertyWriteOk>(*outcome.result)) {
        showNotice(state->notices, Texts::procedureExecutedSuccessfully,
                   ui_kit::NoticeColor::green);
    } else {
        showNotice(state->notices, Texts::errorExecutingProcedure, ui_kit::NoticeColor::red);
    }
    state->close(std::nullopt);
}

QCoro::Task<std::optional<QVariant>> callableDialog(QPointer<QWidget> screen,
                                                    bridge::NodeProperty property,
                                                    DialogTarget target, bool function)
{
    if (!screen)
        co_return std::nullopt;
    const auto info = callableInfoOf(property, function);
    if (!info)
        co_return std::nullopt;
    const DialogLook look = function
                                ? DialogLook{shell::convertPascalCase(property.name), 0, 100, false}
                                : DialogLook{shell::convertPascalCase(target.name), 200, 0, false};
    auto state = std::make_shared<CallState>();
    state->notices = ui_kit::NoticeHost::of(screen);
    const DialogFrame frame = openFrame(screen, look);
    auto* editor = new EditCallableInfoValue(
        info,
        [state, target, function](std::optional<QString> arguments) {
            if (state->writing || !state->open())
                return;
            if (!arguments) {
                state->close(std::nullopt);
                return;
            }
            startDetached(function ? runFunctionCall(state, target, *arguments)
                                   : runProcedureCall(state, target, *arguments));
        },
        function ? bridge::CoreType::ctFunc : bridge::CoreType::ctProc, frame.card);
    placeEditor(frame, editor, look);
    state->busy = new ui_kit::BusyOverlay(editor);
    state->overlay = ui_kit::OverlayDialog::open(frame.host, frame.card, look.dismissible);
    co_await state->overlay->result();
    co_return std::move(state->answer);
}

} // namespace

QCoro::Task<std::optional<QVariant>>
PropertyList::funcDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
                         std::optional<QString> namePrefix, PropertyListServices repository)
{
    QPointer<QWidget> opener(screen);
    const QString title = shell::convertPascalCase(property.name);
    auto target = targetOf(property, component, namePrefix, std::move(repository));
    auto value = co_await callableDialog(opener, std::move(property), std::move(target), true);
    if (value && opener)
        co_await showCallableResult(opener, title, *value);
    co_return value;
}

QCoro::Task<> PropertyList::procDialog(QWidget* screen, bridge::NodeProperty property,
                                       bridge::TreeNode component,
                                       std::optional<QString> namePrefix,
                                       PropertyListServices repository)
{
    auto target = targetOf(property, component, namePrefix, std::move(repository));
    co_await callableDialog(screen, std::move(property), std::move(target), false);
}

} // namespace property_editing
