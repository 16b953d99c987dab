/*
 * Turns a property's text value into a typed model with a matching editor, then runs the modal
 * dialog that edits it. actionFor picks the action from the type name. For an editable property it
 * yields an EditorSpec, which openEditorDialog passes to makeEditor. A reported value goes through
 * writeFormOf to the caller's write function in a detached task, which closes the overlay when the
 * write returns. A spec's kind and its model's dynamic type must agree, because makeEditor casts
 * by kind and dereferences the result directly.
 */
#include "property_editor_dialog.h"

#include "quorvane_m/property_editing/container_editors.h"
#include "quorvane_m/property_editing/display_routines.h"
#include "quorvane_m/property_editing/value_editors.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/number_text.h"
#include "quorvanem/ui_kit/busy_overlay.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace widget_settings::detail {

namespace {

using Texts = shell::AppLocalizations;

QString dialogText(const std::string& text)
{
    return QString::fromStdString(text);
}

// Reads the unit from the property's raw map, for the kinds whose model is not asked for one;
// modelUnit below serves the integer, float, ratio and string models.
std::optional<QString> unitSymbol(const std::optional<common::Json>& unitMap)
{
    if (!unitMap)
        return std::nullopt;
    return bridge::DaqUnit::fromMap(*unitMap).symbol;
}

std::optional<QString> modelUnit(const bridge::DaqTypePtr& model)
{
    const auto& unit = model->unit();
    if (!unit)
        return std::nullopt;
    return unit->symbol;
}

// Suggestions are optional help, so text that does not parse gives an empty list and the edit goes
// on. The property's own value is treated differently: in actionFor a JSON error reaches the
// caller.
QStringList suggestionsOf(const bridge::NodeProperty& property)
{
    if (property.suggestedValues.isEmpty())
        return {};
    try {
        const auto list =
            bridge::DaqList::fromMap(common::parseJson(property.suggestedValues.toStdString()));
        QStringList items;
        for (const auto& item : property_editing::daqListDisplayItems(*list))
            items << item;
        return items;
    } catch (...) {
        return {};
    }
}

EditorSpec spec(EditorKind kind, bridge::DaqTypePtr model, std::optional<QString> unit)
{
    EditorSpec made;
    made.kind = kind;
    made.model = std::move(model);
    made.unit = std::move(unit);
    return made;
}

// The editor of the kind, reporting its value (or nothing) once.
QWidget* makeEditor(const EditorSpec& editor, QWidget* parent,
                    std::function<void(bridge::DaqTypePtr)> report)
{
    using namespace property_editing;
    // Adapts the editors' optional values to the one report signature. The model type is deduced
    // from the optional, so the same lambda serves the different kinds, and an empty optional
    // becomes a null pointer, which the dialog takes as closing without a write.
    const auto hand = [report](auto value) {
        using Model = typename decltype(value)::value_type;
        report(value ? std::make_shared<const Model>(*value) : nullptr);
    };
    switch (editor.kind) {
    case EditorKind::string:
        // This editor's callback carries a second bool argument, which is dropped here, hence the
        // wrapper around hand.
        return new EditStringProperty(
            *bridge::daqCast<bridge::DaqString>(editor.model),
            [hand](std::optional<bridge::DaqString> value, bool) { hand(std::move(value)); }, false,
            editor.suggestions, parent);
    case EditorKind::integer:
        return new EditIntProperty(*bridge::daqCast<bridge::DaqInteger>(editor.model), hand,
                                   editor.suggestions, parent);
    case EditorKind::floating:
        // The suggestions come before the callback here, the reverse of the integer editor's
        // order.
        return new EditFloatProperty(*bridge::daqCast<bridge::DaqFloat>(editor.model),
                                     editor.suggestions, hand, parent);
    case EditorKind::list:
        // For specs from actionFor the item kind has been narrowed by valueKind, so it is bool,
        // int, float, string or nothing.
        return new EditListProperty(*bridge::daqCast<bridge::DaqList>(editor.model), hand,
                                    kindForCoreType(editor.itemKind), parent);
    case EditorKind::dictionary:
        return new EditDictionaryProperty(*bridge::daqCast<bridge::DaqDictionary>(editor.model),
                                          hand, kindForCoreType(editor.keyKind),
                                          kindForCoreType(editor.itemKind), parent);
    case EditorKind::structure:
        return new EditStructProperty(*bridge::daqCast<bridge::DaqStruct>(editor.model), hand,
                                      parent);
    case EditorKind::enumeration:
        // This callback receives a plain value, not an optional, so it cannot report nothing. That
        // is why openEditorDialog adds its own cancel button for this kind.
        return new EditEnumProperty(
            *bridge::daqCast<bridge::DaqEnumeration>(editor.model),
            [report](bridge::DaqEnumeration value) {
                report(std::make_shared<const bridge::DaqEnumeration>(std::move(value)));
            },
            parent);
    case EditorKind::ratio:
        return new EditRatioProperty(*bridge::daqCast<bridge::DaqRatio>(editor.model), hand,
                                     parent);
    case EditorKind::complexNumber:
        return new EditComplexNumberProperty(
            *bridge::daqCast<bridge::DaqComplexNumber>(editor.model), hand, parent);
    }
    // Each enumerator returns above. A new EditorKind needs its own case, or the dialog would be
    // given a null editor.
    return nullptr;
}

QPushButton* dialogButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setMinimumHeight(ui_kit::kTouchTarget);
    button->setStyleSheet(
        QStringLiteral("color: %1; font-size: 16px").arg(ui_kit::colors::primary.name()));
    return button;
}

} // namespace

// Also the fallback of actionFor for integer or float text that does not parse, so the user can
// still edit the shown text.
EditorSpec stringEditor(const QString& text)
{
    return spec(EditorKind::string, std::make_shared<bridge::DaqString>(text), std::nullopt);
}

// For example ctInt comes back unchanged, while a list type or an absent type gives nothing.
std::optional<bridge::CoreType> valueKind(std::optional<bridge::CoreType> type)
{
    if (!type)
        return std::nullopt;
    switch (*type) {
    case bridge::CoreType::ctBool:
    case bridge::CoreType::ctInt:
    case bridge::CoreType::ctFloat:
    case bridge::CoreType::ctString:
        return type;
    default:
        return std::nullopt;
    }
}

// Callables and bools return before any other text is parsed. Unreadable int or float text falls
// back to the string editor, while unreadable JSON in the structured types raises to the caller.
PropertyAction actionFor(const bridge::NodeProperty& property, const QString& displayed)
{
    const QString& type = property.valueType;
    if (type == QLatin1String("proc") || type == QLatin1String("func"))
        return RunCallable{type == QLatin1String("func")};
    // The text "true" in any letter case counts as true; anything else, an empty value included,
    // is false.
    if (type == QLatin1String("bool"))
        return ToggleBool{property.value.toLower() == QLatin1String("true")};

    const QStringList suggestions = suggestionsOf(property);
    // An empty selection text becomes nullopt, so the models can tell no selection from a given
    // one.
    const std::optional<QString> selection = property.selectionValues.isEmpty()
                                                 ? std::nullopt
                                                 : std::optional<QString>(property.selectionValues);
    EditorSpec made;
    if (type == QLatin1String("int")) {
        const auto value = common::parseIntegerText(property.value.toStdString());
        // This return skips the assignment at the end of the function, so the fallback editor
        // carries no suggestions and no unit.
        if (!value)
            return stringEditor(displayed);
        auto model = bridge::DaqInteger::from(*value, selection, property.unit);
        // The model is passed as a copy on purpose: argument evaluation order is unspecified, so
        // moving it here could leave modelUnit with a null pointer.
        made = spec(EditorKind::integer, model, modelUnit(model));
    } else if (type == QLatin1String("float")) {
        const auto value = common::parseNumberText(property.value.toStdString());
        if (!value)
            return stringEditor(displayed);
        // The value is the last argument here, while DaqInteger::from takes it first.
        auto model = bridge::DaqFloat::fromMap(selection, property.unit, *value);
        made = spec(EditorKind::floating, model, modelUnit(model));
    } else if (type == QLatin1String("list")) {
        made = spec(EditorKind::list,
                    bridge::DaqList::fromMap(common::parseJson(property.value.toStdString())),
                    unitSymbol(property.unit));
        made.itemKind = valueKind(property.itemType);
    } else if (type == QLatin1String("dict")) {
        made = spec(EditorKind::dictionary,
                    bridge::DaqDictionary::fromMap(common::parseJson(property.value.toStdString())),
                    unitSymbol(property.unit));
        made.itemKind = valueKind(property.itemType);
        made.keyKind = valueKind(property.keyType);
    } else if (type == QLatin1String("struct")) {
        made = spec(EditorKind::structure,
                    bridge::DaqStruct::fromMap(common::parseJson(property.value.toStdString())),
                    unitSymbol(property.unit));
    } else if (type == QLatin1String("enum")) {
        // Without selection text an empty object stands in, so the parser is not run on an empty
        // string.
        const common::Json selectionMap =
            property.selectionValues.isEmpty()
                ? common::Json::object()
                : common::parseJson(property.selectionValues.toStdString());
        made = spec(EditorKind::enumeration,
                    bridge::DaqEnumeration::fromMap(common::parseJson(property.value.toStdString()),
                                                    selectionMap),
                    std::nullopt);
    } else if (type == QLatin1String("ratio")) {
        auto model = bridge::DaqRatio::fromMap(common::parseJson(property.value.toStdString()),
                                               property.unit);
        made = spec(EditorKind::ratio, model, modelUnit(model));
    } else if (type == QLatin1String("complex")) {
        made =
            spec(EditorKind::complexNumber,
                 bridge::DaqComplexNumber::fromMap(common::parseJson(property.value.toStdString())),
                 unitSymbol(property.unit));
    } else {
        // Plain strings and type names not matched above end here. The editor opens on the display
        // text of the value resolved against the selection values, not on the raw property text.
        const auto resolved = property_editing::resolveSelectionValue(
            common::Json(property.value.toStdString()),
            property_editing::decodeSelectionValues(property.selectionValues));
        auto model = bridge::DaqString::fromMap(property_editing::displayText(resolved), selection,
                                                property.unit);
        made = spec(EditorKind::string, model, modelUnit(model));
    }
    // Set for each kind that reaches this point, though makeEditor hands suggestions to the
    // string, integer and float editors alone.
    made.suggestions = suggestions;
    return made;
}

// The casts are tried in turn and the first match decides the form: an integer 42 is written as
// the number 42, a string "42" as text. The model must not be null, since the last line
// dereferences it; the dialog deals with a null report before calling this.
common::Json writeFormOf(const bridge::DaqTypePtr& model)
{
    if (const auto text = bridge::daqCast<bridge::DaqString>(model))
        return text->value().toStdString();
    if (const auto integer = bridge::daqCast<bridge::DaqInteger>(model))
        return integer->value();
    if (const auto number = bridge::daqCast<bridge::DaqFloat>(model))
        return number->value();
    if (const auto list = bridge::daqCast<bridge::DaqList>(model))
        return list->toSerializedMap();
    if (const auto dictionary = bridge::daqCast<bridge::DaqDictionary>(model))
        return dictionary->toSerializedMap();
    return model->toMap();
}

// The parameters are taken by value because the coroutine frame must keep them while the dialog is
// open; references could dangle once the caller moves on. The screen is a QPointer, so one that is
// already destroyed ends the task with nothing opened.
QCoro::Task<> openEditorDialog(QPointer<QWidget> screen, QString displayName, EditorSpec editor,
                               std::function<QCoro::Task<>(common::Json)> write)
{
    if (!screen)
        co_return;
    // The overlay is hosted by the top-level window, not by the screen widget itself.
    QWidget* host = screen->window();
    auto* card = new QFrame();
    // The name doubles as the #%1 selector in the style sheet below; without it the white rounded
    // background would match nothing.
    card->setObjectName(kEditorDialogName);
    card->setAttribute(Qt::WA_StyledBackground);
    // The look of the property edit dialogs, whose editors it holds.
    card->setStyleSheet(
        QStringLiteral("#%1 { background: white; border-radius: 12px; }"
                       " QLabel { color: black; background: transparent; }"
                       " QLineEdit { color: black; background: white; border: none;"
                       " border-bottom: 1px solid #888888; font-size: 18px; padding: 6px 0; }"
                       " QRadioButton, QCheckBox { color: black; background: transparent;"
                       " font-size: 16px; }"
                       " QComboBox { color: black; background: #EEEEEE; font-size: 15px;"
                       " padding: 4px 8px; }"
                       " QComboBox QAbstractItemView { color: black; background: white; }"
                       " QScrollArea, #editorBody { background: transparent; }")
            .arg(kEditorDialogName));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 12);
    // The name "Rate" with unit "Hz" gives "Rate (Hz)"; a missing or empty unit leaves the bare
    // name.
    const QString title = editor.unit && !editor.unit->isEmpty()
                              ? displayName + " (" + *editor.unit + ")"
                              : displayName;
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(kEditorTitleName);
    // Names and units come from the property, so markup characters in them are shown literally and
    // not read as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setStyleSheet(QStringLiteral("color: black; font-size: 20px; font-weight: 500;"));
    column->addWidget(titleLabel);
    auto* divider = new QWidget(card);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    column->addWidget(divider);

    auto* body = new QWidget(card);
    body->setObjectName(kEditorBodyName);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 8, 0, 0);
    column->addWidget(body, 0, Qt::AlignHCenter);
    // Its parent is the body, so the title and divider stay outside the busy layer.
    auto* busy = new ui_kit::BusyOverlay(body);

    // The editor needs its close callback before the overlay exists, so the callback shares this
    // slot, which is filled after open. The inner QPointer turns null when the overlay is
    // destroyed, which makes a late close do nothing.
    auto dialog = std::make_shared<QPointer<ui_kit::OverlayDialog>>();
    // A std::function: a lambda's type kept in the coroutine frame would
    // have internal linkage for g++.
    const std::function<void()> close = [dialog] {
        if (*dialog)
            (*dialog)->finish(QVariant(true));
    };
    const QPointer<ui_kit::BusyOverlay> busyGuard(busy);
    QWidget* editorWidget =
        makeEditor(editor, body, [close, busyGuard, write](bridge::DaqTypePtr value) {
            // A null report means the edit was given up: the dialog closes and write is not
            // called.
            if (!value) {
                close();
                return;
            }
            // A report that arrives while a write is still running is dropped, so one dialog has
            // at most one write in flight.
            if (!busyGuard || busyGuard->isBusy())
                return;
            busyGuard->setBusy(true);
            // The coroutine lambda captures nothing and takes all it needs as parameters.
            // Parameters are copied into the coroutine frame, while captures would live in the
            // temporary lambda, which is gone after this statement although the write may still be
            // suspended.
            common::runDetached(
                [](QPointer<ui_kit::BusyOverlay> busy, std::function<void()> close,
                   std::function<QCoro::Task<>(common::Json)> write,
                   common::Json value) -> QCoro::Task<> {
                    co_await write(std::move(value));
                    // Checked again after the await, since the body and its busy layer may have
                    // been destroyed in the meantime.
                    if (busy)
                        busy->setBusy(false);
                    // A rejected write closes the dialog too.
                    close();
                }(busyGuard, close, write, writeFormOf(value)),
                [](const std::exception_ptr& error) {
                    // Nobody awaits the detached task, so an exception that leaves it is logged
                    // here as text.
                    qWarning().noquote() << dialogText(common::describeException(error));
                });
        });
    bodyColumn->addWidget(editorWidget);
    // Scalar editors get a narrow fixed width. Lists, dictionaries, structures and ratios take the
    // default branch and keep the size of their own layout.
    switch (editor.kind) {
    case EditorKind::string:
    case EditorKind::integer:
    case EditorKind::floating:
        body->setFixedWidth(kScalarEditorWidth);
        break;
    case EditorKind::complexNumber:
    case EditorKind::enumeration:
        body->setFixedWidth(kWideEditorWidth);
        // The height also follows the window: 600 pixels leave 320, so the cap of 300 holds, while
        // 500 pixels leave 220.
        body->setMaximumHeight(std::min(kWideEditorMaxHeight, host->height() - 280));
        break;
    default:
        break;
    }
    if (editor.kind == EditorKind::enumeration) {
        auto* cancel = dialogButton(Texts::cancel, kEditorCancelName, body);
        // With body as context the connection ends with it. Pressing the button closes the dialog
        // and starts no write.
        QObject::connect(cancel, &QPushButton::clicked, body, close);
        bodyColumn->addWidget(cancel, 0, Qt::AlignRight);
    }
    *dialog = ui_kit::OverlayDialog::open(host, card, false);
    // Suspends until close finishes the overlay. The result value is discarded, so the caller
    // learns that the dialog ended but not whether a value was written.
    co_await (*dialog)->result();
}

} // namespace widget_settings::detail
