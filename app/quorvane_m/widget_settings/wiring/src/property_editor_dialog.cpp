#include "property_editor_dialog.h"

#include "quorvane_m/property_editing/display_routines.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/number_text.h"
#include "quorvanem/ui_kit/busy_overlay.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace widget_settings::detail {

namespace {

using Texts = shell::AppLocalizations;

QString dialogText(const std::string& text)
{
    return QString::fromStdString(text);
}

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

// The editor's text: a scalar's value, a model's written JSON otherwise.
QString editorText(const EditorSpec& editor)
{
    const common::Json form = writeFormOf(editor.model);
    return form.is_string() ? dialogText(form.get<std::string>())
                            : dialogText(common::jsonTextForm(form));
}

// The text back as the editor's model; nothing when it does not read.
bridge::DaqTypePtr readEditorText(const EditorSpec& editor, const QString& text)
{
    try {
        switch (editor.kind) {
        case EditorKind::string:
            return bridge::daqCast<bridge::DaqString>(editor.model)->copyWith(text);
        case EditorKind::integer: {
            const auto value = common::parseIntegerText(text.trimmed().toStdString());
            if (!value)
                return nullptr;
            return bridge::daqCast<bridge::DaqInteger>(editor.model)->copyWith(*value);
        }
        case EditorKind::floating: {
            const auto value = common::parseNumberText(
                text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toStdString());
            if (!value)
                return nullptr;
            return bridge::daqCast<bridge::DaqFloat>(editor.model)->copyWith(*value);
        }
        case EditorKind::list:
            return bridge::DaqList::fromMap(common::parseJson(text.toStdString()));
        case EditorKind::dictionary:
            return bridge::DaqDictionary::fromMap(common::parseJson(text.toStdString()));
        case EditorKind::structure:
            return bridge::DaqStruct::fromMap(common::parseJson(text.toStdString()));
        case EditorKind::enumeration: {
            const auto current = bridge::daqCast<bridge::DaqEnumeration>(editor.model);
            return std::make_shared<bridge::DaqEnumeration>(current->enumerators(), text.trimmed(),
                                                            current->typeName());
        }
        case EditorKind::ratio:
            return bridge::DaqRatio::fromMap(common::parseJson(text.toStdString()));
        case EditorKind::complexNumber:
            return bridge::DaqComplexNumber::fromMap(common::parseJson(text.toStdString()));
        }
    } catch (...) {
    }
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

EditorSpec stringEditor(const QString& text)
{
    return spec(EditorKind::string, std::make_shared<bridge::DaqString>(text), std::nullopt);
}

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

PropertyAction actionFor(const bridge::NodeProperty& property, const QString& displayed)
{
    const QString& type = property.valueType;
    if (type == QLatin1String("proc") || type == QLatin1String("func"))
        return RunCallable{type == QLatin1String("func")};
    if (type == QLatin1String("bool"))
        return ToggleBool{property.value.toLower() == QLatin1String("true")};

    const QStringList suggestions = suggestionsOf(property);
    const std::optional<QString> selection = property.selectionValues.isEmpty()
                                                 ? std::nullopt
                                                 : std::optional<QString>(property.selectionValues);
    EditorSpec made;
    if (type == QLatin1String("int")) {
        const auto value = common::parseIntegerText(property.value.toStdString());
        if (!value)
            return stringEditor(displayed);
        auto model = bridge::DaqInteger::from(*value, selection, property.unit);
        made = spec(EditorKind::integer, model, modelUnit(model));
    } else if (type == QLatin1String("float")) {
        const auto value = common::parseNumberText(property.value.toStdString());
        if (!value)
            return stringEditor(displayed);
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
        const auto resolved = property_editing::resolveSelectionValue(
            common::Json(property.value.toStdString()),
            property_editing::decodeSelectionValues(property.selectionValues));
        auto model = bridge::DaqString::fromMap(property_editing::displayText(resolved), selection,
                                                property.unit);
        made = spec(EditorKind::string, model, modelUnit(model));
    }
    made.suggestions = suggestions;
    return made;
}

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

QCoro::Task<> openEditorDialog(QPointer<QWidget> screen, QString displayName, EditorSpec editor,
                               std::function<QCoro::Task<>(common::Json)> write)
{
    if (!screen)
        co_return;
    auto* card = new QFrame();
    card->setObjectName("generalPropertyEditorDialog");
    card->setStyleSheet(QStringLiteral("#generalPropertyEditorDialog { background: white; "
                                       "border-radius: 8px; } QLabel { color: black; }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 12);
    const QString title = editor.unit && !editor.unit->isEmpty()
                              ? displayName + " (" + *editor.unit + ")"
                              : displayName;
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setObjectName("generalPropertyEditorTitle");
    titleLabel->setStyleSheet(QStringLiteral("font-size: 20px"));
    column->addWidget(titleLabel);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* body = new QWidget(card);
    body->setObjectName("generalPropertyEditor");
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 8, 0, 0);
    auto* field = new QLineEdit(editorText(editor), body);
    field->setObjectName("generalPropertyEditorField");
    field->setStyleSheet(QStringLiteral("QLineEdit { color: black; background: white; border: "
                                        "none; border-bottom: 1px solid #888888; font-size: "
                                        "18px; padding: 6px 0; }"));
    field->setMinimumHeight(ui_kit::kTouchTarget);
    field->selectAll();
    bodyColumn->addWidget(field);
    const bool narrow = editor.kind == EditorKind::string || editor.kind == EditorKind::integer ||
                        editor.kind == EditorKind::floating;
    body->setFixedWidth(narrow ? 200 : 260);
    auto* buttons = new QHBoxLayout();
    auto* cancel = dialogButton(Texts::cancel, "generalPropertyEditorCancel", body);
    auto* ok = dialogButton(Texts::ok, "generalPropertyEditorOk", body);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    bodyColumn->addLayout(buttons);
    column->addWidget(body, 0, Qt::AlignHCenter);
    auto* busy = new ui_kit::BusyOverlay(body);

    ui_kit::OverlayDialog* dialog = ui_kit::OverlayDialog::open(screen->window(), card, false);
    const QPointer<ui_kit::OverlayDialog> guard(dialog);
    field->setFocus();
    QObject::connect(cancel, &QPushButton::clicked, dialog, [guard] {
        if (guard)
            guard->cancel();
    });
    const auto confirm = [guard, field, busy, editor, write] {
        if (!guard || busy->isBusy())
            return;
        const auto model = readEditorText(editor, field->text());
        if (!model)
            return;
        busy->setBusy(true);
        common::runDetached(
            [](QPointer<ui_kit::OverlayDialog> guard, QPointer<ui_kit::BusyOverlay> busy,
               std::function<QCoro::Task<>(common::Json)> write,
               common::Json value) -> QCoro::Task<> {
                co_await write(std::move(value));
                if (busy)
                    busy->setBusy(false);
                // A rejected write closes the dialog too.
                if (guard)
                    guard->finish(QVariant(true));
            }(guard, busy, write, writeFormOf(model)),
            [](const std::exception_ptr& error) {
                qWarning().noquote() << dialogText(common::describeException(error));
            });
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, confirm);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, confirm);
    co_await dialog->result();
}

std::optional<common::Json> parseArgument(const QString& text, const QString& type)
{
    const QString trimmed = text.trimmed();
    if (type == QLatin1String("integer")) {
        if (const auto value = common::parseIntegerText(trimmed.toStdString()))
            return common::Json(*value);
        return std::nullopt;
    }
    if (type == QLatin1String("float")) {
        QString number = trimmed;
        number.replace(QLatin1Char(','), QLatin1Char('.'));
        if (const auto value = common::parseNumberText(number.toStdString()))
            return common::Json(*value);
        return std::nullopt;
    }
    if (type == QLatin1String("boolean")) {
        if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return common::Json(true);
        if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return common::Json(false);
        return std::nullopt;
    }
    return common::Json(text.toStdString());
}

QString encodeArguments(const std::vector<common::Json>& values)
{
    if (values.empty())
        return {};
    if (values.size() == 1)
        return dialogText(common::writeJson(values.front()));
    auto list = common::Json::object();
    list["__type"] = "List";
    list["values"] = common::Json(values);
    return dialogText(common::writeJson(list));
}

QCoro::Task<std::optional<std::vector<common::Json>>>
askCallableArguments(QPointer<QWidget>, QString, bridge::CallableArgumentList,
                     instruments::ProcedureArguments)
{
    // The arguments dialog of the property editors.
    co_return std::nullopt;
}

} // namespace widget_settings::detail
